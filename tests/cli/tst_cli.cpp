// qzm-cli end to end: bin/qzm-cli run as a process against the simulator,
// either bin/qzm-sim (write log, faults, profile ring, pseudo-terminal) or the
// simulator's library inside this test with its clocks frozen, so that live
// readings and the device clock can be compared exactly.

#include <QtTest>

#include <QTcpServer>

#include <csignal>
#include <memory>
#include <optional>

#include "app/sequencer.h"
#include "cli/onlineoutput.h"
#include "device/blockio.h"
#include "device/configcheck.h"
#include "device/registerblocks.h"
#include "device/configfile.h"
#include "device/identification.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "profile/profilefile.h"
#include "sim/simdevice.h"
#include "sim/simserver.h"
#include "support/simprocess.h"
#include "support/simsession.h"
#include "support/testhost.h"

using namespace qzm::sim;

namespace
{

// Runs qzm-cli as a child process and checks its exit code, stdout, stderr and the files it
// leaves. It runs against one of two simulators: a qzm-sim process (SimProcess), whose write log
// sim.writes() records each request the tool sent, or a FrozenSim, the simulator library hosted in
// this process with constant clocks so live readings compare exactly. Most runs go through runCli,
// which waits for the child while pumping this process's event loop, so the in-process server can
// answer. initTestCase saves the simulator's factory configuration to factoryFile first, and
// configFile derives every edited .qzm from it. cleanup stops qzm-sim after each test, and each
// test starts its own with the options it needs.
struct CliRun {
    // Stays -1 when the process never started or was killed after the two-minute wait; runCli
    // stores -2 for a crash exit, otherwise the process's own code.
    int exitCode = -1;
    QByteArray out;
    QString err;
};

QString cliBinary()
{
    // The binary is looked up in the folder named by QZM_BIN_DIR; initTestCase fails at once when
    // it is not an executable there.
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("QZM_BIN_DIR")) + QStringLiteral("/qzm-cli");
}

// Runs qzm-cli to its end while this test's event loop keeps running, so an
// in-process simulator can answer it.
CliRun runCli(const QStringList &args)
{
    CliRun r;
    QProcess p;
    EndWithTest(p);
    p.start(cliBinary(), args);
    if (!p.waitForStarted(10000))
        return r;
    // Closing stdin gives the tool end of input at once, so a command that would ask for
    // confirmation reads nothing; helpAndUsageErrors relies on this.
    p.closeWriteChannel();
    // qWaitFor spins the event loop while it polls, unlike a blocking waitForFinished, so a
    // FrozenSim server in this process keeps answering the tool; after 120 s the child is killed
    // and the result keeps exit code -1.
    if (!QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 120000)) {
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash exit, such as death by a signal, is mapped to -2, which no normal exit produces, so
    // it cannot pass for an expected exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    return r;
}

// Single quotes around a path for /bin/sh.
QString ShellQuotedForTest(QString text)
{
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen): it's becomes 'it'\''s',
    // which sh reads back as the original text even with spaces in it.
    return u'\'' + text.replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'';
}

QString unlock()
{
    // Decimal text of the unlock word as it appears in the write log, e.g. in the expected entry
    // "06 1 " + unlock().
    return QString::number(TServiceConf::UnlockValue());
}

QString confirm()
{
    // Decimal text of the confirmation word, expected in the log after factory-settings, reset and
    // energy clearing.
    return QString::number(TServiceConf::ConfirmValue());
}

