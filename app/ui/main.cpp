#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QTabWidget>
#include <QTimer>

#include "app/ui/mainform.h"
#include "app/ui/mainformsession.h"
#include "app/ui/standarddialogs.h"

namespace
{

// Renders the window to a picture file instead of running the program;
// page is "N" or "N/M": page N of the window, sub-page M of the online page.
int screenshot(TMainForm &form, const QString &fileName, const QString &page)
{
    const QStringList index = page.split(QLatin1Char('/'));
    if (auto *pages = form.findChild<QTabWidget *>(QStringLiteral("pcMain")))
        pages->setCurrentIndex(index.value(0).toInt());
    if (auto *online = form.findChild<QTabWidget *>(QStringLiteral("pcOnline")))
        online->setCurrentIndex(index.value(1).toInt());
    form.show();
    QCoreApplication::processEvents();
    return form.grab().save(fileName) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Numbers are read and written with '.' whatever the system's locale.
    QLocale::setDefault(QLocale::c());

    InstallPolishTranslations(app);

    QCommandLineParser parser;
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window and exit."),
                            QStringLiteral("file"));
    QCommandLineOption page(QStringLiteral("page"), QStringLiteral("Page shown in the picture: N or N/M."),
                            QStringLiteral("page"), QStringLiteral("0"));
    parser.addOption(shot);
    parser.addOption(page);
    parser.addHelpOption();
    parser.process(app);

    TMainForm form;
    // The device session: Modbus component, sequencer and the window parts.
    TMainFormSession session(&form);
    if (parser.isSet(shot))
        return screenshot(form, parser.value(shot), parser.value(page));
    form.show();
    return app.exec();
}
