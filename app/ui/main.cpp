#include <QApplication>
#include <QMouseEvent>
#include <QCommandLineParser>
#include <QTabWidget>
#include <QTimer>

#include "app/ui/mainform.h"
#include "app/ui/mainformsession.h"
#include "app/ui/scanscreenshot.h"
#include "app/ui/standarddialogs.h"
#include "modbus/numberlocale.h"
#include "profile/profilefile.h"
#include "profile/ui/chartform.h"
#include "profile/ui/profileform.h"

#include <qcustomplot.h>

namespace
{

bool grabTo(QWidget &window, const QString &fileName)
{
    window.show();
    QCoreApplication::processEvents();
    return window.grab().save(fileName);
}

// The profile table, or the chart over it with the information of one point
// shown, for a profile file.
int profileScreenshot(TMainForm &form, const QString &fileName, const QString &page, const QString &profileFile)
{
    QList<TProfile> profile;
    QDateTime last;
    bool withMultiplier = false;
    if (!LoadProfile(profileFile, profile, last, withMultiplier))
        return 1;
    SortProfile(profile);
    form.show();
    TProfileForm table(&form, profile, last, {});
    if (page == QLatin1String("table"))
        return grabTo(table, fileName) ? 0 : 1;
    table.show();
    TChartForm chart(&table, profile, last);
    chart.show();
    QCoreApplication::processEvents();
    if (auto *plot = chart.findChild<QCustomPlot *>(QStringLiteral("chtProfile"))) {
        plot->replot();
        const QCPGraph *graph = chart.Series(1);
        const int point = 2; // the third entry
        if (point < graph->dataCount()) {
            const QPointF at = graph->coordsToPixels(graph->data()->at(point)->key, graph->data()->at(point)->value);
            QMouseEvent press(QEvent::MouseButtonPress, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, at, plot->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(plot, &press);
            QCoreApplication::sendEvent(plot, &release);
        }
    }
    return grabTo(chart, fileName) ? 0 : 1;
}

// Renders the window to a picture file instead of running the program;
// page is "N" or "N/M": page N of the window, sub-page M of the online page;
// "table" and "chart" show the profile of a file.
int screenshot(TMainForm &form, const QString &fileName, const QString &page, const QString &profileFile)
{
    if (page == QLatin1String("table") || page == QLatin1String("chart"))
        return profileScreenshot(form, fileName, page, profileFile);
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
    // After the application object, which takes the locale from the system.
    UseCNumberFormats();

    InstallPolishTranslations(app);

    QCommandLineParser parser;
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the window and exit."),
                            QStringLiteral("file"));
    QCommandLineOption page(QStringLiteral("page"),
                            QStringLiteral("Page shown in the picture: N, N/M, table, chart or scan."),
                            QStringLiteral("page"), QStringLiteral("0"));
    QCommandLineOption profile(QStringLiteral("profile"),
                               QStringLiteral("Profile file shown by the table and chart pictures."),
                               QStringLiteral("file"));
    QCommandLineOption scanDevice(QStringLiteral("scan-device"),
                                  QStringLiteral("Serial device the scan picture (page \"scan\") searches."),
                                  QStringLiteral("device"));
    parser.addOption(shot);
    parser.addOption(page);
    parser.addOption(profile);
    parser.addOption(scanDevice);
    parser.addHelpOption();
    parser.process(app);

    TMainForm form;
    // The device session: Modbus component, sequencer and the window parts.
    TMainFormSession session(&form);
    if (parser.isSet(shot)) {
        const int result = parser.value(page) == QLatin1String("scan")
                               ? ScanScreenshot(form, parser.value(shot), parser.value(scanDevice))
                               : screenshot(form, parser.value(shot), parser.value(page), parser.value(profile));
        // Closed as the operator closes it: the settings are saved as after any run.
        form.close();
        return result;
    }
    form.show();
    return app.exec();
}
