// The profile download through the whole sequencer against qzm-sim: the
// entries received are exactly the simulator's ring, sorted.

#include <QtTest>

#include "app/sequencer.h"
#include "app/sequencertexts.h"
#include "profile/profilefile.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "support/simprocess.h"
#include "support/testhost.h"

namespace {

// Entries of the simulator's --dump-profile file, oldest first, as the tool
// stores them (39-register records get the multiplier 10).
QList<TProfile> dumpedEntries(const QString &path, int profileSize)
{
    QList<TProfile> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QList<quint16> regs;
        for (int i = 1; i < parts.size(); ++i)
            regs << quint16(parts[i].toUInt());
        TProfile e = ProfileFromRegs(regs.constData(), int(regs.size()));
        if (profileSize != ProfileRegsWithMultiplier)
            e.Multiplier = ProfileDefaultMultiplier;
        entries << e;
    }
    return entries;
}

bool sameEntries(const QList<TProfile> &a, const QList<TProfile> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(TProfile)) != 0)
            return false;
    return true;
}

} // namespace

class TestProfileDownload : public QObject
{
    Q_OBJECT

    SimProcess sim;
    TModbusDevice *device = nullptr;
    TestHost *host = nullptr;
    TSequencer *seq = nullptr;
    int ended = 0;

    bool startSim(const QStringList &args)
    {
        if (!sim.start(args))
            return false;
        host->settings.interface = itEthernet;
        host->settings.ethIP = QStringLiteral("127.0.0.1");
        host->settings.ethPort = sim.port;
        return true;
    }
    bool download(TProfileKind kind, int cycles)
    {
        const int before = ended;
        if (!seq->readProfile(kind, cycles))
            return false;
        QDeadlineTimer deadline(60000);
        while (ended <= before && !deadline.hasExpired())
            QTest::qWait(5);
        return ended > before && seq->isIdle();
    }

private slots:
    void init()
    {
        device = new TModbusDevice;
        host = new TestHost;
        seq = new TSequencer(device, host);
        ended = 0;
        connect(seq, &TSequencer::operationEnded, this, [this] { ++ended; });
    }
    void cleanup()
    {
        delete seq;
        delete host;
        delete device;
        sim.stop();
    }

    void downloadGivesTheSimulatorsEntries_data()
    {
        QTest::addColumn<QString>("fw");
        QTest::addColumn<QStringList>("ring");
        QTest::addColumn<int>("cycles"); // 0: the whole profile
        QTest::addColumn<int>("expected");
        QTest::newRow("1.2.0 full, wrapped ring") << "1.2.0" << QStringList{"--ring", "300", "--last", "120"} << 0
                                                  << 300;
        QTest::newRow("1.3.0 full, ring not wrapped")
            << "1.3.0" << QStringList{"--ring", "300", "--filled", "80", "--last", "79"} << 0 << 80;
        QTest::newRow("1.3.0 ten cycles back") << "1.3.0" << QStringList{"--ring", "300", "--last", "5"} << 10 << 10;
        QTest::newRow("cycles back beyond the ring") << "1.2.0" << QStringList{"--ring", "50"} << 38544 << 50;
    }
    void downloadGivesTheSimulatorsEntries()
    {
        QFETCH(QString, fw);
        QFETCH(QStringList, ring);
        QFETCH(int, cycles);
        QFETCH(int, expected);
        const QString dump = sim.dir.filePath(QStringLiteral("ring.txt"));
        QVERIFY(startSim(QStringList{"--fw", fw, "--dump-profile", dump} + ring));
        QVERIFY(download(cycles ? pkCyclesBack : pkFull, cycles));
        QVERIFY2(host->errors.isEmpty(), qPrintable(host->errors.join(';')));
        QCOMPARE(seq->FProfileSize, fw == QLatin1String("1.3.0") ? 40 : 39);

        QList<TProfile> all = dumpedEntries(dump, seq->FProfileSize);
        QVERIFY(all.size() >= expected);
        const QList<TProfile> want = all.mid(all.size() - expected);
        QCOMPARE(seq->Profile.size(), want.size());
        QVERIFY(sameEntries(seq->Profile, want));
        QCOMPARE(host->infos, QStringList{QStringLiteral("Odczytano %1 wpisów profilowych.").arg(expected)});
        QCOMPARE(host->profilesShown, 1);
        QCOMPARE(seq->LastProfileDT, ProfileDTToDateTime(want.last().DateTime));
    }

