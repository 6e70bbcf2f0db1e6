// The profile download through the whole sequencer against qzm-sim: the
// entries received are exactly the simulator's ring, sorted; what a download
// that ends early read is kept and can be continued; stale answers never
// shift the profile; a file of new entries is checked against the device.

#include <QtTest>

#include "app/sequencertexts.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"
#include "support/simsession.h"
#include "support/tcpproxy.h"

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
        // Blank lines and # lines in the dump carry no entry.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QList<quint16> regs;
        // The first token of each line is skipped; the registers start at the second token and are
        // cast to 16 bits.
        for (int i = 1; i < parts.size(); ++i)
            regs << quint16(parts[i].toUInt());
        TProfile e = ProfileFromRegs(regs.constData(), int(regs.size()));
        // profileSize is the sequencer's FProfileSize (40 on 1.3.0, 39 on 1.2.0 in the tests
        // below), so the dumped entries get the multiplier the download gave them.
        if (profileSize != ProfileRegsWithMultiplier)
            e.Multiplier = ProfileDefaultMultiplier;
        entries << e;
    }
    return entries;
}

bool sameEntries(const QList<TProfile> &a, const QList<TProfile> &b)
{
    // Entries are compared in order, as the raw bytes of TProfile, so any field that differs,
    // DateTime or Multiplier included, fails the comparison.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(TProfile)) != 0)
            return false;
    return true;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // Returns the whole file, or an empty array if it cannot be opened; used to show that a file
    // was left byte for byte as it was.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A ring of 15-minute entries from a fixed start, so that two simulators
// started with it hold the same entries; `more` entries were written since.
QStringList fixedRing(int size, int filled, int more = 0)
{
    // filled and more go into one --filled count, so fixedRing(300, 250, 3) asks for 253 entries
    // in a 300-slot ring from the same start.
    return {"--ring", QString::number(size), "--filled", QString::number(filled + more), "--start",
            "2026-01-01T00:00"};
}

// The serial the tests expect in ProfileSerial, in saved files and in the append question.
const QString Serial = QStringLiteral("021-1234567");

} // namespace

