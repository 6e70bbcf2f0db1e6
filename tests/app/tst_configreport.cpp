// The configuration report as a reader sees it: the PDF turned into text by
// poppler's pdftotext holds the identification and every field label of the
// form, the pages stay within two, and a report that cannot be saved leaves
// no file and says why. The window's button reports what the form holds,
// with the device's identification and readings once they were read.

#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QMenu>
#include <QPrinter>
#include <QPushButton>

#include "app/configreport.h"
#include "app/sequencer.h"
#include "app/ui/configeditor.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/reportcommands.h"
#include "device/atomicsave.h"
#include "device/configconv.h"
#include "modbus/modbusdevice.h"
#include "support/testhost.h"
#include "ui_mainform.h"

namespace
{

// Stages, alarms with every kind of fifth parameter, and outputs off.
TConfig sampleConfig()
{
    // Value-initialised so that every field not set below is zero.
    TConfig cfg{};
    cfg.Control.Tg = -123;
    cfg.Control.Cos = 992;
    cfg.Control.Hysteresis = 200;
    cfg.Control.CurrentMultiplier = 250;
    cfg.Control.RatedVoltage = 400;
    // A fixed clock value, so that the clock and summer-time fields print the same text on every
    // run.
    cfg.DateTime = {2024, 5, 17, 9, 41, 7, 1};
    cfg.Connection = {17, 3, 1};
    cfg.Language = 0;
    cfg.Display = {1, 12, 30};
    // The twelve outputs cover each mode at least once: the four stage kinds, five alarm kinds,
    // and two outputs switched off at the end.
    const quint16 modes[OutputCount] = {omStageL1,     omStageL2,         omStageL3,     omStage3Phase,
                                        omStage3Phase, omPowerGuard,      omOverVoltage, omUnderVoltage,
                                        omTHDu,        omOverTemperature, omOff,         omOff};
    // Each output gets distinct parameters, 20+i and 30+i, so that a value printed against the
    // wrong output would not match. The fifth parameter is negative for the five stages and
    // positive for the rest. For example, output 1 (i=0) gets -125, output 5 (i=4) gets -129, and
    // output 6 (i=5) gets 45.
    for (int i = 0; i < OutputCount; ++i)
        cfg.Outputs[i] = {modes[i], quint16(20 + i), quint16(30 + i), 10, 10, qint16(i < 5 ? -125 - i : 40 + i)};
    // A report built from a file takes its identification from these fields. The test expects
    // prefix 21 and number 1234567 to print as "021-1234567", with the date as "2021-03-04".
    cfg.Special.SNPrefix = 21;
    cfg.Special.SN = 1234567;
    cfg.Special.ProductionDate = {2021, 3, 4};
    return cfg;
}

// The test expects these readings to print as "230.12" for the first voltage, "50.012" for the
// frequency and "1.3.0" for the firmware. It also expects the identification to print as
// "021-7654321".
TOnline sampleOnline()
{
    TOnline o{};
    o.Voltage = {23012, 23105, 22988, 39870, 40011, 39902};
    o.Current = {1234, 2345, 3456, 120};
    o.Power.PL1 = 2500;
    o.Power.P = 7500;
    o.PowerFactor.Cos = 987;
    o.Frequency = 50012;
    o.Temperature = 235;
    o.SNPrefix = 21;
    o.SN = 7654321;
    o.FirmwareVersion = 0x010300;
    o.ProductionDate = {2022, 11, 30};
    return o;
}

// Returns an empty string when the program does not finish within 60 s or exits non-zero. A caller
// then fails on an emptiness or contains check rather than on a crash.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs of whitespace, including line breaks, collapse into one space. A label that pdftotext wraps
// across lines then still matches as one string.
QString simplified(const QString &text)
{
    // Compatibility forms undo the ligatures ("ﬁ") the PDF's font draws.
    return text.normalized(QString::NormalizationForm_KC)
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

} // namespace

class TestConfigReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every slot needs pdftotext and pdfinfo, so the whole class is skipped when poppler's
        // tool is absent.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is installed by scripts/deps.sh");
    }

    // Covers both report sources, three firmware indices and both power-factor notations. Only the
    // device row carries online readings.
    void pdfHoldsEveryField_data()
    {
        QTest::addColumn<bool>("fromDevice");
        QTest::addColumn<int>("fwIndex");
        QTest::addColumn<bool>("tg");
        QTest::newRow("file, 1.2.0, tg") << false << int(fw120) << true;
        QTest::newRow("device, 1.3.0, cos") << true << int(fw130) << false;
        QTest::newRow("file, 1.0.0, tg") << false << int(fw100) << true;
    }
    void pdfHoldsEveryField()
    {
        QFETCH(bool, fromDevice);
        QFETCH(int, fwIndex);
        QFETCH(bool, tg);
        TConfigReport report;
        report.config = sampleConfig();
        report.options = {tg, fwIndex};
        // A fixed creation time makes the header and footer text predictable: "2024-05-17 10:05".
        report.created = QDateTime(QDate(2024, 5, 17), QTime(10, 5));
        if (fromDevice) {
            // The identification comes from the device's readings here and from the
            // configuration's special block in the file branch. This is why the two rows expect
            // different serial numbers and dates.
            SetReportIdentification(report, sampleOnline());
            report.online = sampleOnline();
            report.onlineTime = QDateTime(QDate(2024, 5, 17), QTime(9, 45, 12));
            report.source = ConfigReportText::FromDevice.arg(QStringLiteral("TCP 127.0.0.1:502"));
        } else {
            SetReportIdentification(report, report.config.Special);
            // A file name with Polish diacritics checks that non-ASCII text survives into the PDF
            // and back out through pdftotext.
            report.source = ConfigReportText::FromFile.arg(QStringLiteral("rozdzielnia-żółta.qzm"));
        }

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("raport.pdf"));
        QString reason;
        // On failure the reason reported by the save is shown as the test's message.
        QVERIFY2(SaveConfigReportPdf(path, report, &reason), qPrintable(reason));

        // "-raw" keeps the order of the content stream, and "-" sends the text to standard output.
        const QString text =
            simplified(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")}));
        QVERIFY(!text.isEmpty());
        QVERIFY(text.contains(ConfigReportText::Title));
        QVERIFY(text.contains(fromDevice ? QStringLiteral("021-7654321") : QStringLiteral("021-1234567")));
        QVERIFY(text.contains(fromDevice ? QStringLiteral("2022-11-30") : QStringLiteral("2021-03-04")));
        QVERIFY(text.contains(QStringLiteral("2024-05-17 10:05")));
        QVERIFY(text.contains(report.source));
        // Every label and every formatted value that the field list yields for this configuration
        // and these options must appear somewhere in the PDF.
        for (const TConfigField &f : ListConfigFields(report.config, report.options)) {
            QVERIFY2(text.contains(f.label), qPrintable(f.label));
            QVERIFY2(text.contains(f.value), qPrintable(f.label + QStringLiteral(": ") + f.value));
        }
        QVERIFY(text.contains(ConfigReportText::SummerTime));
        if (fromDevice) {
            QVERIFY(text.contains(QStringLiteral("1.3.0")));
            QVERIFY(text.contains(QStringLiteral("230.12")));
            QVERIFY(text.contains(QStringLiteral("50.012")));
        }

        // pdfinfo prints a "Pages:" line; its number is taken as the page count.
        const QString info = run(QStringLiteral("pdfinfo"), {path});
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        QVERIFY(pages.hasMatch());
        const int count = pages.captured(1).toInt();
        QVERIFY2(count <= 2, qPrintable(pages.captured(1)));
        // A file report fits on one page, while the online readings push a device report onto a
        // second.
        QCOMPARE(count, fromDevice ? 2 : 1);
        // Every page carries its number and the date of the report at its foot.
        for (int page = 1; page <= count; ++page) {
            const QString number = QString::number(page);
            // "-layout" keeps each line's position, so the footer stays the last non-blank line.
            // "-f" and "-l" limit the output to a single page.
            QStringList lines =
                run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), number,
                                                  QStringLiteral("-l"), number, path, QStringLiteral("-")})
                    .split(u'\n');
            // The page ends with a form feed.
            lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
            QVERIFY(!lines.isEmpty());
            const QString foot = simplified(lines.last()).trimmed();
            // The footer joins the report's creation time with "page N of M". For example, the
            // second of two pages reads "Strona 2 z 2".
            QCOMPARE(foot, QStringLiteral("Raport konfiguracji z 2024-05-17 10:05 Strona %1 z %2").arg(page).arg(count));
        }
    }

    void failedSaveLeavesNoFile()
    {
        QTemporaryDir dir;
        // The parent folder "brak" is never created, so the save must fail before writing
        // anything.
        const QString path = dir.filePath(QStringLiteral("brak/raport.pdf"));
        TConfigReport report;
        QString reason;
        QVERIFY(!SaveConfigReportPdf(path, report, &reason));
        // The reason names the missing folder with native separators, not the file's path.
        QCOMPARE(reason, SaveText::FolderMissing.arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("brak")))));
        // The temporary folder must still be empty, meaning no partial or temporary file was left
        // behind.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void windowReportsTheForm()
    {
        QStringList messages;
        // Messages are collected instead of shown, and each one is answered with Ok. The test
        // therefore runs without a person present and can compare the texts.
        MessageBox::setHandler([&messages](const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        });
        QTemporaryDir dir;
        TMainForm::TEnvironment env;
        // The offered save location is derived from this path: the "Konfiguracje" folder beside
        // the executable.
        env.executablePath = dir.filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        TMainForm form(env);
        TestHost host;
        host.settings.interface = itEthernet;
        host.settings.ethIP = QStringLiteral("127.0.0.1");
        host.settings.ethPort = 502;
        TModbusDevice device;
        TSequencer seq(&device, &host);
        // The editor and the commands are parented to the form, which deletes them.
        auto *editor = new TConfigEditor(&form, &seq);
        auto *commands = new TReportCommands(&form, &seq, editor, &host);
        QString answer;
        QString printTo;
        QString offered;
        // The chooser records the path it was offered and returns whatever the test put in the
        // answer. The answer given below has no extension, and the saved file gains ".pdf".
        commands->setFileChooser([&answer, &offered](const QString &start) {
            offered = start;
            return answer;
        });
        // Printing is redirected to a PDF file, so the printed report can be read back with
        // pdftotext like a saved one.
        commands->setPrinterSetup([&printTo](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
            return true;
        });
        form.show();
        QVERIFY(form.widgets()->btnReport->isVisible());
        // The button's menu holds two actions: index 0 saves to a file and index 1 prints.
        QCOMPARE(form.widgets()->btnReport->menu()->actions().size(), 2);

        // A file's configuration on the form: no device, no readings.
        seq.DeviceCfg = sampleConfig();
        // The report describes what the form holds, so the configuration is pushed onto the form
        // first.
        editor->ConfigToForm();
        answer = dir.filePath(QStringLiteral("z-formularza"));
        form.widgets()->btnReport->menu()->actions().at(0)->trigger();
        // A successful save shows no message at all.
        QVERIFY(messages.isEmpty());
        // The dialog starts beside the configurations, named after the device and the day.
        QCOMPARE(offered, dir.filePath(QStringLiteral("Konfiguracje/raport-konfiguracji_021-1234567_%1.pdf")
                                           .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        QString text = simplified(run(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-raw"), answer + QStringLiteral(".pdf"), QStringLiteral("-")}));
        // Collecting again yields the same report that was saved, which supplies the field list to
        // look for.
        const std::optional<TConfigReport> collected = commands->CollectReport();
        QVERIFY(collected);
        for (const TConfigField &f : ListConfigFields(collected->config, collected->options))
            QVERIFY2(text.contains(f.label), qPrintable(f.label));
        QVERIFY(text.contains(QStringLiteral("021-1234567")));
        QVERIFY(text.contains(ConfigReportText::FromForm));
        // No readings have been taken yet, so the readings section is absent.
        QVERIFY(!text.contains(ConfigReportText::Online));

        // After a device read and an online cycle: its identification and readings.
        seq.Online = sampleOnline();
        seq.FFwVersionStr = QStringLiteral("1.3.0");
        // This signal is what makes the commands take up the device's readings and firmware
        // version for the next report.
        emit seq.operationSucceeded(TMachineState::msReadOnline6);
        printTo = dir.filePath(QStringLiteral("wydruk.pdf"));
        form.widgets()->btnReport->menu()->actions().at(1)->trigger();
        text = simplified(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), printTo, QStringLiteral("-")}));
        QVERIFY(text.contains(QStringLiteral("021-7654321")));
        QVERIFY(text.contains(ConfigReportText::FromDevice.arg(QStringLiteral("TCP 127.0.0.1:502"))));
        QVERIFY(text.contains(ConfigReportText::Online));
        QVERIFY(text.contains(QStringLiteral("230.12")));

        // A folder that is not there: the message says why, nothing is left.
        answer = dir.filePath(QStringLiteral("brak/raport.pdf"));
        form.widgets()->btnReport->menu()->actions().at(0)->trigger();
        // A failed save shows a single message: the general failure text, then a newline and the
        // save's reason.
        QCOMPARE(messages, QStringList{ConfigReportText::SaveFailed + u'\n' +
                                       SaveText::FolderMissing.arg(
                                           QDir::toNativeSeparators(dir.filePath(QStringLiteral("brak"))))});
        QVERIFY(!QFileInfo::exists(answer));
        form.hide();
        // Clears the handler so that later message boxes are no longer captured by a lambda whose
        // list is out of scope.
        MessageBox::setHandler({});
    }
};

// Creates the application object and runs the private slots in their declared order.
QTEST_MAIN(TestConfigReport)
#include "tst_configreport.moc"
