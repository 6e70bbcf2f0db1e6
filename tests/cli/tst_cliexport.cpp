// qzm-cli's exports and reports end to end: bin/qzm-cli run as a process
// against bin/qzm-sim and on files alone. The files it writes are compared
// with what the library makes of the same entries, read by openpyxl and by
// pdftotext; output names get their extension; a target that cannot be
// written leaves nothing and says why; an export cut off by a signal leaves
// no file of its work behind.

#include <QtTest>

#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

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

// Outcome of one child process; exitCode stays -1 when the program never starts or runs past its
// time limit, and becomes -2 when it ends by a crash or signal, so neither case can pass for a
// normal exit code.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Folder of the built programs, taken from QZM_BIN_DIR; when the variable is unset this is empty,
// the program path becomes "/qzm-cli", and the executable check in initTestCase fails.
QString binDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("QZM_BIN_DIR"));
}

// Runs a program to completion: up to 10 s to start and 120 s to finish. On a time-out the process
// is killed and the result keeps exitCode -1 with no output read.
CliRun run(const QString &program, const QStringList &args)
{
    CliRun r;
    QProcess p;
    EndWithTest(p);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    // Closing stdin gives a program that reads input an immediate end of file, so it cannot wait
    // for keyboard input until the time-out.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // After a crash or signal QProcess's exit code does not come from a normal exit, so it is
    // replaced by -2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    return r;
}

CliRun runCli(const QStringList &args)
{
    return run(binDir() + QStringLiteral("/qzm-cli"), args);
}

// An unreadable or missing file reads as an empty array, so a comparison with expected non-empty
// content fails instead of throwing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of the first sheet as openpyxl counts them.
int workbookRows(const QString &path)
{
    // Prefers the system interpreter when present, so a python3 found earlier on PATH (for example
    // a virtual environment without openpyxl) does not take over; otherwise falls back to python3
    // on PATH.
    const QString python = QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    // The script prints max_row of the sheet named 'Profil'. For 300 entries plus one header row
    // that is 301.
    const CliRun r = run(python, {QStringLiteral("-c"),
                                  QStringLiteral("import sys, openpyxl; print(openpyxl.load_workbook(sys.argv[1])"
                                                 "['Profil'].max_row)"),
                                  path});
    // -1 when Python fails (openpyxl missing, sheet absent, file unreadable); output that is not a
    // number gives 0, so both fail a comparison with a real row count.
    return r.exitCode == 0 ? r.out.trimmed().toInt() : -1;
}

QString pdfText(const QString &path)
{
    // pdftotext writes to stdout ("-"). NFKC folds compatibility forms such as ligatures into
    // plain letters, and runs of whitespace, including line breaks, become one space, so a phrase
    // split across PDF lines can still be found with contains().
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")})
        .out.normalized(QString::NormalizationForm_KC)
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// A profile large enough that its workbook takes a while.
QList<TProfile> bigProfile(int count)
{
    // Entries 900 s (15 minutes) apart from 2023-01-01 00:00; 40000 entries cover 10000 hours. The
    // modulo terms vary the values so the rows are not all alike, and PPL1 stays within
    // 1000..5999.
    QList<TProfile> entries;
    const QDateTime start(QDate(2023, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        TProfile e{};
        // The qint64 cast matches the type addSecs takes.
        e.DateTime = DateTimeToProfileDT(start.addSecs(qint64(i) * 900));
        e.Power.PPL1 = quint16(1000 + i % 5000);
        e.Power.QPL2 = quint16(i % 777);
        e.HarmonicDistortion[0] = quint16(i % 100);
        e.Temperature = 21;
        e.Multiplier = 10;
        entries << e;
    }
    return entries;
}

// Files and folders under `path`, as "name" or "folder/name".
QStringList contents(const QString &path)
{
    // Recursive listing that also counts hidden and system entries, so a leftover dot-file or
    // temporary file is reported; a missing or empty folder gives an empty list.
    QStringList found;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(path).relativeFilePath(it.next());
    return found;
}

// The export has begun: its work file is open (in memory, /memfd:...) or
// something has appeared in its temporary folder.
bool exportBegun(qint64 pid, const QString &tmp)
{
    // Checked first because it is cheap: any entry in the private temporary folder means the
    // export has started writing.
    if (!QDir(tmp).isEmpty())
        return true;
    // Reads the process's open descriptors under /proc (Linux only). If the process has already
    // exited, the folder is gone, nothing is found, and the result is false.
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext())
        if (QFileInfo(fds.next()).symLinkTarget().contains(QLatin1String("memfd:")))
            return true;
    return false;
}

// Loads a .pro file and sorts it, so its CSV can be compared with what the CLI writes for the same
// file.
QList<TProfile> loadSorted(const QString &path)
{
    QList<TProfile> profile;
    QDateTime last;
    bool withMultiplier = false;
    // The load result and the last-date and multiplier outputs are not checked; a failed load
    // leaves a list whose size or CSV then fails the comparison.
    LoadProfile(path, profile, last, withMultiplier);
    SortProfile(profile);
    return profile;
}

} // namespace

