// qzm-cli's exports and reports end to end: bin/qzm-cli run as a process
// against bin/qzm-sim and on files alone. The files it writes are compared
// with what the library makes of the same entries, read by openpyxl and by
// pdftotext, and a target that cannot be written leaves nothing.

#include <QtTest>

#include <QRegularExpression>

#include "app/configreport.h"
#include "cli/exportcommands.h"
#include "device/atomicsave.h"
#include "device/configfile.h"
#include "profile/profileexport.h"
#include "profile/profilefile.h"
#include "profile/windows1250.h"
#include "profile/profiletexts.h"
#include "support/simprocess.h"

namespace
{

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

QString binDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("QZM_BIN_DIR"));
}

CliRun run(const QString &program, const QStringList &args)
{
    CliRun r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    return r;
}

CliRun runCli(const QStringList &args)
{
    return run(binDir() + QStringLiteral("/qzm-cli"), args);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of the first sheet as openpyxl counts them.
int workbookRows(const QString &path)
{
    const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    const CliRun r = run(python, {QStringLiteral("-c"),
                                  QStringLiteral("import sys, openpyxl; print(openpyxl.load_workbook(sys.argv[1])"
                                                 "['Profil'].max_row)"),
                                  path});
    return r.exitCode == 0 ? r.out.trimmed().toInt() : -1;
}

QString pdfText(const QString &path)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")})
        .out.normalized(QString::NormalizationForm_KC)
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

QList<TProfile> loadSorted(const QString &path)
{
    QList<TProfile> profile;
    QDateTime last;
    bool withMultiplier = false;
    LoadProfile(path, profile, last, withMultiplier);
    SortProfile(profile);
    return profile;
}

} // namespace