    void errorMidDownloadShowsErrorThenCount()
    {
        // The 30th request (identification, pointers, then 28 entries) gets no answer.
        QVERIFY(startSim({"--fw", "1.3.0", "--ring", "100", "--fault", "drop:30-40"}));
        // A short reply time-out so the four attempts end quickly.
        QTemporaryDir options;
        QFile ini(options.filePath(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[SERVICE]\r\nModbusTimeout=500\r\n");
        ini.close();
        TServiceConf::SetFolder(options.path());
        QVERIFY(download(pkFull, 0));
        TServiceConf::SetFolder(QString());
        QCOMPARE(host->errors.size(), 1);
        // The message, then the line that names the silent device.
        QCOMPARE(host->errors.first().section(u'\n', 0, 0), QStringLiteral("Brak danych (kod: 4)!"));
        QCOMPARE(host->infos, QStringList{QStringLiteral("Odczytano 27 wpisów profilowych.")});
        QCOMPARE(seq->Profile.size(), 27);
        QCOMPARE(device->MaxRepeat(), quint16(3));
    }

    void failedDownloadLeavesNothingOfTheOneBefore_data()
    {
        QTest::addColumn<int>("failing");
        // The first download: 1 identification, 2 pointers, 3..22 the 20 slots.
        QTest::newRow("identification") << 23;
        QTest::newRow("ring pointers") << 24;
    }
    void failedDownloadLeavesNothingOfTheOneBefore()
    {
        QFETCH(int, failing);
        QVERIFY(startSim({"--ring", "20", "--fault", QStringLiteral("exception:4:%1").arg(failing)}));
        QVERIFY(download(pkFull, 0));
        QVERIFY(host->errors.isEmpty());
        QCOMPARE(seq->Profile.size(), 20);
        QCOMPARE(host->infos, QStringList{QStringLiteral("Odczytano 20 wpisów profilowych.")});
        const QDateTime first = seq->LastProfileDT;
        QVERIFY(first.isValid());

        QVERIFY(download(pkFull, 0));
        // Only the error: no count, no table, nothing of the first download.
        QCOMPARE(host->errors.size(), 1);
        QCOMPARE(host->infos.size(), 1);
        QCOMPARE(host->profilesShown, 1);
        QVERIFY(seq->Profile.isEmpty());
        QCOMPARE(seq->FStepper.readCount(), 0);
        // No download reached the newest slot: its time stays as it was.
        QCOMPARE(seq->LastProfileDT, first);
    }

    void cancelKeepsWhatWasRead()
    {
        QVERIFY(startSim({"--ring", "500"}));
        host->onProgress = [this] {
            if (seq->FStepper.readCount() >= 10)
                seq->breakReading();
        };
        QVERIFY(download(pkFull, 0));
        QVERIFY(host->errors.isEmpty());
        QVERIFY(seq->Profile.size() >= 10 && seq->Profile.size() < 500);
        QCOMPARE(host->infos.size(), 1);
    }

    // Only the entries newer than the file's newest are read, merged into the
    // file; the result equals a full download of the same ring.
    void appendReadsOnlyWhatIsNew_data()
    {
        QTest::addColumn<int>("filledThen");
        QTest::addColumn<int>("filledNow");
        QTest::addColumn<int>("startShift"); // periods the ring's oldest entry moved on
        QTest::addColumn<int>("expectedReads");
        QTest::addColumn<bool>("gap");
        // The ring holds 100 slots; reads stop at the first entry already in the file.
        QTest::newRow("nothing new") << 50 << 50 << 0 << 1 << false;
        QTest::newRow("one new entry") << 50 << 51 << 0 << 2 << false;
        QTest::newRow("many new entries") << 50 << 90 << 0 << 41 << false;
        // The ring wrapped past the file's newest: all of it is read.
        QTest::newRow("file's newest overwritten") << 50 << 100 << 60 << 100 << true;
    }
    void appendReadsOnlyWhatIsNew()
    {
        QFETCH(int, filledThen);
        QFETCH(int, filledNow);
        QFETCH(int, startShift);
        QFETCH(int, expectedReads);
        QFETCH(bool, gap);
        const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
        const auto ring = [&](int filled, int shift) {
            return QStringList{"--ring",  "100",
                               "--filled", QString::number(filled),
                               "--start", start.addSecs(qint64(shift) * 15 * 60).toString("yyyy-MM-ddTHH:mm")};
        };
        const QString file = sim.dir.filePath(QStringLiteral("month.pro"));
        QVERIFY(startSim(ring(filledThen, 0)));
        QVERIFY(download(pkFull, 0));
        QVERIFY(SaveProfile(file, seq->Profile, seq->LastProfileDT));
        const QList<TProfile> then = seq->Profile;

        sim.stop();
        QVERIFY(startSim(ring(filledNow, startShift)));
        QVERIFY(download(pkFull, 0));
        const QList<TProfile> full = seq->Profile;

        host->infos.clear();
        QStringList asked;
        host->onAppend = [&](const QString &f, const QString &newest, const QString &serial) {
            asked << f << newest << serial;
        };
        const int before = ended;
        QVERIFY(seq->appendProfile(file));
        QDeadlineTimer deadline(60000);
        while (ended <= before && !deadline.hasExpired())
            QTest::qWait(5);
        QVERIFY2(host->errors.isEmpty(), qPrintable(host->errors.join(';')));
        QCOMPARE(asked, (QStringList{file, ProfileDTToDateTime(then.last().DateTime).toString("yyyy-MM-dd HH:mm"),
                                     QStringLiteral("021-1234567")}));
        QCOMPARE(seq->FStepper.readCount(), expectedReads);

        QList<TProfile> onDisk;
        QDateTime last;
        bool withMultiplier = false;
        QVERIFY(LoadProfile(file, onDisk, last, withMultiplier));
        const QList<TProfile> want = gap ? MergeProfile(then, full) : full;
        QVERIFY(sameEntries(onDisk, want));
        QVERIFY(sameEntries(seq->Profile, want));
        QCOMPARE(last, ProfileDTToDateTime(want.last().DateTime));
        const int added = gap ? int(full.size()) : int(full.size() - then.size());
        QCOMPARE(host->infos.size(), 1);
        QVERIFY2(host->infos.first().endsWith(SeqText::ProfileAppended.arg(added).arg(file).arg(want.size())),
                 qPrintable(host->infos.first()));
        QCOMPARE(host->infos.first().startsWith(QStringLiteral("Urządzenie nie przechowuje już")), gap);
    }

    // A cancelled download, a declined confirmation or a file that is no
    // profile leave the file as it was, and the user is told.
    void appendLeavesTheFileUnchanged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("confirmation declined") << "decline";
        QTest::newRow("not a profile") << "garbage";
    }
    void appendLeavesTheFileUnchanged()
    {
        QFETCH(QString, how);
        QVERIFY(startSim({"--ring", "500", "--filled", "10", "--start", "2026-01-01T00:00"}));
        const QString file = sim.dir.filePath(QStringLiteral("month.pro"));
        if (how == QLatin1String("garbage")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("to nie jest profil\r\n");
        } else {
            QVERIFY(download(pkCyclesBack, 3));
            QVERIFY(SaveProfile(file, seq->Profile, seq->LastProfileDT));
            sim.stop();
            // 490 entries newer than the file's.
            QVERIFY(startSim({"--ring", "500", "--start", "2026-01-01T00:00"}));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        host->infos.clear();
        if (how == QLatin1String("decline"))
            host->answer = false;
        host->onProgress = [this, how] {
            if (how == QLatin1String("cancel") && seq->FStepper.readCount() >= 10)
                seq->breakReading();
        };

        const int before = ended;
        const bool started = seq->appendProfile(file);
        if (how == QLatin1String("garbage")) {
            QVERIFY(!started);
            QCOMPARE(host->errors, QStringList{QStringLiteral("Nie można wczytać pliku z profilem!")});
            return;
        }
        QVERIFY(started);
        QDeadlineTimer deadline(60000);
        while (ended <= before && !deadline.hasExpired())
            QTest::qWait(5);
        QVERIFY(host->errors.isEmpty());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        if (how == QLatin1String("cancel"))
            QVERIFY2(host->infos.value(0).endsWith(SeqText::ProfileFileUnchanged.arg(file)),
                     qPrintable(host->infos.join('|')));
        else
            QVERIFY(host->infos.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProfileDownload)
#include "tst_profiledownload.moc"