// Test functions run in declaration order and share dir and proFile. readProfileExportsTheDownload
// must run first, because later tests use the profile it downloads and verify that proFile is set.
class TestCliExport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Simulated device; started by the tests that need it and stopped by cleanup after each test
    // function and data row.
    SimProcess sim;
    // Empty until readProfileExportsTheDownload sets it, so a test run on its own fails its
    // QVERIFY at once.
    QString proFile; // a profile downloaded from the simulator

    // Every name resolves inside the shared temporary folder, which is removed with the test
    // object.
    QString path(const QString &name) const { return dir.filePath(name); }
    // Only meaningful after sim.start, since the port belongs to the running simulator.
    QStringList simLink() const { return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.port)}; }

private slots:
    // Skipping here skips the whole test case, because the report checks depend on pdftotext.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(QFileInfo(binDir() + QStringLiteral("/qzm-cli")).isExecutable());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is installed by scripts/deps.sh");
    }
    // Stopping the simulator after each function keeps one test's device state from reaching the
    // next.
    void cleanup() { sim.stop(); }

    // One download, three files: the .pro as always, the workbook and the
    // CSV of the same entries.
    void readProfileExportsTheDownload()
    {
        // A ring of 300 entries, so the download must hold exactly 300; the .pro written by -o
        // becomes proFile for the later tests.
        QVERIFY(sim.start({"--fw", "1.3.0", "--ring", "300", "--last", "120"}));
        proFile = path(QStringLiteral("ring.pro"));
        const QString xlsx = path(QStringLiteral("ring.xlsx"));
        const QString csv = path(QStringLiteral("ring.csv"));
        const CliRun r = runCli(
            simLink() + QStringList{"read-profile", "-o", proFile, "--xlsx", xlsx, "--csv", csv, "--decimal-comma"});
        QCOMPARE(r.exitCode, 0);
        const QList<TProfile> profile = loadSorted(proFile);
        QCOMPARE(profile.size(), 300);
        // Byte-for-byte comparison: with --decimal-comma the CLI's CSV must equal the library's
        // CSV of the sorted download with ','.
        QCOMPARE(readAll(csv), ProfileToCsv(profile, u','));
        // 300 entries plus the header row.
        QCOMPARE(workbookRows(xlsx), 301);
    }

    void convertProfile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QChar>("decimal");
        // The decimal column is unused for workbooks, so a null QChar fills it.
        QTest::newRow("xlsx") << QStringLiteral("c.xlsx") << QStringList{} << QChar();
        QTest::newRow("csv, point") << QStringLiteral("c.csv") << QStringList{"--decimal-point"} << QChar(u'.');
        // An upper-case name checks that the .CSV extension is recognised in any case.
        QTest::newRow("CSV, comma") << QStringLiteral("C.CSV") << QStringList{"--decimal-comma"} << QChar(u',');
        // The system's: a comma under the Polish locale.
        QTest::newRow("csv, system's separator") << QStringLiteral("s.csv") << QStringList{} << DefaultCsvDecimal();
    }
    void convertProfile()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, options);
        QFETCH(QChar, decimal);
        // Converts the profile downloaded in the first test.
        QVERIFY(!proFile.isEmpty());
        const QString out = path(target);
        const CliRun r = runCli(QStringList{"convert-profile", proFile, out} + options);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        // The target's extension chooses the check: a workbook by its row count, a CSV by its
        // bytes with the expected separator.
        if (target.endsWith(QLatin1String("xlsx")))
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
        // A file head: a date line, then the header in Windows-1250, both ending in CRLF. On its
        // own it loads but holds no entries.
        const QByteArray head = "2021-10-06 10:15\r\n" + ToWindows1250(ProfileFileHeader()) + "\r\n";
        TProfile e{};
        e.DateTime = 0x1528628F;
        e.Multiplier = 10;
        // One valid entry line, built by the same library function the profile format uses.
        const QByteArray line = ProfileToLine(e).toLatin1() + "\r\n";
        QByteArray bad = line;
        // Adds one field after the time, so the line has one field too many. In "a bad line" the
        // rows are the date line (1), header (2), line (3) and bad (4), hence "Wiersz 4".
        bad.replace("10:15;", "10:15;x;");
        QTest::newRow("no entries") << head << "pusty.pro" << "refused.csv" << "Plik %1 nie zawiera wpisów profilowych.\n";
        QTest::newRow("a bad line") << head + line + bad + line << "zly.pro" << "refused.xlsx"
                                    << "Nie można wczytać pliku z profilem!\r\nWiersz 4: pól jest 40 zamiast 39.\n";
        QTest::newRow("output is the input") << head + line << "p.csv" << "IN"
                                             << "Plik wynikowy %1 jest plikiem wejściowym\n";
        // sub/../q.csv names q.csv, so the CLI must resolve the path before comparing it with the
        // input; the message still quotes the name as given.
        QTest::newRow("the input by another way")
            << head + line << "q.csv" << "sub/../q.csv" << "Plik wynikowy %1 jest plikiem wejściowym\n";
    }
    void convertProfileRefuses()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, inputName);
        QFETCH(QString, target);
        QFETCH(QString, message);
        // sub must really exist so that sub/../q.csv can resolve on the file system.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        const QString in = path(inputName);
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(input);
        f.close();
        // True for rows whose target is the input file, which exists, so its absence is not
        // checked below.
        const bool overInput = target == QLatin1String("IN") || target.startsWith(QLatin1String("sub/"));
        const QString out = target == QLatin1String("IN") ? in : path(target);
        const CliRun r = runCli({"convert-profile", in, out});
        QCOMPARE(r.exitCode, 2);
        // %1 is filled with the output name when the refusal is about writing over the input, and
        // with the input name otherwise.
        QCOMPARE(r.err, message.contains(QLatin1String("%1")) ? message.arg(overInput ? out : in) : message);
        // A refusal must leave the input exactly as it was.
        QCOMPARE(readAll(in), input);
        if (!overInput)
            QVERIFY(!QFileInfo::exists(out));
    }

    void reportOfAFileAndOfTheDevice()
    {
        // Only a few fields are set; prefix 21 and number 4455667 must appear as "021-4455667",
        // with the prefix padded to three digits.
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
        // The file's origin is named by its bare file name, not the full path.
        QVERIFY(text.contains(ConfigReportText::FromFile.arg(QStringLiteral("szafa.qzm"))));
        QVERIFY(!text.contains(ConfigReportText::Online));

        QVERIFY(sim.start({"--fw", "1.3.0"}));
        r = runCli(simLink() + QStringList{"info"});
        QCOMPARE(r.exitCode, 0);
        // The serial is the text after the first space on the first line of `info`.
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

    // Each row must be refused with exit 2 and exactly one line on stderr. No simulator runs
    // during these rows, so the refusal has to come while the arguments are checked, before any
    // connection.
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
        // --tcp is a valid option, but not for a command that works on files alone.
        QTest::newRow("link for a file") << QStringList{"--tcp", "127.0.0.1", "convert-profile", "a.pro", "b.csv"}
                                         << CliText::OptionNotForCommand.arg(QStringLiteral("--tcp"),
                                                                             QStringLiteral("convert-profile"));
        QTest::newRow("report without -o")
            << QStringList{"report", "a.qzm"}
            << CliText::MissingArgument.arg(QStringLiteral("report"), QStringLiteral("-o PLIK.pdf"));
        // read-profile given none of -o, --xlsx or --csv has nowhere to put the download.
        QTest::newRow("read-profile to nothing")
            << QStringList{"--tcp", "127.0.0.1", "read-profile"} << CliExportText::NoProfileOutput;
        // A name with the extension of another kind of file.
        const QStringList link{"--tcp", "127.0.0.1"};
        QTest::newRow("workbook as .csv") << link + QStringList{"read-profile", "--xlsx", "w.csv"}
                                          << CliExportText::WrongExtension.arg("--xlsx", "xlsx", "w.csv");
        QTest::newRow("csv as .xlsx") << link + QStringList{"read-profile", "--csv", "c.xlsx"}
                                      << CliExportText::WrongExtension.arg("--csv", "csv", "c.xlsx");
        QTest::newRow("profile as .xlsx") << link + QStringList{"read-profile", "-o", "p.xlsx"}
                                          << CliExportText::WrongExtension.arg("-o", "pro", "p.xlsx");
        QTest::newRow("configuration as .pro") << link + QStringList{"read-config", "-o", "k.pro"}
                                               << CliExportText::WrongExtension.arg("-o", "qzm", "k.pro");
        QTest::newRow("report as .qzm") << QStringList{"report", "a.qzm", "-o", "r.qzm"}
                                        << CliExportText::WrongExtension.arg("-o", "pdf", "r.qzm");
        QTest::newRow("device report as .xlsx") << link + QStringList{"report", "-o", "r.xlsx"}
                                                << CliExportText::WrongExtension.arg("-o", "pdf", "r.xlsx");
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const CliRun r = runCli(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, message + u'\n');
    }

    // Names without extension get theirs; one of the right kind in any case
    // is kept, and so is one of no kind the program writes.
    void namesGetTheirExtension()
    {
        QVERIFY(!proFile.isEmpty());
        QVERIFY(sim.start({"--fw", "1.3.0", "--ring", "50"}));
        const QString qzm = path(QStringLiteral("szafa.qzm"));
        QVERIFY(SaveConfigFile(qzm, TConfig{}, {}));
        // Each run lists its arguments and the file names expected in its folder, sorted. "p"
        // becomes p.pro, "x" becomes x.xlsx, and "c." becomes c.csv. P.PRO and X.Xlsx keep their
        // case, and kopia.bak is kept as given.
        const struct {
            QStringList args;
            QStringList written;
        } runs[] = {
            {simLink() + QStringList{"read-profile", "-o", path("n/p"), "--xlsx", path("n/x"), "--csv", path("n/c.")},
             {"c.csv", "p.pro", "x.xlsx"}},
            {simLink() + QStringList{"read-profile", "-o", path("e/P.PRO"), "--xlsx", path("e/X.Xlsx")},
             {"P.PRO", "X.Xlsx"}},
            {simLink() + QStringList{"read-config", "-o", path("k/konfiguracja")}, {"konfiguracja.qzm"}},
            {simLink() + QStringList{"read-config", "-o", path("b/kopia.bak")}, {"kopia.bak"}},
            {QStringList{"report", qzm, "-o", path("r/raport")}, {"raport.pdf"}},
        };
        for (const auto &run : runs) {
            // The folder comes from the last argument, which in every run is the path in a folder
            // of its own, so each folder holds only that run's files.
            const QString folder = QFileInfo(run.args.last()).absolutePath();
            QVERIFY(QDir().mkpath(folder));
            const CliRun r = runCli(run.args);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), run.written);
        }
    }

    void failedExportLeavesNoFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("reason");
        // %1 stays in the text and is filled with the test folder at comparison time.
        const QString missing = SaveText::FolderMissing.arg(QStringLiteral("%1/brak"));
        // A folder nobody may write into, root included.
        const QString closed = SaveText::FolderNotWritable.arg(QStringLiteral("/proc"));
        QTest::newRow("xlsx, missing folder") << QStringLiteral("brak/p.xlsx") << ProfileTexts::XlsxExportFailed << missing;
        QTest::newRow("csv, missing folder") << QStringLiteral("brak/p.csv") << ProfileTexts::CsvExportFailed << missing;
        QTest::newRow("pdf, missing folder") << QStringLiteral("brak/r.pdf") << ConfigReportText::SaveFailed << missing;
        QTest::newRow("xlsx, closed folder") << QStringLiteral("/proc/p.xlsx") << ProfileTexts::XlsxExportFailed << closed;
        QTest::newRow("csv, closed folder") << QStringLiteral("/proc/p.csv") << ProfileTexts::CsvExportFailed << closed;
        QTest::newRow("pdf, closed folder") << QStringLiteral("/proc/r.pdf") << ConfigReportText::SaveFailed << closed;
    }
    void failedExportLeavesNoFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, failed);
        QFETCH(QString, reason);
        QVERIFY(!proFile.isEmpty());
        const QString out = QDir::isAbsolutePath(target) ? target : path(target);
        const QString qzm = path(QStringLiteral("pusta.qzm"));
        QVERIFY(SaveConfigFile(qzm, TConfig{}, {}));
        // A PDF target is produced by a report of an empty configuration; the other targets by
        // converting the downloaded profile.
        const CliRun r = out.endsWith(QLatin1String(".pdf")) ? runCli({"report", qzm, "-o", out})
                                                             : runCli({"convert-profile", proFile, out});
        QCOMPARE(r.exitCode, 2);
        // stderr is two lines: the failure of the export, then its reason; only a reason holding %
        // gets the folder filled in.
        QCOMPARE(r.err, failed + u'\n' + (reason.contains(u'%') ? reason.arg(dir.path()) : reason) + u'\n');
        // A failed export must not leave even a partial target.
        QVERIFY(!QFileInfo::exists(out));
    }

    // The files read from the device: the reason follows the failure.
    void failedDeviceSaveSaysWhy()
    {
        QVERIFY(sim.start({"--fw", "1.3.0", "--ring", "50"}));
        const QString closed = SaveText::FolderNotWritable.arg(QStringLiteral("/proc"));
        CliRun r = runCli(simLink() + QStringList{"read-profile", "-o", "/proc/p.pro"});
        QCOMPARE(r.exitCode, 2);
        // Only the end of stderr is checked; anything printed earlier in the run is not
        // constrained.
        QVERIFY2(r.err.endsWith(ProfileTexts::SaveFailed + u'\n' + closed + u'\n'), qPrintable(r.err));
        r = runCli(simLink() + QStringList{"read-config", "-o", "/proc/k.qzm"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.endsWith(ConfigFileText::SaveFailed + u'\n' + closed + u'\n'), qPrintable(r.err));
    }

    // Ctrl+C, a kill, a time-out in the middle of a workbook: the export
    // stops and cleans up, the work file goes with the process; nothing is
    // left in the temporary folder or beside the target.
    void interruptedExportLeavesNothing_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void interruptedExportLeavesNothing()
    {
        QFETCH(int, sig);
        // A fresh folder for each signal, so leftovers from one row cannot satisfy or spoil the
        // checks of another.
        QTemporaryDir work;
        const QString in = work.filePath(QStringLiteral("duzy.pro"));
        // 40000 entries make the workbook take long enough for the signal to land mid-export.
        QVERIFY(SaveProfile(in, bigProfile(40000), {}));
        const QString tmp = work.filePath(QStringLiteral("tmp"));
        const QString outFolder = work.filePath(QStringLiteral("wynik"));
        QVERIFY(QDir().mkpath(tmp) && QDir().mkpath(outFolder));

        QProcess p;
        EndWithTest(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Qt's temporary path on Unix follows TMPDIR, so temporary files placed by it land in tmp,
        // where they can be seen and counted.
        env.insert(QStringLiteral("TMPDIR"), tmp);
        p.setProcessEnvironment(env);
        p.start(binDir() + QStringLiteral("/qzm-cli"),
                {QStringLiteral("convert-profile"), in, outFolder + QStringLiteral("/profil.xlsx")});
        QVERIFY(p.waitForStarted(10000));
        bool begun = false;
        // Polls every millisecond until the export is seen or the process ends; ending first means
        // nothing was left to interrupt.
        while (!begun && p.state() == QProcess::Running) {
            begun = exportBegun(p.processId(), tmp);
            if (!begun)
                ::usleep(1000);
        }
        QVERIFY2(begun, "the export ended before it could be interrupted");
        ::kill(pid_t(p.processId()), sig);
        // Waits 30 s for the process to clean up and die from the signal.
        QVERIFY(p.waitForFinished(30000));
        // Ended by that very signal, once the export had cleaned up.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        // On Unix, QProcess reports the terminating signal as the exit code of a crash exit. For
        // SIGINT, SIGTERM and SIGHUP this means the program must end by the signal itself, not by
        // a normal exit.
        QCOMPARE(p.exitCode(), sig);
        // Neither a partial profil.xlsx nor any file beside it may remain.
        QCOMPARE(contents(outFolder), QStringList());
        // A kill can land in the instant between the Excel library making a
        // scratch file and removing it: an empty file is all it can leave.
        QStringList left = contents(tmp);
        // Only SIGKILL cannot be caught, so only its row tolerates empty files; a non-empty
        // leftover still fails.
        if (sig == SIGKILL)
            left.removeIf([&tmp](const QString &name) { return QFileInfo(tmp + u'/' + name).size() == 0; });
        QCOMPARE(left, QStringList());
    }
};

// A QCoreApplication main, since nothing here needs a display.
QTEST_GUILESS_MAIN(TestCliExport)
#include "tst_cliexport.moc"