class TestProfileDownload : public QObject
{
    Q_OBJECT

private slots:
    // cycles 0 selects pkFull; expected is how many of the dump's newest entries must come back: a
    // wrapped 300-slot ring gives 300, a ring filled to 80 gives 80, and 10 cycles back gives 10.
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
        // A cycle count far beyond a 50-slot ring is capped at the ring's 50 entries.
        QTest::newRow("cycles back beyond the ring") << "1.2.0" << QStringList{"--ring", "50"} << 38544 << 50;
    }
    void downloadGivesTheSimulatorsEntries()
    {
        QFETCH(QString, fw);
        QFETCH(QStringList, ring);
        QFETCH(int, cycles);
        QFETCH(int, expected);
        SimSession s;
        const QString dump = s.sim.dir.filePath(QStringLiteral("ring.txt"));
        // The simulator dumps its ring to a file, so the test compares against exactly what the
        // device holds.
        QVERIFY(s.start(QStringList{"--fw", fw, "--dump-profile", dump} + ring));
        // A non-zero cycle count reads that many entries back; zero reads the whole profile.
        QVERIFY(s.run([&] { return s.seq.readProfile(cycles ? pkCyclesBack : pkFull, cycles); }));
        QVERIFY2(s.host.errors.isEmpty(), qPrintable(s.host.errors.join(';')));
        // 1.3.0 gives 40-register records and 1.2.0 gives 39; the same size goes to dumpedEntries
        // so that the multipliers agree.
        QCOMPARE(s.seq.FProfileSize, fw == QLatin1String("1.3.0") ? 40 : 39);

        QList<TProfile> all = dumpedEntries(dump, s.seq.FProfileSize);
        QVERIFY(all.size() >= expected);
        // The wanted entries are the tail of the dump, oldest first: for 10 cycles back on 300
        // entries, indices 290 to 299.
        const QList<TProfile> want = all.mid(all.size() - expected);
        QVERIFY(sameEntries(s.seq.Profile, want));
        // One count line, one table shown and no partial offer mark a finished download.
        QCOMPARE(s.host.infos, QStringList{QStringLiteral("Odczytano %1 wpisów profilowych.").arg(expected)});
        QCOMPARE(s.host.profilesShown, 1);
        QVERIFY(s.host.partials.isEmpty());
        QCOMPARE(s.seq.profileEnd(), TSequencer::TProfileEnd::Complete);
        // LastProfileDT is the time of the newest entry read.
        QCOMPARE(s.seq.LastProfileDT, ProfileDTToDateTime(want.last().DateTime));
        QCOMPARE(s.seq.ProfileSerial, Serial);
    }

    // A download that ends early keeps what it read: the status says it was
    // interrupted, and the entries are offered as a partial profile.
    void earlyEndKeepsWhatWasRead_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        // drop makes the simulator leave requests 30 to 40 unanswered, reset has the proxy break
        // the connection at request 30, and cancel stops from the progress callback; error is the
        // expected first line of the message, empty for a cancel, which reports no error.
        QTest::newRow("no answer") << "drop" << "Brak danych (kod: 4)!";
        QTest::newRow("cable pulled") << "reset" << "Utracono połączenie (kod: 16)!";
        QTest::newRow("Przerwij") << "cancel" << "";
    }
    void earlyEndKeepsWhatWasRead()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        // A ServiceTimeout of 300 is held for the whole test, so unanswered requests end without a
        // long wait.
        const ServiceTimeout timeout(300);
        SimSession s;
        TcpResetProxy proxy;
        // 1 identification, 2 clock, 3 pointers, then the slots: 26 entries
        // are read before request 30.
        QVERIFY(s.start(how == QLatin1String("drop") ? QStringList{"--ring", "100", "--fault", "drop:30-40"}
                                                     : QStringList{"--ring", "100"}));
        // In the reset case the session talks to the proxy, which forwards to the simulator's port
        // and breaks the connection at request 30.
        if (how == QLatin1String("reset")) {
            proxy.resetAtRequest = 30;
            QVERIFY(proxy.listen(quint16(s.sim.port)));
            s.useTcpPort(proxy.port());
        }
        if (how == QLatin1String("cancel"))
            s.host.onProgress = [&] {
                if (s.seq.FStepper.readCount() >= 26)
                    s.seq.breakReading();
            };
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        const int read = int(s.seq.Profile.size());
        if (how == QLatin1String("cancel")) {
            QVERIFY(s.host.errors.isEmpty());
            QVERIFY(read >= 26 && read < 100);
        } else {
            QCOMPARE(s.host.errors.size(), 1);
            // Only the first line of the error is compared; the lines after it are not checked.
            QCOMPARE(s.host.errors.first().section(QLatin1Char('\n'), 0, 0).trimmed(), error);
            QCOMPARE(read, 26);
        }
        // Every way of ending early counts as Interrupted, whether a timeout, a lost connection or
        // the user stopping.
        QCOMPARE(s.seq.profileEnd(), TSequencer::TProfileEnd::Interrupted);
        // Not the line of a finished read, and no table unasked.
        QVERIFY(s.host.infos.isEmpty());
        QCOMPARE(s.host.profilesShown, 0);
        // An interrupted read reports through done and partials rather than infos, with the count
        // actually kept and the ring's 100 as the total.
        QCOMPARE(s.host.done, QStringList{QStringLiteral("Przerwano odczyt: odczytano %1 wpisów profilowych.").arg(read)});
        QCOMPARE(s.host.partials, QStringList{QStringLiteral("Odczyt przerwany: odczytano %1 z 100 wpisów.").arg(read)});
        // The newest entries of the ring, each once, one period apart.
        for (int i = 1; i < read; ++i)
            QCOMPARE(ProfileDTToDateTime(s.seq.Profile[i - 1].DateTime).secsTo(ProfileDTToDateTime(s.seq.Profile[i].DateTime)),
                     qint64(15 * 60));
        // Even a partial download moves LastProfileDT to its newest entry.
        QCOMPARE(s.seq.LastProfileDT, ProfileDTToDateTime(s.seq.Profile.last().DateTime));
    }

    void failureBeforeTheFirstEntryLeavesNothing_data()
    {
        QTest::addColumn<int>("failing");
        // The first download: 1 identification, 2 clock, 3 pointers, 4..23 the 20 slots.
        QTest::newRow("identification") << 24;
        QTest::newRow("clock") << 25;
        QTest::newRow("ring pointers") << 26;
    }
    void failureBeforeTheFirstEntryLeavesNothing()
    {
        QFETCH(int, failing);
        SimSession s;
        // The fault fires only at request failing, so the first download ends with all 20 entries.
        QVERIFY(s.start({"--ring", "20", "--fault", QStringLiteral("exception:4:%1").arg(failing)}));
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        QVERIFY(s.host.errors.isEmpty());
        QCOMPARE(s.seq.Profile.size(), 20);
        const QDateTime first = s.seq.LastProfileDT;
        QVERIFY(first.isValid());

        // The second download hits the fault before any slot is read.
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        // Only the error: no count, no table, nothing of the first download.
        QCOMPARE(s.host.errors.size(), 1);
        // The single info and the single table are still those of the first download: the second
        // adds neither.
        QCOMPARE(s.host.infos.size(), 1);
        QCOMPARE(s.host.profilesShown, 1);
        QVERIFY(s.host.partials.isEmpty());
        QVERIFY(s.seq.Profile.isEmpty());
        // The failed download empties the profile and resets the read count.
        QCOMPARE(s.seq.FStepper.readCount(), 0);
        // No download reached the newest slot: its time stays as it was.
        QCOMPARE(s.seq.LastProfileDT, first);
    }

    // A stale answer (the reply before, as a late straggler gives it) is
    // never taken: the profile comes out whole, whether the download reads
    // the slot again or the engine holds the copy back and asks again.
    void staleAnswersNeverShiftTheProfile_data()
    {
        QTest::addColumn<QList<int>>("stale");
        QTest::addColumn<bool>("broken");
        // Request 10 asks for the 7th entry.
        QTest::newRow("once") << QList<int>{10} << false;
        QTest::newRow("on the re-read too") << QList<int>{10, 11} << false;
    }
    void staleAnswersNeverShiftTheProfile()
    {
        QFETCH(QList<int>, stale);
        QFETCH(bool, broken);
        const ServiceTimeout timeout(300);
        SimSession s;
        const QString dump = s.sim.dir.filePath(QStringLiteral("ring.txt"));
        QVERIFY(s.start({"--ring", "60", "--dump-profile", dump}));
        TcpResetProxy proxy;
        // The proxy sits between session and simulator and answers the listed request numbers with
        // the reply before.
        proxy.staleReplies = stale;
        QVERIFY(proxy.listen(quint16(s.sim.port)));
        s.useTcpPort(proxy.port());
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        // Size 40 keeps each record's own multiplier when the dump is read.
        const QList<TProfile> ring = dumpedEntries(dump, 40);
        if (!broken) {
            QVERIFY2(s.host.errors.isEmpty(), qPrintable(s.host.errors.join(';')));
            QVERIFY(sameEntries(s.seq.Profile, ring));
            // Three set-up requests and 60 slots make 63, and at least one more is needed to read
            // the stale slot again.
            QVERIFY(proxy.requests >= 3 + 60 + 1);
            return;
        }
        QCOMPARE(s.host.errors.size(), 1);
        const QString slot = QString::number(59 - 6);
        QVERIFY2(s.host.errors.first().startsWith(QStringLiteral("Wpis profilu z gniazda %1 (").arg(slot)),
                 qPrintable(s.host.errors.first()));
        QVERIFY(s.host.errors.first().contains(QStringLiteral("także po ponownym odczycie")));
        QVERIFY(sameEntries(s.seq.Profile, ring.mid(ring.size() - 6)));
        QCOMPARE(s.host.partials, QStringList{QStringLiteral("Odczyt przerwany: odczytano 6 z 60 wpisów.")});
    }

    // The newest entry later than the device's clock is no entry of this ring.
    void entryLaterThanTheClockEndsTheDownload()
    {
        const ServiceTimeout timeout(300);
        SimSession s;
        // A ring starting a day ahead puts every entry after the current time.
        const QString tomorrow = QDateTime::currentDateTime().addDays(1).toString("yyyy-MM-ddTHH:mm");
        QVERIFY(s.start({"--ring", "20", "--start", tomorrow}));
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        QCOMPARE(s.host.errors.size(), 1);
        QVERIFY2(s.host.errors.first().contains(QStringLiteral("późniejszą niż zegar urządzenia")),
                 qPrintable(s.host.errors.first()));
        // The download is rejected whole: no entries kept and no partial profile offered.
        QVERIFY(s.seq.Profile.isEmpty());
        QVERIFY(s.host.partials.isEmpty());
    }

    // An interrupted download continued from its partial file gives what a
    // whole download gives, also when the device wrote entries meanwhile;
    // the partial file goes once the whole profile is saved.
    void interruptedDownloadResumedEqualsAWholeOne_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("more");
        QTest::newRow("no answer") << "drop" << 0;
        // Only the cancel row has three entries written before the resume, so the reference
        // download then holds 253.
        QTest::newRow("Przerwij, three entries since") << "cancel" << 3;
        QTest::newRow("cable pulled") << "reset" << 0;
    }
    void interruptedDownloadResumedEqualsAWholeOne()
    {
        QFETCH(QString, how);
        QFETCH(int, more);
        const ServiceTimeout timeout(300);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("panel.pro"));
        // resumeProfile is given only the partial path, yet the result is read back from target,
        // so the two names are tied through PartialProfileFileName.
        const QString partial = PartialProfileFileName(target);
        {
            // The first simulator and proxy exist only in this block; the resume below talks to a
            // new simulator with the same fixed ring.
            SimSession s;
            TcpResetProxy proxy;
            QStringList args = fixedRing(300, 250);
            if (how == QLatin1String("drop"))
                args << "--fault" << "drop:120-200";
            QVERIFY(s.start(args));
            if (how == QLatin1String("reset")) {
                proxy.resetAtRequest = 120;
                QVERIFY(proxy.listen(quint16(s.sim.port)));
                s.useTcpPort(proxy.port());
            }
            if (how == QLatin1String("cancel"))
                s.host.onProgress = [&] {
                    if (s.seq.FStepper.readCount() >= 100)
                        s.seq.breakReading();
                };
            QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
            QCOMPARE(s.seq.profileEnd(), TSequencer::TProfileEnd::Interrupted);
            QVERIFY(s.seq.Profile.size() >= 100 && s.seq.Profile.size() < 250);
            // As the command line keeps them.
            QVERIFY(SaveProfileFile(partial, {s.seq.Profile, s.seq.LastProfileDT, true, s.seq.ProfileSerial}));
        }
        SimSession s;
        QVERIFY(s.start(fixedRing(300, 250, more)));
        // A whole download from the new simulator is the reference that the resume must match
        // entry for entry.
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        const QList<TProfile> whole = s.seq.Profile;
        QCOMPARE(whole.size(), 250 + more);

        // Cleared so that the one info counted afterwards is the resume's.
        s.host.infos.clear();
        QVERIFY(s.run([&] { return s.seq.resumeProfile(partial); }));
        QVERIFY2(s.host.errors.isEmpty(), qPrintable(s.host.errors.join(';')));
        QCOMPARE(s.seq.profileEnd(), TSequencer::TProfileEnd::Complete);
        QVERIFY(sameEntries(s.seq.Profile, whole));
        const auto saved = ReadProfileFile(target);
        QVERIFY(saved);
        QVERIFY(sameEntries(saved->entries, whole));
        QCOMPARE(saved->serial, Serial);
        QCOMPARE(saved->lastProfileDT, ProfileDTToDateTime(whole.last().DateTime));
        QVERIFY(!QFile::exists(partial));
        // The completion message names the target file and the full count.
        QCOMPARE(s.host.infos.size(), 1);
        QVERIFY2(s.host.infos.first().startsWith(QStringLiteral("Dokończono odczyt profilu: plik %1 zawiera %2 wpisów")
                                                     .arg(target)
                                                     .arg(whole.size())),
                 qPrintable(s.host.infos.first()));
        // Two tables: one for the reference download and one for the resume.
        QCOMPARE(s.host.profilesShown, 2);
    }

    // A resumed download that ends early again adds what it read to the
    // partial file, which then reaches further; the next resume completes.
    void resumeInterruptedAgainGrowsThePartialFile()
    {
        QTemporaryDir dir;
        // The partial file is named directly here; the completed profile is expected in panel.pro
        // in the same directory.
        const QString partial = dir.filePath(QStringLiteral("panel_czesciowy.pro"));
        SimSession s;
        QVERIFY(s.start(fixedRing(300, 300)));
        // The first run stops after 60 entries and the resume after 150, so the partial file must
        // grow between them while staying short of 300.
        s.host.onProgress = [&] {
            if (s.seq.FStepper.readCount() >= 60)
                s.seq.breakReading();
        };
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        QVERIFY(SaveProfileFile(partial, {s.seq.Profile, s.seq.LastProfileDT, true, s.seq.ProfileSerial}));
        const qsizetype first = s.seq.Profile.size();

        s.host.onProgress = [&] {
            if (s.seq.FStepper.readCount() >= 150)
                s.seq.breakReading();
        };
        s.host.infos.clear();
        QVERIFY(s.run([&] { return s.seq.resumeProfile(partial); }));
        const auto grown = ReadProfileFile(partial);
        QVERIFY(grown);
        QVERIFY(grown->entries.size() > first && grown->entries.size() < 300);
        QCOMPARE(s.host.infos.size(), 1);
        // The message ends with the partial file's path and its new count.
        QVERIFY2(s.host.infos.first().endsWith(
                     ProfileTexts::PartialUpdated.arg(partial).arg(grown->entries.size())),
                 qPrintable(s.host.infos.first()));

        // With the callback cleared nothing stops the third run, which completes all 300 entries
        // and saves them to the target.
        s.host.onProgress = {};
        QVERIFY(s.run([&] { return s.seq.resumeProfile(partial); }));
        QCOMPARE(s.seq.profileEnd(), TSequencer::TProfileEnd::Complete);
        QCOMPARE(s.seq.Profile.size(), 300);
        QCOMPARE(s.seq.profileTarget(), dir.filePath(QStringLiteral("panel.pro")));
        QCOMPARE(ReadProfileFile(s.seq.profileTarget())->entries.size(), 300);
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
        // Each ring starts shift periods of 15 minutes after the same start, so rings with equal
        // shift hold entries of equal times.
        const auto ring = [&](int filled, int shift) {
            return QStringList{"--ring",  "100",
                               "--filled", QString::number(filled),
                               "--start", start.addSecs(qint64(shift) * 15 * 60).toString("yyyy-MM-ddTHH:mm")};
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("month.pro"));
        SimSession s;
        QVERIFY(s.start(ring(filledThen, 0)));
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        // A file that names no device: its owner is asked.
        QVERIFY(SaveProfile(file, s.seq.Profile, s.seq.LastProfileDT));
        const QList<TProfile> then = s.seq.Profile;

        // The first simulator is stopped and a second started with the later ring, as if the same
        // device had written more entries.
        s.sim.stop();
        QVERIFY(s.start(ring(filledNow, startShift)));
        // A full download of the new ring is the reference that the append must reproduce.
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        const QList<TProfile> full = s.seq.Profile;

        s.host.infos.clear();
        QStringList asked;
        // Records what the append asks the host: the file, its newest time as yyyy-MM-dd HH:mm,
        // and the device serial.
        s.host.onAppend = [&](const QString &f, const QString &newest, const QString &serial) {
            asked << f << newest << serial;
        };
        QVERIFY(s.run([&] { return s.seq.appendProfile(file); }));
        QVERIFY2(s.host.errors.isEmpty(), qPrintable(s.host.errors.join(';')));
        QVERIFY(s.host.mismatches.isEmpty());
        QCOMPARE(asked, (QStringList{file, ProfileDTToDateTime(then.last().DateTime).toString("yyyy-MM-dd HH:mm"),
                                     Serial}));
        QCOMPARE(s.seq.FStepper.readCount(), expectedReads);

        const auto onDisk = ReadProfileFile(file);
        QVERIFY(onDisk);
        // Without a gap the full download already holds every entry of the file; with a gap the
        // file's older entries are kept only by merging.
        const QList<TProfile> want = gap ? MergeProfile(then, full) : full;
        QVERIFY(sameEntries(onDisk->entries, want));
        QVERIFY(sameEntries(s.seq.Profile, want));
        QCOMPARE(onDisk->lastProfileDT, ProfileDTToDateTime(want.last().DateTime));
        // The file now names its device: the next pull asks nothing.
        QCOMPARE(onDisk->serial, Serial);
        // For example 90 minus 50 gives 40 added, nothing new gives 0, and with a gap all 100 read
        // are new.
        const int added = gap ? int(full.size()) : int(full.size() - then.size());
        QCOMPARE(s.host.infos.size(), 1);
        QVERIFY2(s.host.infos.first().endsWith(SeqText::ProfileAppended.arg(added).arg(file).arg(want.size())),
                 qPrintable(s.host.infos.first()));
        // Only the gap case opens with the notice that the device no longer stores the file's
        // newest entry.
        QCOMPARE(s.host.infos.first().startsWith(QStringLiteral("Urządzenie nie przechowuje już")), gap);

        asked.clear();
        // A second append reads just the newest slot and asks nothing, since the file now carries
        // a serial.
        QVERIFY(s.run([&] { return s.seq.appendProfile(file); }));
        QVERIFY(asked.isEmpty());
        QCOMPARE(s.seq.FStepper.readCount(), 1);
    }

    // Where the device and the file disagree — another device's file, a
    // device whose newest entry is older than the file's, an entry of the
    // same time that differs — the pull says so and, as the operator
    // chooses, leaves the file, reads the whole profile for a new file, or
    // merges anyway.
    void appendWhenDeviceAndFileDisagree_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("said");
        // Choices travel through the test data as int and are cast back to TProfileFileChoice.
        const auto stop = int(TProfileFileChoice::Stop);
        const auto full = int(TProfileFileChoice::FullReadIntoNewFile);
        const auto merge = int(TProfileFileChoice::MergeAnyway);
        const QString serial = QStringLiteral("zawiera profil urządzenia Nr: 021-7654321, a podłączone jest urządzenie "
                                              "Nr: 021-1234567.");
        const QString older = QStringLiteral("jest starszy niż najnowszy wpis pliku");
        const QString differs = QStringLiteral("nie zgadza się z wpisem pliku");
        QTest::newRow("another device's, left as it was") << "serial" << stop << serial;
        QTest::newRow("another device's, whole profile read") << "serial" << full << serial;
        QTest::newRow("another device's, merged anyway") << "serial" << merge << serial;
        QTest::newRow("device behind the file, left") << "future" << stop << older;
        QTest::newRow("device behind the file, whole profile read") << "future" << full << older;
        QTest::newRow("entry differs, left") << "differs" << stop << differs;
        QTest::newRow("entry differs, whole profile read") << "differs" << full << differs;
        QTest::newRow("entry differs, merged anyway") << "differs" << merge << differs;
    }
    void appendWhenDeviceAndFileDisagree()
    {
        QFETCH(QString, file);
        QFETCH(int, choice);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("month.pro"));
        SimSession s;
        // 60 entries in a 100-slot ring: the file below takes the older 50, leaving the device 10
        // beyond them.
        QVERIFY(s.start(fixedRing(100, 60)));
        QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));
        const QList<TProfile> full = s.seq.Profile;
        // The file: the older 50 entries, or what another story made of them.
        QList<TProfile> entries = full.mid(0, 50);
        QString serial = Serial;
        if (file == QLatin1String("serial"))
            serial = QStringLiteral("021-7654321");
        // A copy of the newest entry dated a year ahead makes the file reach past anything the
        // device holds.
        if (file == QLatin1String("future")) {
            TProfile ahead = entries.last();
            ahead.DateTime = DateTimeToProfileDT(QDateTime::currentDateTime().addYears(1));
            entries.append(ahead);
        }
        if (file == QLatin1String("differs"))
            entries.last().Temperature = qint16(entries.last().Temperature + 1);
        QVERIFY(SaveProfileFile(path, {entries, ProfileDTToDateTime(entries.last().DateTime), true, serial}));
        const QByteArray before = fileBytes(path);

        s.host.infos.clear();
        // The host answers the mismatch question with the row's choice.
        s.host.mismatchChoice = TProfileFileChoice(choice);
        QVERIFY(s.run([&] { return s.seq.appendProfile(path); }));
        QVERIFY2(s.host.errors.isEmpty(), qPrintable(s.host.errors.join(';')));
        QCOMPARE(s.host.mismatches.size(), 1);
        QVERIFY2(s.host.mismatches.first().contains(said), qPrintable(s.host.mismatches.first()));
        switch (TProfileFileChoice(choice)) {
        case TProfileFileChoice::Stop:
            // Stop leaves the file's bytes untouched, and profileEnd reports the refusal as
            // Declined.
            QCOMPARE(fileBytes(path), before);
            QVERIFY(s.host.infos.isEmpty());
            QCOMPARE(s.host.done.last(), SeqText::ProfileFileUnchanged.arg(path));
            QCOMPARE(s.seq.profileEnd(), TSequencer::TProfileEnd::Declined);
            break;
        case TProfileFileChoice::FullReadIntoNewFile:
            // A full read also leaves the file as it was; the 60 entries are offered to the host
            // for saving as new, with this path.
            QCOMPARE(fileBytes(path), before);
            QVERIFY(sameEntries(s.seq.Profile, full));
            QCOMPARE(s.host.savedAsNew, QStringList{path});
            QCOMPARE(s.host.infos.last(), QStringLiteral("Odczytano 60 wpisów profilowych."));
            break;
        case TProfileFileChoice::MergeAnyway: {
            const auto merged = ReadProfileFile(path);
            QVERIFY(merged);
            // The device's entries win where both hold one.
            QVERIFY(sameEntries(merged->entries, MergeProfile(entries, full.mid(50))));
            // Merging rewrites the file under the connected device's serial, also when the file
            // was another device's.
            QCOMPARE(merged->serial, Serial);
            break;
        }
        }
    }

    // A cancelled download, a declined confirmation, or a file that does not
    // load whole leave the file as it was, and the user is told.
    void appendLeavesTheFileUnchanged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("confirmation declined") << "decline";
        QTest::newRow("not a profile") << "garbage";
        QTest::newRow("one bad line in the middle") << "damaged";
    }
    void appendLeavesTheFileUnchanged()
    {
        QFETCH(QString, how);
        SimSession s;
        // A 500-slot ring with 10 entries from a fixed start.
        QVERIFY(s.start({"--ring", "500", "--filled", "10", "--start", "2026-01-01T00:00"}));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("month.pro"));
        if (how == QLatin1String("garbage")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("to nie jest profil\r\n");
        } else {
            // Three cycles back keeps only the newest three of the 10 entries, so the new full
            // ring has 490 entries after the file's newest.
            QVERIFY(s.run([&] { return s.seq.readProfile(pkCyclesBack, 3); }));
            QVERIFY(SaveProfile(file, s.seq.Profile, s.seq.LastProfileDT));
            if (how == QLatin1String("damaged")) {
                QByteArray bytes = fileBytes(file);
                QList<QByteArray> lines = bytes.split('\n');
                lines[3].replace(0, 4, "20x1");
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(lines.join('\n'));
            }
            s.sim.stop();
            // 490 entries newer than the file's.
            QVERIFY(s.start({"--ring", "500", "--start", "2026-01-01T00:00"}));
        }
        // Taken after any rewrite, so each case compares against the file as the append found it.
        const QByteArray bytes = fileBytes(file);
        s.host.infos.clear();
        if (how == QLatin1String("decline"))
            s.host.answer = false;
        s.host.onProgress = [&] {
            if (how == QLatin1String("cancel") && s.seq.FStepper.readCount() >= 10)
                s.seq.breakReading();
        };

        // appendProfile is called directly because its return value tells whether a run started at
        // all; s.ended is counted from here so waitEnded waits for this run.
        const int before = s.ended;
        const bool started = s.seq.appendProfile(file);
        // A file that does not load whole is refused before any request, naming the first bad
        // line: 1 for the text file, 4 for the damaged one.
        if (how == QLatin1String("garbage") || how == QLatin1String("damaged")) {
            QVERIFY(!started);
            QCOMPARE(s.host.errors.size(), 1);
            QVERIFY2(s.host.errors.first().startsWith(
                         QStringLiteral("Nie można wczytać pliku z profilem!\r\nWiersz %1: ")
                             .arg(how == QLatin1String("damaged") ? 4 : 1)),
                     qPrintable(s.host.errors.first()));
            QCOMPARE(fileBytes(file), bytes);
            return;
        }
        QVERIFY(started);
        QVERIFY(s.waitEnded(before));
        QVERIFY(s.host.errors.isEmpty());
        QCOMPARE(fileBytes(file), bytes);
        // A cancelled append reports the count read and that the file was kept, and offers no
        // partial profile.
        if (how == QLatin1String("cancel")) {
            QVERIFY2(s.host.infos.value(0).endsWith(SeqText::ProfileFileUnchanged.arg(file)),
                     qPrintable(s.host.infos.join('|')));
            QVERIFY(s.host.infos.value(0).startsWith(QStringLiteral("Odczyt przerwany: odczytano ")));
            QVERIFY(s.host.partials.isEmpty());
        } else {
            // A declined confirmation adds no message.
            QVERIFY(s.host.infos.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestProfileDownload)
#include "tst_profiledownload.moc"
