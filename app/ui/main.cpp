#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "app/ui/mainform.h"

namespace
{

// Renders the window to a picture file instead of running the program.
int screenshot(TMainForm &form, const QString &fileName)
{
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

    // Standard dialogs in Polish, like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);

    QCommandLineParser parser;
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window and exit."),
                            QStringLiteral("file"));
    parser.addOption(shot);
    parser.addHelpOption();
    parser.process(app);

    TMainForm form;
    if (parser.isSet(shot))
        return screenshot(form, parser.value(shot));
    form.show();
    return app.exec();
}