class TestCliExport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    SimProcess sim;
    QString proFile; // a profile downloaded from the simulator

    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList simLink() const { return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.port)}; }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QFileInfo(binDir() + QStringLiteral("/qzm-cli")).isExecutable());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is installed by scripts/deps.sh");
    }
    void cleanup() { sim.stop(); }

    // One download, three files: the .pro as always, the workbook and the
    // CSV of the same entries.
    void readProfileExportsTheDownload()
    {
        QVERIFY(sim.start({"--fw", "1.3.0", "--ring", "300", "--last", "120"}));
        proFile = path(QStringLiteral("ring.pro"));
        const QString xlsx = path(QStringLiteral("ring.xlsx"));
        const QString csv = path(QStringLiteral("ring.csv"));
        const CliRun r = runCli(
            simLink() + QStringList{"read-profile", "-o", proFile, "--xlsx", xlsx, "--csv", csv, "--decimal-comma"});
        QCOMPARE(r.exitCode, 0);
        const QList<TProfile> profile = loadSorted(proFile);
        QCOMPARE(profile.size(), 300);
        QCOMPARE(readAll(csv), ProfileToCsv(profile, u','));
        QCOMPARE(workbookRows(xlsx), 301);
    }

    void convertProfile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QChar>("decimal");
        QTest::newRow("xlsx") << QStringLiteral("c.xlsx") << QStringList{} << QChar();
        QTest::newRow("csv, point") << QStringLiteral("c.csv") << QStringList{"--decimal-point"} << QChar(u'.');
        QTest::newRow("CSV, comma") << QStringLiteral("C.CSV") << QStringList{"--decimal-comma"} << QChar(u',');
    }
    void convertProfile()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, options);
        QFETCH(QChar, decimal);
        QVERIFY(!proFile.isEmpty());
        const QString out = path(target);
        const CliRun r = runCli(QStringList{"convert-profile", proFile, out} + options);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        if (decimal.isNull())
            QCOMPARE(workbookRows(out), 301);
        else
            QCOMPARE(readAll(out), ProfileToCsv(loadSorted(proFile), decimal));
    }

    // convert-profile takes only a profile that loads whole and holds
    // entries, and never writes over its input; nothing is written then.
    void convertProfileRefuses_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("inputName");
        QTest::addColumn<QString>("target");  // relative to the folder; IN: the input itself
        QTest::addColumn<QString>("message"); // %1: the file named as given
        const QByteArray head = "2021-10-06 10:15\r\n" + ToWindows1250(ProfileFileHeader()) + "\r\n";
        TProfile e{};
        e.DateTime = 0x1528628F;
        e.Multiplier = 10;
        const QByteArray line = ProfileToLine(e).toLatin1() + "\r\n";
        QByteArray bad = line;
        bad.replace("10:15;", "10:15;x;");
        QTest::newRow("no entries") << head << "pusty.pro" << "refused.csv" << "Plik %1 nie zawiera wpisów profilowych.\n";
        QTest::newRow("a bad line") << head + line + bad + line << "zly.pro" << "refused.xlsx"
                                    << "Nie można wczytać pliku z profilem!\r\nWiersz 4: pól jest 40 zamiast 39.\n";
        QTest::newRow("output is the input") << head + line << "p.csv" << "IN"
                                             << "Plik wynikowy %1 jest plikiem wejściowym\n";
        QTest::newRow("the input by another way")
            << head + line << "q.csv" << "sub/../q.csv" << "Plik wynikowy %1 jest plikiem wejściowym\n";
    }
    void convertProfileRefuses()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, inputName);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        const QString in = path(inputName);
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(input);
        f.close();
        const bool overInput = target == QLatin1String("IN") || target.startsWith(QLatin1String("sub/"));
        const QString out = target == QLatin1String("IN") ? in : path(target);
        const CliRun r = runCli({"convert-profile", in, out});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, message.contains(QLatin1String("%1")) ? message.arg(overInput ? out : in) : message);
        QCOMPARE(readAll(in), input);
        if (!overInput)
            QVERIFY(!QFileInfo::exists(out));
    }

    void reportOfAFileAndOfTheDevice()
    {
        TConfig cfg{};
        cfg.Control.RatedVoltage = 400;
        cfg.Outputs[0].Mode = omStageL1;
        cfg.Special.SNPrefix = 21;
        cfg.Special.SN = 4455667;
        const QString qzm = path(QStringLiteral("szafa.qzm"));
        QVERIFY(SaveConfigFile(qzm, cfg, {}));
        const QString filePdf = path(QStringLiteral("plik.pdf"));
        CliRun r = runCli({"report", qzm, "-o", filePdf});
        QCOMPARE(r.exitCode, 0);
        QString text = pdfText(filePdf);
        QVERIFY(text.contains(QStringLiteral("021-4455667")));
        QVERIFY(text.contains(ConfigReportText::FromFile.arg(QStringLiteral("szafa.qzm"))));
        QVERIFY(!text.contains(ConfigReportText::Online));

        QVERIFY(sim.start({"--fw", "1.3.0"}));
        r = runCli(simLink() + QStringList{"info"});
        QCOMPARE(r.exitCode, 0);
        const QString serial = r.out.section(u'\n', 0, 0).section(u' ', 1);
        QVERIFY(!serial.isEmpty());
        const QString devicePdf = path(QStringLiteral("urzadzenie.pdf"));
        r = runCli(simLink() + QStringList{"report", "-o", devicePdf});
        QCOMPARE(r.exitCode, 0);
        text = pdfText(devicePdf);
        QVERIFY2(text.contains(serial), qPrintable(serial));
        QVERIFY(text.contains(QStringLiteral("1.3.0")));
        QVERIFY(text.contains(ConfigReportText::Online));
        QVERIFY(text.contains(ConfigReportText::FromDevice.arg(QStringLiteral("TCP 127.0.0.1:%1").arg(sim.port))));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown target") << QStringList{"convert-profile", "a.pro", "b.txt"}
                                        << CliExportText::BadTarget.arg(QStringLiteral("b.txt"));
        QTest::newRow("separator for a workbook")
            << QStringList{"convert-profile", "a.pro", "b.xlsx", "--decimal-comma"} << CliExportText::DecimalWithoutCsv;
        QTest::newRow("two separators") << QStringList{"convert-profile", "a.pro", "b.csv", "--decimal-comma",
                                                       "--decimal-point"}
                                        << CliExportText::TwoDecimals;
        QTest::newRow("link for a file") << QStringList{"--tcp", "127.0.0.1", "convert-profile", "a.pro", "b.csv"}
                                         << CliText::OptionNotForCommand.arg(QStringLiteral("--tcp"),
                                                                             QStringLiteral("convert-profile"));
        QTest::newRow("report without -o")
            << QStringList{"report", "a.qzm"}
            << CliText::MissingArgument.arg(QStringLiteral("report"), QStringLiteral("-o PLIK.pdf"));
        QTest::newRow("read-profile to nothing")
            << QStringList{"--tcp", "127.0.0.1", "read-profile"} << CliExportText::NoProfileOutput;
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const CliRun r = runCli(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, message + u'\n');
    }

    void failedExportLeavesNoFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("failed");
        QTest::newRow("xlsx") << QStringLiteral("brak/p.xlsx") << ProfileTexts::XlsxExportFailed;
        QTest::newRow("csv") << QStringLiteral("brak/p.csv") << ProfileTexts::CsvExportFailed;
        QTest::newRow("pdf") << QStringLiteral("brak/r.pdf") << ConfigReportText::SaveFailed;
    }
    void failedExportLeavesNoFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, failed);
        QVERIFY(!proFile.isEmpty());
        const QString out = path(target);
        const QString qzm = path(QStringLiteral("pusta.qzm"));
        QVERIFY(SaveConfigFile(qzm, TConfig{}, {}));
        const CliRun r = out.endsWith(QLatin1String(".pdf")) ? runCli({"report", qzm, "-o", out})
                                                             : runCli({"convert-profile", proFile, out});
        QCOMPARE(r.exitCode, 2);
        const QString folder = QDir::toNativeSeparators(QFileInfo(out).absolutePath());
        QCOMPARE(r.err, failed + u'\n' + SaveText::FolderMissing.arg(folder) + u'\n');
        QVERIFY(!QFileInfo::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestCliExport)
#include "tst_cliexport.moc"