// Formats values the way the write log prints register words: each value is cast to quint16 first,
// so -450 appears as 65086 (65536 - 450), and words are joined by single spaces.
QString words(std::initializer_list<int> values)
{
    QStringList s;
    for (int v : values)
        s << QString::number(quint16(v));
    return s.join(QLatin1Char(' '));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, so a comparison against it fails instead
    // of aborting the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A configuration file without its clock words: qzm-sim's clock runs, so
// two reads of the same memory differ there.
QByteArray withoutClock(QByteArray bytes)
{
    // Overwrites the DateTime block in place with as many zero bytes, leaving the size and every
    // other byte unchanged; both sides of a comparison must be passed through it.
    return bytes.replace(qsizetype(Blocks::DateTime.offset), Blocks::DateTime.byteCount(),
                         QByteArray(Blocks::DateTime.byteCount(), '\0'));
}

// `pattern` taken literally except "*", any text within one line (a date).
bool matches(const QString &text, const QString &pattern)
{
    // All other characters are escaped, so "kopia: *.qzm" becomes the escaped "kopia: ", then
    // [^\n]*, then the escaped ".qzm", inside \A and \z: the whole text must match, and a "*" can
    // never swallow a line break, so line counts must agree.
    QStringList parts = pattern.split(QLatin1Char('*'));
    for (QString &part : parts)
        part = QRegularExpression::escape(part);
    return QRegularExpression(QStringLiteral("\\A") + parts.join(QStringLiteral("[^\n]*")) + QStringLiteral("\\z"))
        .match(text)
        .hasMatch();
}

// The simulator's library in this process, its clocks stopped: every read
// gives the same values until the test reads them itself.
class FrozenSim
{
public:
    // The profile ring is created with this time and the device's wall clock always returns it,
    // which is why the clock command prints 2024-07-01 12:34:56.
    const QDateTime wall = QDateTime(QDate(2024, 7, 1), QTime(12, 34, 56));

    // Builds the ring, then the device from the ring, then the server from the device, all kept as
    // members; returns false when the ring cannot be made, the server does not start or no
    // positive port is parsed.
    bool start()
    {
        QString error;
        ProfileRingParams params;
        // The ring gets 50 slots; no FrozenSim test downloads the profile.
        params.slotCount = 50;
        ring = ProfileRing::create(params, wall, &error);
        if (!ring)
            return false;
        // Both clock functions return constants, a fixed count and the fixed wall time, so
        // repeated reads of the device give identical values.
        SimClock clock{[] { return qint64(3600000); }, [this] { return wall; }};
        device = std::make_unique<SimDevice>(DeviceSettings{}, *ring, clock);
        ServerSettings s;
        // Port 0 lets the system choose a free port, which the server reports in the line it
        // fills.
        s.port = 0;
        server = std::make_unique<SimServer>(s, *device, faults, nullptr);
        QString line;
        if (!server->start(&line, &error))
            return false;
        port = line.section(QLatin1Char(':'), -1).toInt();
        return port > 0;
    }
    QStringList link() const { return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port)}; }

    // The online record as the device holds it now.
    TOnline online()
    {
        // Reads every input register of the six online blocks directly from the device object, not
        // over the link, and packs them with StoreWords; it equals what the tool decoded only
        // because the clocks did not move in between.
        TOnline o{};
        for (const TRegisterBlock &b :
             {Blocks::Online1, Blocks::Online2, Blocks::Online3, Blocks::Online4, Blocks::Online5, Blocks::Online6}) {
            QList<quint16> regs;
            for (int k = 0; k < b.count; ++k)
                regs << device->input(b.start + k);
            StoreWords(o, b, regs);
        }
        return o;
    }

    // Handed to the server as its fault plan; no test here changes it.
    FaultPlan faults;
    // Optional because ProfileRing::create can fail; start builds the device from *ring only after
    // checking it.
    std::optional<ProfileRing> ring;
    std::unique_ptr<SimDevice> device;
    std::unique_ptr<SimServer> server;
    int port = 0;
};

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The qzm-sim process; tests read its port, write log and pseudo-terminal path after starting
    // it.
    SimProcess sim;
    QString factoryFile; // the simulator's factory configuration as read by the tool

    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList simLink() const { return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim.port)}; }
    // Writes keep their backups here rather than beside the binary.
    QStringList backupDir() const { return {QStringLiteral("--backup-dir"), path(QStringLiteral("Kopie"))}; }

    // A configuration file: the factory one changed by `edit`.
    QString configFile(const QString &name, const std::function<void(TConfig &)> &edit)
    {
        // Always starts from factoryFile, so an edit never builds on another test's file; an empty
        // return means loading or saving failed.
        TConfig cfg{};
        TOutputStates states{};
        if (!LoadConfigFile(factoryFile, cfg, states))
            return {};
        edit(cfg);
        const QString file = path(name);
        return SaveConfigFile(file, cfg, states) ? file : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(QFileInfo(cliBinary()).isExecutable(), qPrintable(cliBinary()));
        QVERIFY(sim.start());
        // The factory configuration is read once, through the tool itself, from a fresh simulator,
        // which is stopped again so each test can start one with its own options.
        factoryFile = path(QStringLiteral("factory.qzm"));
        const CliRun r = runCli(simLink() + QStringList{"read-config", "-o", factoryFile});
        QCOMPARE(r.exitCode, 0);
        // A file of exactly ConfigFileSize bytes shows the read produced a whole configuration.
        QCOMPARE(QFileInfo(factoryFile).size(), qint64(ConfigFileSize));
        sim.stop();
    }
    // QtTest calls this after every test, a failed one included, so no simulator outlives the test
    // that started it.
    void cleanup() { sim.stop(); }

    void helpAndUsageErrors()
    {
        // --help must succeed with the command list on stdout and nothing on stderr.
        CliRun r = runCli({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("read-profile"));
        QVERIFY(r.err.isEmpty());

        // reset without --yes, with stdin already closed by runCli, must end with exit code 2
        // after printing its confirmation question, and nothing on stdout.
        r = runCli({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1"), QStringLiteral("reset")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.startsWith(QStringLiteral("Czy na pewno wykonać reset urządzenia?")));
    }

    // ------------------------------------------------ frozen simulator

    void readConfigGivesTheSimulatorsMemory()
    {
        FrozenSim fs;
        QVERIFY(fs.start());
        const QString file = path(QStringLiteral("memory.qzm"));
        const CliRun r = runCli(fs.link() + QStringList{"read-config", "-o", file});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());

        // Holding registers 1..27 and 101..172, little-endian, then zeros.
        QByteArray expected;
        for (int reg = 1; reg <= 27; ++reg)
            expected.append(char(fs.device->holding(reg) & 0xFF)).append(char(fs.device->holding(reg) >> 8));
        for (int reg = 101; reg <= 172; ++reg)
            expected.append(char(fs.device->holding(reg) & 0xFF)).append(char(fs.device->holding(reg) >> 8));
        // 27 registers give 54 bytes and 72 registers give 144, so 198 bytes of device data,
        // padded with zeros up to ConfigFileSize.
        expected.append(QByteArray(ConfigFileSize - expected.size(), '\0'));
        QCOMPARE(readAll(file), expected);

        // --merge keeps the flags and the factory block of an older file;
        // the device's registers replace the rest.
        TConfig old{};
        // Distinct values in the old file make any byte wrongly taken from it, or wrongly dropped,
        // show up in the two comparisons below.
        old.Control.Tg = 123;
        old.Special.SN = 7654321;
        TOutputStates flags{};
        // Output states are set for outputs 1 and 12, so the kept flag bytes are not all zero.
        flags[0] = {true, true};
        flags[11] = {true, false};
        const QString oldFile = path(QStringLiteral("old.qzm"));
        QVERIFY(SaveConfigFile(oldFile, old, flags));
        const QString merged = path(QStringLiteral("merged.qzm"));
        QCOMPARE(runCli(fs.link() + QStringList{"read-config", "--merge", oldFile, "-o", merged}).exitCode, 0);
        const QByteArray bytes = readAll(merged);
        // The first 198 bytes, the register image, must come from the device; everything from byte
        // 198 on must come unchanged from the old file.
        QCOMPARE(bytes.left(198), expected.left(198));
        QCOMPARE(bytes.mid(198), readAll(oldFile).mid(198));
    }

    void onlineJsonMatchesTheSimulator()
    {
        FrozenSim fs;
        QVERIFY(fs.start());
        // One cycle is read, so the output is a single JSON line whose cycle counter is 1.
        const CliRun r = runCli(fs.link() + QStringList{"online", "--format", "json"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.out.count('\n'), 1);
        QJsonParseError error;
        const QJsonObject doc = QJsonDocument::fromJson(r.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.value(QStringLiteral("cycle")).toInt(), 1);

        // Read after the tool has finished; it matches what the tool saw only because FrozenSim's
        // clocks are constant.
        const TOnline o = fs.online();
        // A few cells straight from the registers and the window's scales.
        const auto number = [&doc](const char *table, const char *row, const char *column) {
            QJsonObject t = doc.value(QLatin1String(table)).toObject();
            if (row)
                t = t.value(QLatin1String(row)).toObject();
            return t.value(QLatin1String(column));
        };
        // Each expected value is formatted with the window's precision and parsed back, so
        // rounding agrees: a raw UL1 of 23012 gives "230.12", i.e. 230.12 V.
        QCOMPARE(number("power", "total", "P_kW").toDouble(), QString::asprintf("%.3f", o.Power.P * 0.001).toDouble());
        QCOMPARE(number("voltages", "L1", "U_V").toDouble(),
                 QString::asprintf("%.2f", o.Voltage.UL1 * 0.01).toDouble());
        QCOMPARE(number("voltages", "total", "asymmetry_pct").toDouble(),
                 QString::asprintf("%.2f", o.Asymmetry * 0.01).toDouble());
        QCOMPARE(number("other", nullptr, "frequency_Hz").toDouble(),
                 QString::asprintf("%.3f", o.Frequency * 0.001).toDouble());
        QCOMPARE(number("counters", nullptr, "EP_plus_kWh").toDouble(),
                 QString::asprintf("%.1f", o.Energy.EPP * 0.1).toDouble());
        // Row keys count outputs from 1, so row "12" is OutputOperationData[11].
        QCOMPARE(number("operation", "12", "on_count").toInt(), int(o.OutputOperationData[11].OnCount));
        // Current harmonics are HarmonicCount values per phase: the L3 run starts at
        // 2·HarmonicCount, and row "5" is its entry at index 4, so rows count harmonics from 1.
        QCOMPARE(number("harmonics", "5", "IL3_A").toDouble(),
                 QString::asprintf("%.2f", o.CurrentHarmonic[2 * HarmonicCount + 4] * 0.01).toDouble());
        // Guards against every comparison passing on zeros: L1 must be above 200 V (20000 × 0.01).
        QVERIFY(o.Voltage.UL1 > 20000);

        // Every key holds the window's cell, and nothing else is there.
        int cells = 0;
        for (int t = 0; t < OnlineTableCount; ++t) {
            const auto table = TOnlineTable(t);
            const QJsonObject jt = doc.value(OnlineTableKey(table)).toObject();
            const QStringList rows = OnlineRowKeys(table);
            const QStringList columns = OnlineColumnKeys(table);
            // When the table definition has more columns than there are JSON keys, the extra
            // leading column holds the row names, so cell indices are shifted by one.
            const bool nameColumn = OnlineTableDef(table).columns.size() > columns.size();
            // A table whose first row key is empty has one unnamed row and is stored as a flat
            // object of columns; any other table holds one object per row key.
            QCOMPARE(jt.size(), rows.first().isEmpty() ? int(columns.size()) : int(rows.size()));
            for (int rr = 0; rr < rows.size(); ++rr) {
                const QJsonObject jr = rows[rr].isEmpty() ? jt : jt.value(rows[rr]).toObject();
                for (int c = 0; c < columns.size(); ++c) {
                    const QString text = OnlineCellText(o, table, rr, c + (nameColumn ? 1 : 0)).trimmed();
                    // A "-" cell has no value, and its key must then be absent from the JSON.
                    if (text == QLatin1String("-")) {
                        QVERIFY(!jr.contains(columns[c]));
                        continue;
                    }
                    const QJsonValue v = jr.value(columns[c]);
                    // Text cells must match exactly, while numeric cells are compared as numbers,
                    // so "230.10" and 230.1 agree.
                    if (v.isString())
                        QCOMPARE(v.toString(), text);
                    else
                        QCOMPARE(v.toDouble(), text.toDouble());
                    ++cells;
                }
            }
        }
        // More than 200 compared cells proves the loop actually walked the tables rather than
        // matching empty definitions against an empty document.
        QVERIFY(cells > 200);
    }

    void clockAndInfoReadTheDevice()
    {
        FrozenSim fs;
        QVERIFY(fs.start());
        // With FrozenSim the device clock is the fixed wall time, so the output can be compared in
        // full, summer-time line included.
        CliRun r = runCli(fs.link() + QStringList{"clock"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("2024-07-01 12:34:56\nsummer-time on\n"));

        r = runCli(fs.link() + QStringList{"info"});
        QCOMPARE(r.exitCode, 0);
        // The last synchronisation is built from input registers 402 to 406, year to minute, and
        // rendered with LastSyncText rather than written out, so the expected line follows that
        // function.
        TLastSyncDateTime sync{};
        sync.Year = fs.device->input(402);
        sync.Month = fs.device->input(403);
        sync.Day = fs.device->input(404);
        sync.Hour = fs.device->input(405);
        sync.Minute = fs.device->input(406);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("Nr: 021-1234567\nFw.: 1.3.0\nData produkcji: 2021-10-06\n") +
                                               LastSyncText(sync) + QLatin1Char('\n'));
    }

    // ------------------------------------------------ qzm-sim

    void writeConfigSendsTheWindowsChain()
    {
        QVERIFY(sim.start());
        // Twelve different modes, including 0 and 11 and 12, so every output block length the tool
        // sends occurs at least once.
        const quint16 modes[12] = {0, 11, 12, 1, 2, 3, 7, 8, 9, 10, 13, 16};
        const QString file = configFile(QStringLiteral("changed.qzm"), [&modes](TConfig &c) {
            c.Control.Tg = -450; // capacitive
            c.Control.Hysteresis = 150;
            c.Control.RatedVoltage = 230;
            c.Display.BacklightTime = 30;
            for (int i = 0; i < 12; ++i)
                c.Outputs[i].Mode = modes[i];
        });
        QVERIFY(!file.isEmpty());
        const CliRun r = runCli(simLink() + backupDir() + QStringList{"write-config", file});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);

        TConfig c{};
        // Reloaded so the expected words carry the factory values of fields the edit left alone,
        // such as language and current multiplier.
        QVERIFY(LoadConfigFile(file, c));
        // tg chosen: unlock and tg, then from register 4; display; the
        // twelve outputs, each as long as its mode needs; the link last.
        QStringList expected = {
            QStringLiteral("16 1 ") + unlock() + QLatin1Char(' ') + words({-450}),
            QStringLiteral("16 4 ") + words({150, c.Control.CurrentMultiplier, 230}),
            QStringLiteral("16 24 ") + words({c.Language, c.Display.Mode, c.Display.Param, 30}),
        };
        for (int i = 0; i < 12; ++i) {
            const TOutputCfg o = c.Outputs[i];
            const QList<int> all = {o.Mode, o.Param1, o.Param2, o.Param3, o.Param4, o.Param5};
            // Words sent per output: mode 0 sends the mode alone, modes 11 and 12 send five words
            // and every other mode all six; e.g. output 2 (mode 11) gives "16 107" followed by
            // five values.
            const int n = modes[i] == 0 ? 1 : (modes[i] == 11 || modes[i] == 12) ? 5 : 6;
            QStringList values;
            for (int k = 0; k < n; ++k)
                values << QString::number(quint16(all[k]));
            // An output's block starts at 101 + 6·i whatever its length, so output 12 starts at
            // register 167.
            expected << QStringLiteral("16 %1 ").arg(101 + 6 * i) + values.join(QLatin1Char(' '));
        }
        expected << QStringLiteral("16 14 ") +
                        words({c.Connection.ModbusAddr, c.Connection.RS485Speed, c.Connection.RS485Frame, c.Mode});
        // The whole log must equal the chain, so an extra, missing or reordered request fails the
        // test.
        QCOMPARE(sim.writes(), expected);

        // Reading back gives what was written.
        const QString back = path(QStringLiteral("back.qzm"));
        // Read back through the tool to show the device actually holds the written values, signed
        // tg included.
        QCOMPARE(runCli(simLink() + QStringList{"read-config", "-o", back}).exitCode, 0);
        TConfig b{};
        QVERIFY(LoadConfigFile(back, b));
        QCOMPARE(b.Control.Tg, qint16(-450));
        QCOMPARE(b.Control.Hysteresis, qint16(150));
        for (int i = 0; i < 12; ++i)
            QCOMPARE(b.Outputs[i].Mode, modes[i]);
    }

    // A value the device would refuse, in any block, sends nothing; so does
    // a file that is no configuration.
    void badConfigurationWritesNothing_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Each row gives the case to build (0 to 5 corrupt one field, 10 is a missing file, 11 a
        // wrong-size file), the expected exit code and the exact stderr message.
        const QString bad = ConfigCheckText::OutOfRange;
        QTest::newRow("tg out of range") << 0 << 3
                                         << bad.arg("Docelowy współczynik mocy (tg)", "1.500 (indukcyjny)",
                                                    "od -1.000 do 1.000");
        QTest::newRow("language 2") << 1 << 3 << bad.arg("Język", "2 (spoza listy)", "Polski, English");
        QTest::newRow("current multiplier 0")
            << 2 << 3 << bad.arg("Mnożnik przekładni prądowej", "0.0", "od 1.0 do 1000.0");
        QTest::newRow("stage power of output 1")
            << 3 << 3
            << bad.arg("Wyjście 1: Moc zainstalowanego kondensatora (-)/dławika (+) [kvar]", "3200.1",
                       "od -3200.0 do 3200.0");
        QTest::newRow("a delay of output 9") << 4 << 3
                                             << bad.arg("Wyjście 9: Czas wyłączania stopnia [s]", "1000",
                                                        "od 0 do 999");
        QTest::newRow("speed outside the list")
            << 5 << 3 << bad.arg("RS485: Prędkość [b/s]", "9 (spoza listy)", "1200, 4800, 9600, 19200, 56000, 115200");
        // File errors end with exit code 2 and out-of-range values with 3.
        QTest::newRow("no file") << 10 << 2 << ConfigFileText::CannotOpen;
        QTest::newRow("not a configuration") << 11 << 2 << ConfigFileText::WrongSize.arg(100);
    }
    void badConfigurationWritesNothing()
    {
        QFETCH(int, field);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QVERIFY(sim.start());
        // Cases 10 and 11 fall through the switch, so the file is still saved unchanged and is
        // then replaced or overwritten below.
        QString file = configFile(QStringLiteral("bad.qzm"), [field](TConfig &c) {
            switch (field) {
            case 0:
                c.Control.Tg = 1500;
                break;
            case 1:
                c.Language = 2;
                break;
            case 2:
                c.Control.CurrentMultiplier = 0;
                break;
            case 3:
                // Mode 7 is set together with Param5 = 32001, which the message shows as 3200.1
                // against the range up to 3200.0.
                c.Outputs[0].Mode = 7;
                c.Outputs[0].Param5 = 32001;
                break;
            case 4:
                c.Outputs[8].Param3 = 1000;
                break;
            case 5:
                c.Connection.RS485Speed = 9;
                break;
            }
        });
        if (field == 10)
            file = path(QStringLiteral("missing.qzm"));
        if (field == 11) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(100, '\1'));
        }
        // File errors are wrapped in the load-failed line, which names the file by its native
        // path.
        if (exitCode == 2)
            message = ConfigFileText::LoadFailedBecause.arg(QDir::toNativeSeparators(file), message);
        // A dry run refuses alike.
        for (const QStringList &options : {QStringList{}, QStringList{"--dry-run"}}) {
            const CliRun r = runCli(simLink() + QStringList{"write-config", file} + options);
            QCOMPARE(r.exitCode, exitCode);
            QCOMPARE(r.err, message + QLatin1Char('\n'));
            QVERIFY(r.out.isEmpty());
        }
        // No request reached the simulator in either run.
        QVERIFY(sim.writes().isEmpty());
    }

    // A backup written back leaves the device as it was, for every firmware:
    // modes 4..6 stay, the hysteresis of firmware 1.0.0 needs no option, and
    // the file just read differs in nothing.
    void backupRestoresExactly_data()
    {
        QTest::addColumn<QString>("fw");
        QTest::addColumn<int>("hysteresis");
        // Firmware 1.0.0 gets a hysteresis of -50, the others 350, and each row starts qzm-sim
        // with its own firmware.
        for (const char *fw : {"1.0.0", "1.1.0", "1.2.0", "1.3.0"})
            QTest::newRow(fw) << QString::fromLatin1(fw) << (qstrcmp(fw, "1.0.0") == 0 ? -50 : 350);
    }
    void backupRestoresExactly()
    {
        QFETCH(QString, fw);
        QFETCH(int, hysteresis);
        QVERIFY(sim.start({QStringLiteral("--fw"), fw}));
        // The device as another program may leave it.
        const QString setup = configFile(QStringLiteral("setup.qzm"), [hysteresis](TConfig &c) {
            c.Control.Hysteresis = qint16(hysteresis);
            c.Outputs[0].Mode = 4;
            c.Outputs[1].Mode = 5;
            // Output 3 gets mode 6 with all five parameters set, and output 4 a negative fifth
            // parameter, so signed words must survive the round trip as well.
            c.Outputs[2] = {6, 1, 2, 3, 4, 40};
            c.Outputs[3].Param5 = -32000;
        });
        // --no-backup keeps this setup write from leaving a backup file.
        QCOMPARE(runCli(simLink() + QStringList{"write-config", "--no-backup", setup}).exitCode, 0);

        const QString read = path(QStringLiteral("read-%1.qzm").arg(fw));
        QCOMPARE(runCli(simLink() + QStringList{"read-config", "-o", read}).exitCode, 0);
        const QString none = ConfigDiffText::NoChanges + QLatin1Char('\n');
        // The device and the file just read must agree field by field before any restore.
        CliRun r = runCli(simLink() + QStringList{"diff", read});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(QString::fromUtf8(r.out), none);

        // The number of log entries so far; only the entries after it belong to the restore.
        const qsizetype before = sim.writes().size();
        r = runCli(simLink() + QStringList{"write-config", "--no-backup", read});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        // Even with nothing changed the tool still writes; its output only begins with the
        // no-changes line.
        QVERIFY(QString::fromUtf8(r.out).startsWith(none));

        // Every register goes back as it was read.
        TConfig cfg{};
        QVERIFY(LoadConfigFile(read, cfg));
        QCOMPARE(cfg.Control.Hysteresis, qint16(hysteresis));
        QCOMPARE(cfg.Outputs[1].Mode, quint16(5));
        // The expected chain carries the unlock word in its first block, so it is set in the
        // loaded copy before the words are built.
        cfg.UnlockWrite = TServiceConf::UnlockValue();
        QStringList expected;
        // ConfigWriteBlocks(cfg, true) and BlockWords give the blocks and words the restore must
        // send, each as one "16 start words" entry.
        for (const TRegisterBlock &b : ConfigWriteBlocks(cfg, true)) {
            QStringList values;
            for (quint16 v : BlockWords(cfg, b))
                values << QString::number(v);
            expected << QStringLiteral("16 %1 ").arg(b.start) + values.join(QLatin1Char(' '));
        }
        QCOMPARE(sim.writes().mid(before), expected);

        const QString again = path(QStringLiteral("again-%1.qzm").arg(fw));
        QCOMPARE(runCli(simLink() + QStringList{"read-config", "-o", again}).exitCode, 0);
        // Clock words are blanked on both sides because qzm-sim's clock runs between the two
        // reads.
        QCOMPARE(withoutClock(readAll(again)), withoutClock(readAll(read)));
    }

    // Every command that takes a .qzm refuses one that is not, says why and
    // touches neither the device nor its output file.
    void foreignFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray("") << "empty.qzm" << ConfigFileText::WrongSize.arg(0);
        QTest::newRow("truncated") << QByteArray(150, '\0') << "cut.qzm" << ConfigFileText::WrongSize.arg(150);
        // 238 bytes of 'x' are reported for their flags, not their size, so that length passes the
        // size check.
        QTest::newRow("text") << QByteArray(238, 'x') << "text.qzm" << ConfigFileText::BadFlags;
        QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, '\0') << "big.qzm"
                               << ConfigFileText::WrongSize.arg(10 * 1024 * 1024);
        // A profile's first line, date and CRLF, must be recognised and reported as a profile
        // file.
        QTest::newRow("a profile") << QByteArray("2024-07-01 12:00\r\n") << "month.pro" << ConfigFileText::ProfileFile;
    }
    void foreignFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QVERIFY(sim.start());
        const QString file = path(name);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();
        const QString message =
            ConfigFileText::LoadFailedBecause.arg(QDir::toNativeSeparators(file), reason) + QLatin1Char('\n');
        const QString merged = path(QStringLiteral("refused-merge.qzm"));
        const QString report = path(QStringLiteral("refused-report.pdf"));
        // report needs no device and so gets no link; the three other commands run against the
        // simulator.
        const QList<QStringList> commands = {
            simLink() + QStringList{"write-config", file},
            simLink() + QStringList{"diff", file},
            simLink() + QStringList{"read-config", "--merge", file, "-o", merged},
            QStringList{"report", file, "-o", report},
        };
        for (const QStringList &args : commands) {
            const CliRun r = runCli(args);
            // The failing command line is printed with the failure, so the row and the command are
            // both identifiable.
            QVERIFY2(r.exitCode == 2, qPrintable(args.join(' ')));
            QCOMPARE(r.err, message);
            QVERIFY(r.out.isEmpty());
        }
        // Neither output file was created and the simulator logged no request.
        QVERIFY(!QFileInfo::exists(merged));
        QVERIFY(!QFileInfo::exists(report));
        QVERIFY(sim.writes().isEmpty());
    }

    // Before the first write the device's configuration is saved and the
    // changes are listed; the backup is the memory before the write.
    void writeConfigBacksUpAndListsTheChanges_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("writes");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("out"); // "*" stands for a backup's date
        QTest::addColumn<QString>("err");
        // The factory tg of 0.300 inductive becomes -200, listed as 0.200 capacitive, and the
        // rated voltage goes from 400 to 230.
        const QString changes = QStringLiteral("Docelowy współczynik mocy (tg): 0.300 (indukcyjny) → 0.200 "
                                               "(pojemnościowy)\nNapięcie znam. baterii [V]: 400 → 230\n");
        // KOPIE and PLAIN are placeholders that the test slot replaces with real paths.
        const QStringList kopie = {QStringLiteral("--backup-dir"), QStringLiteral("KOPIE")};
        QTest::newRow("backup, list, write")
            << QStringList{} << kopie << 0 << 16 << true
            << changes + QStringLiteral("Zapisano konfigurację do urządzenia; kopia: KOPIE/021-1234567/*.qzm\n")
            << QString();
        QTest::newRow("dry run") << QStringList{} << kopie + QStringList{"--dry-run"} << 0 << 0 << false << changes
                                 << QString();
        QTest::newRow("no backup") << QStringList{} << kopie + QStringList{"--no-backup"} << 0 << 16 << false
                                   << changes + QStringLiteral("Zapisano konfigurację do urządzenia.\n") << QString();
        QTest::newRow("backup folder cannot be made")
            << QStringList{} << QStringList{"--backup-dir", "PLAIN"} << 1 << 0 << false << QString()
            << QStringLiteral("Nie można zapisać kopii konfiguracji urządzenia (PLAIN/021-1234567/*.qzm): nie można "
                              "utworzyć folderu\nZapis do urządzenia nie został rozpoczęty.\n");
        // A refused first block: nothing was written, the backup was taken
        // and the way back is printed. The one request the device got came
        // after the backup.
        QTest::newRow("first block refused")
            << QStringList{"--fault", "exception:4:4"} << kopie << 1 << 1 << true << changes
            << QStringLiteral("Błąd zapisu (kod: 30)!\nDo urządzenia nic nie zapisano.\nKopia konfiguracji sprzed "
                              "zapisu: KOPIE/021-1234567/*.qzm\nAby przywrócić konfigurację sprzed zapisu: qzm-cli "
                              "--tcp 127.0.0.1:* --address 1 write-config KOPIE/021-1234567/*.qzm\n");
    }
    void writeConfigBacksUpAndListsTheChanges()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(int, writes);
        QFETCH(bool, backup);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QVERIFY(sim.start(simArgs));
        // A fresh folder per row, so a backup left by one row is never counted in another.
        QTemporaryDir folder;
        const QString kopie = folder.filePath(QStringLiteral("Kopie"));
        // A plain file where the backup folder should be: not even root can
        // make a folder inside it.
        const QString plain = folder.filePath(QStringLiteral("plain"));
        QFile plainFile(plain);
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        plainFile.close();
        const QString file = configFile(QStringLiteral("tg-voltage.qzm"), [](TConfig &c) {
            c.Control.Tg = -200;
            c.Control.RatedVoltage = 230;
        });
        // Placeholders in the expected texts become native paths, as the tool prints them.
        for (QString *text : {&out, &err}) {
            text->replace(QStringLiteral("KOPIE"), QDir::toNativeSeparators(kopie));
            text->replace(QStringLiteral("PLAIN"), QDir::toNativeSeparators(plain));
        }
        // The anchors replace only arguments that are exactly KOPIE or PLAIN, leaving every other
        // option as it is.
        options.replaceInStrings(QRegularExpression(QStringLiteral("^KOPIE$")), kopie);
        options.replaceInStrings(QRegularExpression(QStringLiteral("^PLAIN$")), plain);

        const CliRun r = runCli(simLink() + QStringList{"write-config", file} + options);
        QCOMPARE(r.exitCode, exitCode);
        // The expected stdout may contain "*" for the backup's date, hence matches rather than an
        // exact comparison.
        QVERIFY2(matches(QString::fromUtf8(r.out), out), r.out.constData());
        QVERIFY2(matches(r.err, err), qPrintable(r.err));
        QCOMPARE(sim.writes().size(), writes);

        QStringList saved;
        // Subdirectories are searched because the backup lies in a folder named after the serial
        // number.
        for (QDirIterator it(kopie, {QStringLiteral("*.qzm")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            saved << it.next();
        QCOMPARE(saved.size(), backup ? 1 : 0);
        // Without a backup the folder itself must not exist: the tool creates it only when it
        // saves one.
        QVERIFY(backup || !QFileInfo::exists(kopie));
        if (backup)
            QCOMPARE(withoutClock(readAll(saved.first())), withoutClock(readAll(factoryFile)));
    }

    void diffListsTheChangesAndWritesNothing_data()
    {
        QTest::addColumn<int>("ratedVoltage");
        QTest::addColumn<QString>("out");
        // The factory rated voltage is 400, so writing 400 changes nothing and diff says so.
        QTest::newRow("one field changed") << 230 << "Napięcie znam. baterii [V]: 400 → 230\n";
        QTest::newRow("nothing changed") << 400 << "Konfiguracja w urządzeniu jest taka sama jak zapisywana.\n";
    }
    void diffListsTheChangesAndWritesNothing()
    {
        QFETCH(int, ratedVoltage);
        QFETCH(QString, out);
        QVERIFY(sim.start());
        const QString file = configFile(QStringLiteral("voltage.qzm"),
                                        [ratedVoltage](TConfig &c) { c.Control.RatedVoltage = quint16(ratedVoltage); });
        const CliRun r = runCli(simLink() + QStringList{"diff", file});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), out);
        QVERIFY(sim.writes().isEmpty());
    }

    void onlineCsvHasOneLinePerCycle_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("cycles");
        QTest::newRow("ten cycles on one link") << QStringList{"--count", "10"} << 10;
        QTest::newRow("three cycles with an interval") << QStringList{"--count", "3", "--interval", "30"} << 3;
    }
    void onlineCsvHasOneLinePerCycle()
    {
        QFETCH(QStringList, options);
        QFETCH(int, cycles);
        QVERIFY(sim.start());
        const CliRun r = runCli(simLink() + QStringList{"online", "--format", "csv"} + options);
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One header line plus one line per cycle; empty lines are dropped by the split.
        QCOMPARE(lines.size(), 1 + cycles);
        QCOMPARE(lines[0] + QLatin1Char('\n'), OnlineCsvHeader());
        const QStringList header = lines[0].split(QLatin1Char(','));
        // u1 > 0 also shows the column is not the first one, which holds the cycle number.
        const int u1 = int(header.indexOf(QStringLiteral("voltages.L1.U_V")));
        QVERIFY(u1 > 0);
        for (int i = 1; i <= cycles; ++i) {
            const QStringList fields = lines[i].split(QLatin1Char(','));
            QCOMPARE(fields.size(), header.size());
            // The first field counts cycles from 1.
            QCOMPARE(fields[0].toInt(), i);
            // qzm-sim's readings are live, so only a plausible window of 200 to 260 V is checked.
            QVERIFY(qAbs(fields[u1].toDouble() - 230) < 30);
        }
        QVERIFY(sim.writes().isEmpty());
    }

    void clockSetKeepsOrSetsSummerTime()
    {
        QVERIFY(sim.start());
        CliRun r = runCli(simLink() + QStringList{"clock", "--set", "2024-07-01 12:34:56", "--summer-time", "off"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("2024-07-01 12:34:56\nsummer-time off\n"));
        // Without --summer-time the device's own setting stays.
        r = runCli(simLink() + QStringList{"clock", "--set", "2025-01-02 03:04:05"});
        QCOMPARE(r.exitCode, 0);
        // Each set is an unlock, then one block from register 7: year, month, day, hour, minute,
        // second and the summer-time word; the second set keeps 0 because the device already had
        // summer time off.
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlock(), "16 7 2024 7 1 12 34 56 0",
                                            QStringLiteral("06 1 ") + unlock(), "16 7 2025 1 2 3 4 5 0"}));
        r = runCli(simLink() + QStringList{"clock"});
        QCOMPARE(r.exitCode, 0);
        // qzm-sim's clock keeps running, so only the text up to the tens of minutes is checked.
        QVERIFY(r.out.startsWith("2025-01-02 03:0"));
        QVERIFY(r.out.endsWith("\nsummer-time off\n"));
    }

    void readProfileSavesAsTheWindow_data()
    {
        QTest::addColumn<QStringList>("ring");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<int>("entries");
        // The first row must return all 300 entries of the ring; the second asks for ten cycles
        // and gets ten entries.
        QTest::newRow("1.2.0 whole wrapped ring")
            << QStringList{"--fw", "1.2.0", "--ring", "300", "--last", "120"} << 0 << 300;
        QTest::newRow("1.3.0 ten cycles back")
            << QStringList{"--fw", "1.3.0", "--ring", "300", "--last", "5"} << 10 << 10;
    }
    void readProfileSavesAsTheWindow()
    {
        QFETCH(QStringList, ring);
        QFETCH(int, cycles);
        QFETCH(int, entries);
        QVERIFY(sim.start(ring));
        const QString cliFile = path(QStringLiteral("cli.pro"));
        QStringList args = simLink() + QStringList{"read-profile", "-o", cliFile};
        // cycles 0 means the whole ring, otherwise --cycles limits the download.
        if (cycles)
            args << QStringLiteral("--cycles") << QString::number(cycles);
        const CliRun r = runCli(args);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QStringLiteral("Odczytano %1 wpisów profilowych.\n").arg(entries));

        // The window: the sequencer's download of the same ring, saved.
        SimSession window;
        window.useTcpPort(sim.port);
        // The same download run by TSequencer in this process, full or cycles back to match the
        // CLI run.
        QVERIFY(window.run([&] { return window.seq.readProfile(cycles ? pkCyclesBack : pkFull, cycles); }));
        QVERIFY(window.host.errors.isEmpty());
        const TSequencer &seq = window.seq;
        QCOMPARE(seq.Profile.size(), entries);
        // As the window's save button writes it, with the device's serial number.
        const QString windowFile = path(QStringLiteral("window.pro"));
        // Saved with the sequencer's own last timestamp and serial, so the two files can be equal
        // byte for byte.
        QVERIFY(SaveProfileFile(windowFile, {seq.Profile, seq.LastProfileDT, true, seq.ProfileSerial}));
        // The CLI file must equal the window's file byte for byte.
        QCOMPARE(readAll(cliFile), readAll(windowFile));
    }

    void deviceCommandsRunTheirChains_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QStringList>("writes");
        const QString u = QStringLiteral("06 1 ") + unlock();
        QTest::newRow("autoconfig") << QStringList{"autoconfig", "--yes"} << QStringList{u, "06 18 1"};
        QTest::newRow("factory settings")
            << QStringList{"factory-settings", "--yes"} << QStringList{u, "06 22 " + confirm()};
        QTest::newRow("reset") << QStringList{"reset", "--yes"} << QStringList{u, "06 23 " + confirm()};
        // 2053 is 1 + 4 + 2048, bits 0, 2 and 11, matching outputs 1, 3 and 12 in --work-time.
        QTest::newRow("counters 1, 3, 12")
            << QStringList{"clear-counters", "--yes", "--work-time", "1,3,12"} << QStringList{u, "16 19 2053 0 0"};
        QTest::newRow("energy only") << QStringList{"clear-counters", "--yes", "--energy"}
                                     << QStringList{u, "16 19 0 0 " + confirm()};
        QTest::newRow("manual mode") << QStringList{"work-mode", "manual"} << QStringList{u, "06 17 1"};
        // Switching an output on from automatic mode first sets manual mode, then writes the coil.
        QTest::newRow("output from automatic mode")
            << QStringList{"output", "3", "on"} << QStringList{u, "06 17 1", "05 3 1"};
    }
    void deviceCommandsRunTheirChains()
    {
        QFETCH(QStringList, command);
        QFETCH(QStringList, writes);
        // Every row starts the simulator with --autoconfig-ms 20.
        QVERIFY(sim.start({QStringLiteral("--autoconfig-ms"), QStringLiteral("20")}));
        const CliRun r = runCli(simLink() + command);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        // The log must be exactly the command's chain, unlock first.
        QCOMPARE(sim.writes(), writes);
    }

    void faultsEndWithExitOneAndTheMessage_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("exception on read-config")
            << QStringList{"--fault", "exception:2:1"} << QStringList{"read-config", "-o", "OUT"}
            << "Nieprawidłowy numer rejestru kod: (21)!\n";
        QTest::newRow("crc on info") << QStringList{"--fault", "crc:all"} << QStringList{"info"}
                                     << "Nieprawidłowa suma kontrolna (kod: 7)!\n";
        QTest::newRow("unit id on clock") << QStringList{"--fault", "unit:all"} << QStringList{"clock"}
                                          << "Nieprawidłowy identyfikator urządzenia (kod: 9)!\n";
        // A device that does not answer: which one, where, and what to check.
        const QString silent = QStringLiteral(
            "Brak danych (kod: 4)!\nPrzyczyna: urządzenie o adresie 1 nie odpowiedziało przez 127.0.0.1:*. Sprawdź "
            "adres MODBUS urządzenia, adres IP i port konwertera, prędkość i ramkę linii RS-485 ustawione w "
            "konwerterze i w urządzeniu, przewody A/B i terminator linii.\n");
        QTest::newRow("silent device, online")
            << QStringList{"--fault", "drop:all"} << QStringList{"--timeout", "100", "online"} << silent;
        // The window shows nothing when a command is refused; a script must
        // still learn that nothing was done.
        QTest::newRow("factory settings refused")
            << QStringList{"--fault", "exception:4:2"} << QStringList{"factory-settings", "--yes"}
            << "Błąd zapisu (kod: 30)!\n";
    }
    void faultsEndWithExitOneAndTheMessage()
    {
        QFETCH(QStringList, fault);
        QFETCH(QStringList, command);
        QFETCH(QString, message);
        QVERIFY(sim.start(fault));
        // The output path is removed first, so its absence after the run shows the failed command
        // created nothing.
        const QString out = path(QStringLiteral("fault.out"));
        QFile::remove(out);
        // The OUT placeholder becomes the real path, only where it is a whole argument.
        command.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), out);
        const CliRun r = runCli(simLink() + command);
        QCOMPARE(r.exitCode, 1);
        // matches is used because the silent-device text contains "*" for the port.
        QVERIFY2(matches(r.err, message), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }

    // A write refused part-way prints what the device has, the backup by
    // its full name and the command that writes it back; that command does.
    void writeStoppedPartwayPrintsTheWayBack()
    {
        // Identification, two reads, three blocks written: output 1 refused.
        QVERIFY(sim.start({QStringLiteral("--fault"), QStringLiteral("exception:3:7")}));
        // The folder name contains a space, so the printed restore command must quote the backup
        // path.
        const QString backups = path(QStringLiteral("Kopie zapisu"));
        QDir(backups).removeRecursively();
        const QString file = configFile(QStringLiteral("stopped.qzm"), [](TConfig &c) { c.Control.RatedVoltage = 231; });
        CliRun r = runCli(simLink() + QStringList{"write-config", file, "--backup-dir", backups});
        QCOMPARE(r.exitCode, 1);
        const QStringList backup =
            QDir(backups + QStringLiteral("/021-1234567")).entryList({QStringLiteral("*.qzm")}, QDir::Files);
        QCOMPARE(backup.size(), 1);
        const QString backupPath = QDir(backups + QStringLiteral("/021-1234567")).absoluteFilePath(backup.first());
        // The printed command quotes the absolute backup path in single quotes.
        const QString quoted = u'\'' + backupPath + u'\'';
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        // Five lines: the message, its cause, what was and was not saved, the backup and the
        // restore command.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("Nieprawidłowy adres początkowy lub końcowy (kod: 22)!"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("Przyczyna: urządzenie odrzuciło jedną z wartości rejestrów 101–106")),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("Zapisano: regulacja, wyświetlacz. Nie zapisano: wyjścia 1–12, parametry RS485."));
        QCOMPARE(lines[3], QStringLiteral("Kopia konfiguracji sprzed zapisu: ") + backupPath);
        QCOMPARE(lines[4], QStringLiteral("Aby przywrócić konfigurację sprzed zapisu: qzm-cli --tcp 127.0.0.1:%1 "
                                          "--address 1 write-config %2")
                               .arg(sim.port)
                               .arg(quoted));
        // Log entry 1 is the regulation block from register 4 ending in the new 231, so before the
        // refusal the device already held a value the backup does not.
        QCOMPARE(sim.writes().value(1).section(u' ', 0, 1), QStringLiteral("16 4"));
        QVERIFY(sim.writes().value(1).endsWith(QStringLiteral(" 231")));

        // The printed command, run by a shell.
        QProcess shell;
        // The text after ": qzm-cli " is run by sh with the real binary, quoted, put in front, and
        // backupDir appended so the restore's own backup lands in the test folder.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), ShellQuotedForTest(cliBinary()) + u' ' +
                                               lines[4].section(QStringLiteral(": qzm-cli "), 1) + u' ' +
                                               backupDir().join(u' ')});
        QVERIFY(shell.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&shell] { return shell.state() == QProcess::NotRunning; }, 120000));
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        const QString back = path(QStringLiteral("restored.qzm"));
        QCOMPARE(runCli(simLink() + QStringList{"read-config", "-o", back}).exitCode, 0);
        TConfig device{}, saved{};
        QVERIFY(LoadConfigFile(back, device));
        QVERIFY(LoadConfigFile(backupPath, saved));
        QCOMPARE(device.Control.RatedVoltage, saved.Control.RatedVoltage);
        // 400 is the factory value, so the restore undid the 231 V written before the refusal.
        QCOMPARE(device.Control.RatedVoltage, quint16(400));
    }

    // A link that cannot be made prints the message, then its cause.
    void linkFailuresPrintTheirCause()
    {
        // Listening on port 0 obtains a free port, and closing it at once leaves that port with no
        // listener, so the tool's connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        CliRun r = runCli({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("info")});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QStringLiteral("Błąd systemowy (kod: 15)!\nPrzyczyna: urządzenie pod adresem 127.0.0.1:%1 "
                                       "odrzuciło połączenie (na tym porcie nic nie nasłuchuje).\n")
                            .arg(port));
        // A serial device path that does not exist must give the closed-port message with the path
        // as its cause.
        r = runCli({QStringLiteral("--rs485"), QStringLiteral("/dev/qzm-no-such-port"), QStringLiteral("info")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("Port zamknięty (kod: 1)!\nPrzyczyna: port COM ")) &&
                     r.err.contains(QStringLiteral("(/dev/qzm-no-such-port) nie istnieje")),
                 qPrintable(r.err));
    }

    // A glitch byte before every reply does not change what is printed.
    void strayBytesBeforeRepliesAreSkipped()
    {
        // With noise:1 every reply from qzm-sim gets a stray byte ahead of it, and the output must
        // still be correct.
        QVERIFY(sim.start({QStringLiteral("--fault"), QStringLiteral("noise:1")}));
        const CliRun r = runCli(simLink() + QStringList{QStringLiteral("info")});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("Nr: 021-1234567\nFw.: 1.3.0\n"));
    }

    // A monthly pull: only the entries newer than the file's are read and
    // added to it; a file that is no profile is refused and left alone.
    void readProfileAppendsNewEntries()
    {
        const QStringList ring{"--ring", "200", "--start", "2026-01-01T00:00"};
        // The first simulator has 150 entries filled; the second, started without --filled, should
        // yield 50 newer entries for 200 in the file.
        QVERIFY(sim.start(ring + QStringList{"--filled", "150"}));
        const QString file = path(QStringLiteral("month.pro"));
        QFile::remove(file);
        CliRun r = runCli(simLink() + QStringList{"read-profile", "-o", file});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(sim.start(ring));
        r = runCli(simLink() + QStringList{"read-profile", "--append", file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Odczytano 50 nowych wpisów profilowych; plik %1 zawiera teraz 200 wpisów.")
                                    .arg(file)),
                 qPrintable(r.err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // 200 entry lines plus two further lines, each ended by a newline.
        QCOMPARE(f.readAll().count('\n'), 2 + 200);
        f.close();

        // A file that is not a profile must make --append exit with code 2 and the line-1 message.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("to nie jest profil\r\n");
        f.close();
        r = runCli(simLink() + QStringList{"read-profile", "--append", file});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, QStringLiteral("Nie można wczytać pliku z profilem!\r\nWiersz 1: zamiast daty najnowszego "
                                       "wpisu (RRRR-MM-DD GG:MM) jest „to nie jest profil”.\n"));
    }

    // A file of another device is left as it is unless --yes says to merge.
    void readProfileAppendChecksTheDevice()
    {
        const QStringList ring{"--ring", "200", "--start", "2026-01-01T00:00"};
        QVERIFY(sim.start(ring + QStringList{"--filled", "150"}));
        const QString file = path(QStringLiteral("other.pro"));
        QFile::remove(file);
        CliRun r = runCli(simLink() + QStringList{"read-profile", "-o", file});
        QCOMPARE(r.exitCode, 0);
        QByteArray bytes = readAll(file);
        QVERIFY(bytes.contains(";Nr: 021-1234567\r\n"));
        // Only the serial line of the header changes, so the file looks like another device's
        // profile.
        bytes.replace(";Nr: 021-1234567\r\n", ";Nr: 021-7654321\r\n");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();

        QVERIFY(sim.start(ring));
        r = runCli(simLink() + QStringList{"read-profile", "--append", file});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QStringLiteral("Plik %1 zawiera profil urządzenia Nr: 021-7654321, a podłączone jest "
                                       "urządzenie Nr: 021-1234567.\nPlik %1 nie został zmieniony. Cały profil do "
                                       "nowego pliku: read-profile -o NOWY.pro; dopisanie mimo to: --yes\n")
                            .arg(file));
        // Without --yes the file stays byte for byte as it was.
        QCOMPARE(readAll(file), bytes);
        r = runCli(simLink() + QStringList{"read-profile", "--append", file, "--yes"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const auto merged = ReadProfileFile(file);
        QVERIFY(merged);
        // With --yes the file holds 200 entries and takes the connected device's serial number.
        QCOMPARE(merged->entries.size(), 200);
        QCOMPARE(merged->serial, QStringLiteral("021-1234567"));
    }

    // A download cut short never passes for the profile: what it read goes
    // into a partial file beside the one asked for, and --resume continues
    // from there to a file equal to that of an uninterrupted download.
    void readProfileCutShortIsResumed()
    {
        const QStringList ring{"--ring", "100", "--start", "2026-01-01T00:00"};
        // drop:30-40 makes the device go silent for those requests, so the download stops there.
        QVERIFY(sim.start(ring + QStringList{"--fault", "drop:30-40"}));
        const QString out = path(QStringLiteral("cut.pro"));
        // The partial file is named after the requested one with "_czesciowy" added before ".pro".
        const QString partial = path(QStringLiteral("cut_czesciowy.pro"));
        QFile::remove(out);
        QFile::remove(partial);
        CliRun r = runCli(simLink() + QStringList{"--timeout", "100", "read-profile", "-o", out});
        QCOMPARE(r.exitCode, 1);
        // 1 identification, 2 clock, 3 pointers: 26 entries before request 30.
        // The message, its cause line, then where the entries read went.
        QVERIFY2(matches(r.err, QStringLiteral("Brak danych (kod: 4)!\nPrzyczyna: *\nOdczyt przerwany: odczytano 26 z 100 "
                                               "wpisów. Odczytane wpisy zapisano w pliku częściowym %1; dokończenie "
                                               "odczytu: read-profile --resume %1\n")
                                    .arg(partial)),
                 qPrintable(r.err));
        // An interrupted download never creates the requested file itself.
        QVERIFY(!QFile::exists(out));
        const auto kept = ReadProfileFile(partial);
        QVERIFY(kept);
        QCOMPARE(kept->entries.size(), 26);

        // A simulator without faults and with the same ring gives the reference file; --resume
        // then runs against that simulator.
        QVERIFY(sim.start(ring));
        const QString whole = path(QStringLiteral("whole.pro"));
        r = runCli(simLink() + QStringList{"read-profile", "-o", whole});
        QCOMPARE(r.exitCode, 0);
        r = runCli(simLink() + QStringList{"read-profile", "--resume", partial});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // --resume finishes into the originally requested name, not into the partial file.
        QVERIFY2(r.err.startsWith(QStringLiteral("Dokończono odczyt profilu: plik %1 zawiera 100 wpisów").arg(out)),
                 qPrintable(r.err));
        QCOMPARE(readAll(out), readAll(whole));
        // A completed resume deletes the partial file.
        QVERIFY(!QFile::exists(partial));
    }

    // Ctrl+C or a kill while the download waits for a silent device stops
    // it as "Przerwij" does: the entries read are kept in the partial file,
    // and the program still ends by that signal.
    void readProfileInterruptedBySignalKeepsWhatWasRead_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void readProfileInterruptedBySignalKeepsWhatWasRead()
    {
        QFETCH(int, sig);
        // The simulator's own log tells when request 30 went unanswered.
        QProcess silent;
        EndWithTest(silent);
        // qzm-sim is started directly, not through SimProcess, so its verbose stderr can be
        // watched; every request from 30 on is dropped.
        silent.start(SimProcess::binary(), {"--port", "0", "--verbose", "--ring", "100", "--start", "2026-01-01T00:00",
                                            "--fault", "drop:30-1000000"});
        QVERIFY(silent.waitForStarted(10000));
        // The first stdout line announces the port after its last colon.
        QVERIFY(QTest::qWaitFor([&silent] { return silent.canReadLine(); }, 10000));
        const QString listen = QString::fromUtf8(silent.readLine()).trimmed();
        const QString port = listen.section(u':', -1);
        QVERIFY2(listen.startsWith(QStringLiteral("LISTEN ")), qPrintable(listen));

        const QString out = path(QStringLiteral("signal.pro"));
        const QString partial = path(QStringLiteral("signal_czesciowy.pro"));
        QFile::remove(partial);
        QProcess cli;
        EndWithTest(cli);
        // A 20 s time-out keeps the tool waiting on request 30 when the signal arrives.
        cli.start(cliBinary(), {"--tcp", "127.0.0.1:" + port, "--timeout", "20000", "read-profile", "-o", out});
        QVERIFY(cli.waitForStarted(10000));
        QByteArray simLog;
        QVERIFY(QTest::qWaitFor(
            [&] {
                simLog += silent.readAllStandardError();
                // stderr is collected across polls, since the log line can arrive split over
                // reads.
                return simLog.contains("request 30: dropped");
            },
            60000));
        ::kill(pid_t(cli.processId()), sig);
        QVERIFY(cli.waitForFinished(30000));
        silent.terminate();
        silent.waitForFinished(10000);

        const QString err = QString::fromUtf8(cli.readAllStandardError());
        // The tool must end by the signal itself; QProcess reports a crash exit, and the test
        // expects the exit code to equal the signal number.
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        QCOMPARE(cli.exitCode(), sig);
        // The requested file is never created; the entries read are only in the partial file.
        QVERIFY(!QFile::exists(out));
        QVERIFY2(err.contains(QStringLiteral("Odczyt przerwany: odczytano 26 z 100 wpisów. Odczytane wpisy zapisano w "
                                             "pliku częściowym %1")
                                  .arg(partial)),
                 qPrintable(err));
        const auto kept = ReadProfileFile(partial);
        QVERIFY(kept);
        QCOMPARE(kept->entries.size(), 26);
    }

    // The first reply comes 5 s late: later than a 100 ms time-out and its
    // three re-sends, sooner than the 3 s of a missing service.ini.
    void timeoutOptionReplacesServiceIni_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("--timeout 100") << QStringList{"--timeout", "100"} << 1;
        QTest::newRow("service.ini default") << QStringList{} << 0;
    }
    void timeoutOptionReplacesServiceIni()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        // delay:5000:1 holds back the first reply by 5 s.
        QVERIFY(sim.start({QStringLiteral("--fault"), QStringLiteral("delay:5000:1")}));
        const CliRun r = runCli(simLink() + options + QStringList{"clock"});
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode)
            QVERIFY2(r.err.startsWith(QStringLiteral("Brak danych (kod: 4)!\nPrzyczyna: urządzenie o adresie 1 nie "
                                                     "odpowiedziało")),
                     qPrintable(r.err));
    }

    void serialLinkOverPseudoTerminal()
    {
        // The second argument makes SimProcess serve over a pseudo-terminal, whose path the tool
        // then uses as its serial port.
        QVERIFY(sim.start({}, true));
        CliRun r = runCli({QStringLiteral("--usb"), sim.ptyPath, QStringLiteral("info")});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("Nr: 021-1234567\nFw.: 1.3.0\n"));

        // The same pseudo-terminal over --rs485 with an explicit speed and frame, used for a full
        // write of the factory file.
        r = runCli(QStringList{QStringLiteral("--rs485"), sim.ptyPath, QStringLiteral("--speed"),
                               QStringLiteral("9600"), QStringLiteral("--frame"), QStringLiteral("8E1"),
                               QStringLiteral("write-config"), factoryFile} +
                   backupDir());
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        // 16 requests, as for every full write in this file.
        QCOMPARE(sim.writes().size(), 16);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, enough for processes, sockets and
// the event loop the in-process simulator needs.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
