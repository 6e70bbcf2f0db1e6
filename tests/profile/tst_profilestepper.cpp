#include <QtTest>

#include "profile/profilestepper.h"

#include <cstring>
#include <functional>
#include <optional>

namespace
{

// A profile ring: one stamp per slot, ProfileEmptyStamp for an erased one.
struct Ring {
    QList<quint32> stamps;
    int last = 0;
    int highest() const { return int(stamps.size()) - 1; }
};

quint32 minuteStamp(int age)
{
    // Newest entry 2021-10-06 10:15, one minute per slot back.
    const QDateTime newest = *MakeProfileDateTime(2021, 10, 6, 10, 15);
    return DateTimeToProfileDT(newest.addSecs(-60 * age));
}

// Every slot holds an entry; `last` is the newest.
Ring fullRing(int size, int last)
{
    Ring r;
    r.last = last;
    for (int slot = 0; slot < size; ++slot)
        r.stamps.append(minuteStamp((last - slot + size) % size));
    return r;
}

// Written from slot 0 up to `last`; the rest is erased.
Ring unwrappedRing(int size, int last)
{
    Ring r = fullRing(size, last);
    for (int slot = last + 1; slot < size; ++slot)
        r.stamps[slot] = ProfileEmptyStamp;
    return r;
}

struct Run {
    QList<int> requested; // slots, in order
    QList<int> redrawAt;  // reply numbers after which progress is redrawn
    int rechecks = 0;     // replies answered with psRecheck (their slot is asked again)
    TProfileStep end = psContinue;
};

// The record a device keeps in a slot: the slot's stamp, the slot number in
// PPL1, so every record is told apart.
TProfile record(const Ring &ring, int slot, quint16 multiplier = 25)
{
    TProfile e{};
    e.DateTime = ring.stamps[slot];
    e.Multiplier = multiplier;
    e.Power.PPL1 = quint16(slot);
    return e;
}

// What the line delivers for request n (from 0) instead of the right
// record; `before` is the right record of the request before.
using Line = std::function<TProfile(int n, const TProfile &right, const TProfile &before)>;

// Serves the ring to the stepper the way the sequencer will: the reply data
// of each requested slot, until the stepper stops (a slot to be read again
// is asked again). cancelAt: cancel before that many replies have arrived
// (-1: never).
Run serve(TProfileStepper &stepper, const Ring &ring, int cancelAt = -1, quint16 multiplier = 25,
          const Line &line = {})
{
    Run run;
    TProfile before{};
    while (run.requested.size() < 200000) {
        const TProfileRequest req = stepper.nextRequest();
        run.requested.append(req.slot);
        if (req.slot < 0 || req.slot > ring.highest() || req.fileNo != req.slot / ProfileRecordsPerFile + 1 ||
            req.recordNo != req.slot % ProfileRecordsPerFile) {
            qWarning("bad request for slot %d", req.slot);
            return run;
        }
        const TProfile right = record(ring, req.slot, multiplier);
        const int n = int(run.requested.size()) - 1;
        const TProfile sent = line ? line(n, right, before) : right;
        before = right;
        if (n == cancelAt)
            stepper.cancel();
        run.end = stepper.onEntry(EncodeProfileRecord(sent, req.length));
        if (stepper.progressDue())
            run.redrawAt.append(stepper.readCount());
        if (run.end == psRecheck) {
            ++run.rechecks;
            continue;
        }
        if (run.end != psContinue)
            return run;
    }
    return run;
}

// The records of the ring's slots.
QList<TProfile> records(const Ring &ring, const QList<int> &which)
{
    QList<TProfile> out;
    for (int slot : which)
        out.append(record(ring, slot));
    return out;
}

bool sameEntries(QList<TProfile> a, QList<TProfile> b)
{
    SortProfile(a);
    SortProfile(b);
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(TProfile)) != 0)
            return false;
    return true;
}

QList<int> range(int from, int to) // inclusive, either direction
{
    QList<int> out;
    for (int i = from;; i += from <= to ? 1 : -1) {
        out.append(i);
        if (i == to)
            break;
    }
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Ring)

class TestProfileStepper : public QObject
{
    Q_OBJECT
private slots:
    void slotGeometry_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("fileNo");
        QTest::addColumn<int>("recordNo");
        QTest::newRow("0") << 0 << 1 << 0;
        QTest::newRow("9999") << 9999 << 1 << 9999;
        QTest::newRow("10000") << 10000 << 2 << 0;
        QTest::newRow("38543") << 38543 << 4 << 8543;
        QTest::newRow("65535") << 65535 << 7 << 5535;
    }
    void slotGeometry()
    {
        QFETCH(int, slot);
        QFETCH(int, fileNo);
        QFETCH(int, recordNo);
        const TProfileRequest r = ProfileSlotRequest(slot, 40);
        QCOMPARE(int(r.fileNo), fileNo);
        QCOMPARE(int(r.recordNo), recordNo);
        QCOMPARE(int(r.length), 40);
    }

    void download_data()
    {
        QTest::addColumn<Ring>("ring");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<QList<int>>("expectedSlots");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("endPass");

        const Ring full = fullRing(1000, 500);
        QTest::newRow("cycles back 1") << full << int(pkCyclesBack) << 1 << -1 << QList<int>{500} << 1
                                       << int(ppBackward);
        Ring newestEmpty = full;
        newestEmpty.stamps[500] = ProfileEmptyStamp;
        QTest::newRow("cycles back 1, newest empty")
            << newestEmpty << int(pkCyclesBack) << 1 << -1 << QList<int>{500} << 0 << int(ppForward);
        QTest::newRow("last 0 wraps to highest")
            << fullRing(1000, 0) << int(pkCyclesBack) << 3 << -1 << QList<int>{0, 999, 998} << 3 << int(ppBackward);
        // Each slot once, ending back at the newest.
        QTest::newRow("cycles back beyond the ring") << full << int(pkCyclesBack) << ProfileMaxCyclesBack << -1
                                                     << range(500, 0) + range(999, 501) << 1000 << int(ppBackward);
        QTest::newRow("full ring, full profile")
            << full << int(pkFull) << 0 << -1 << range(500, 0) + range(999, 501) << 1000 << int(ppBackward);
        QTest::newRow("ring not wrapped") << unwrappedRing(1000, 5) << int(pkFull) << 0 << -1
                                          << QList<int>{5, 4, 3, 2, 1, 0, 999, 6} << 6 << int(ppForward);
        // The forward pass never reads the highest slot.
        QTest::newRow("not wrapped, one slot left")
            << unwrappedRing(10, 8) << int(pkFull) << 0 << -1 << range(8, 0) + QList<int>{9} << 9 << int(ppForward);
        Ring hole = fullRing(10, 3);
        hole.stamps[1] = ProfileEmptyStamp; // slots 4.. are older than slot 2
        QTest::newRow("forward stops at an older entry")
            << hole << int(pkFull) << 0 << -1 << QList<int>{3, 2, 1, 4, 4} << 2 << int(ppForward);
        // The newest slot erased: nothing to compare with, so the forward pass
        // takes the first entry after it and then needs ascending stamps.
        Ring erasedNewest = fullRing(10, 3);
        erasedNewest.stamps[3] = ProfileEmptyStamp;
        QTest::newRow("newest empty, ascending after it")
            << erasedNewest << int(pkFull) << 0 << -1 << QList<int>{3, 4, 5, 6, 7, 8} << 5 << int(ppForward);
        Ring repeated = erasedNewest;
        repeated.stamps[5] = repeated.stamps[4];
        QTest::newRow("newest empty, equal stamp after it")
            << repeated << int(pkFull) << 0 << -1 << QList<int>{3, 4, 5, 5} << 1 << int(ppForward);
        const Ring ascending = erasedNewest;
        QTest::newRow("forward limited by the count")
            << ascending << int(pkCyclesBack) << 3 << -1 << QList<int>{3, 4, 5} << 2 << int(ppForward);
        QTest::newRow("cancel before the first entry")
            << full << int(pkFull) << 0 << 0 << QList<int>{500} << 0 << int(ppBackward);
        QTest::newRow("cancel mid-way") << full << int(pkFull) << 0 << 10 << range(500, 490) << 10 << int(ppBackward);
        QTest::newRow("cancel in the forward pass")
            << ascending << int(pkFull) << 0 << 2 << QList<int>{3, 4, 5} << 1 << int(ppForward);
    }
    void download()
    {
        QFETCH(Ring, ring);
        QFETCH(int, kind);
        QFETCH(int, cycles);
        QFETCH(int, cancelAt);
        QFETCH(QList<int>, expectedSlots);
        QFETCH(int, stored);
        QFETCH(int, endPass);

        TProfileStepper stepper;
        stepper.start(quint16(ring.last), quint16(ring.highest()), TProfileKind(kind), cycles, 40);
        const Run run = serve(stepper, ring, cancelAt);
        QCOMPARE(run.end, psDone);
        QVERIFY(!stepper.running());
        QCOMPARE(run.requested, expectedSlots);
        // A slot read again counts once.
        QCOMPARE(stepper.readCount(), int(QSet<int>(expectedSlots.cbegin(), expectedSlots.cend()).size()));
        QCOMPARE(stepper.complete(), cancelAt < 0);
        QCOMPARE(int(stepper.entries().size()), stored);
        QCOMPARE(int(stepper.pass()), endPass);

        // The newest slot's time, whatever happened after it; when that slot
        // was empty, the newest entry the forward pass stored.
        QVERIFY(stepper.lastProfileDTRead());
        QDateTime newest = ProfileDTToDateTime(ring.stamps[ring.last]);
        if (ring.stamps[ring.last] == ProfileEmptyStamp) {
            for (const TProfile &e : stepper.entries())
                newest = std::max(newest, ProfileDTToDateTime(e.DateTime));
        }
        QCOMPARE(stepper.lastProfileDT(), newest);

        // Stored entries came from the slots requested, oldest first when sorted.
        const QList<TProfile> sorted = stepper.sortedEntries();
        for (int i = 1; i < sorted.size(); ++i)
            QVERIFY(sorted[i - 1].DateTime <= sorted[i].DateTime);
        for (const TProfile &e : stepper.entries())
            QCOMPARE(e.DateTime, ring.stamps[e.Power.PPL1]);
    }

    void multiplierByRecordLength_data()
    {
        QTest::addColumn<int>("profileSize");
        QTest::addColumn<int>("multiplier");
        QTest::newRow("1.2.0: 39 registers") << ProfileSizeForFirmware("1.2.0") << 10;
        QTest::newRow("1.3.0: 40 registers") << ProfileSizeForFirmware("1.3.0") << 25;
    }
    void multiplierByRecordLength()
    {
        QFETCH(int, profileSize);
        QFETCH(int, multiplier);
        TProfileStepper stepper;
        stepper.start(2, 9, pkCyclesBack, 2, profileSize);
        QCOMPARE(int(stepper.nextRequest().length), profileSize);
        serve(stepper, fullRing(10, 2), -1, 25);
        QCOMPARE(stepper.entries().size(), 2);
        for (const TProfile &e : stepper.entries())
            QCOMPARE(int(e.Multiplier), multiplier);
    }

    void progressRedraw_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("every");
        QTest::newRow("50: every reply") << 50 << 1;
        QTest::newRow("250: every second reply") << 250 << 2;
        QTest::newRow("1000: every tenth reply") << 1000 << 10;
    }
    void progressRedraw()
    {
        QFETCH(int, count);
        QFETCH(int, every);
        TProfileStepper stepper;
        stepper.start(999, 999, pkCyclesBack, count, 39);
        const Run run = serve(stepper, fullRing(1000, 999));
        QCOMPARE(stepper.readCount(), count);
        QList<int> expected;
        for (int n = every; n <= count; n += every)
            expected.append(n);
        QCOMPARE(run.redrawAt, expected);
        QCOMPARE(stepper.progressPercent(), 100);
    }

    void invalidReplyStopsAndKeepsEntries()
    {
        TProfileStepper stepper;
        stepper.start(5, 9, pkFull, 0, 39);
        TProfile e{};
        e.DateTime = minuteStamp(0);
        QCOMPARE(stepper.onEntry(EncodeProfileRecord(e, 39)), psContinue);
        // A 40-register record to a 39-register request.
        QCOMPARE(stepper.onEntry(EncodeProfileRecord(e, 40)), psInvalid);
        QVERIFY(!stepper.running());
        QCOMPARE(stepper.entries().size(), 1);
        QCOMPARE(stepper.readCount(), 1);
        // Late replies change nothing.
        QCOMPARE(stepper.onEntry(EncodeProfileRecord(e, 39)), psDone);
        QCOMPARE(stepper.entries().size(), 1);
    }

    void restartClearsTheLastRun()
    {
        TProfileStepper stepper;
        stepper.start(5, 9, pkFull, 0, 39);
        stepper.cancel();
        serve(stepper, fullRing(10, 5));
        stepper.start(5, 9, pkCyclesBack, 2, 39);
        QVERIFY(!stepper.cancelled());
        QVERIFY(stepper.running());
        QCOMPARE(stepper.pass(), ppBackward);
        QCOMPARE(serve(stepper, fullRing(10, 5)).requested, (QList<int>{5, 4}));
        QCOMPARE(stepper.entries().size(), 2);
    }

    void lastProfileDTWhenTheNewestSlotIsEmpty()
    {
        // Slot 3 (the newest) erased, slots 4.. hold entries, one minute
        // apart and rising: the forward pass stores them, and the newest
        // stored entry gives the time, not the zero date-time of slot 3.
        Ring ring = fullRing(10, 3);
        ring.stamps[3] = ProfileEmptyStamp;
        for (int slot = 4; slot < 10; ++slot)
            ring.stamps[slot] = minuteStamp(20 - slot);
        TProfileStepper stepper;
        stepper.start(3, 9, pkFull, 0, 39);
        serve(stepper, ring);
        QVERIFY(stepper.lastProfileDTRead());
        QCOMPARE(stepper.entries().size(), 5); // slots 4..8; slot 9 is never read forward
        QCOMPARE(stepper.lastProfileDT(), ProfileDTToDateTime(minuteStamp(20 - 8)));

        // Nothing stored at all: the empty slot's zero date-time stands.
        Ring empty = fullRing(10, 3);
        for (quint32 &stamp : empty.stamps)
            stamp = ProfileEmptyStamp;
        stepper.start(3, 9, pkFull, 0, 39);
        serve(stepper, empty);
        QVERIFY(stepper.entries().isEmpty());
        QCOMPARE(stepper.lastProfileDT(), ProfileZeroDateTime());
    }

    void resetLeavesNothingToTake()
    {
        TProfileStepper stepper;
        stepper.start(5, 9, pkFull, 0, 39);
        serve(stepper, fullRing(10, 5));
        QCOMPARE(stepper.entries().size(), 10);
        stepper.reset();
        QVERIFY(!stepper.running());
        QCOMPARE(stepper.pass(), ppIdle);
        QVERIFY(stepper.entries().isEmpty());
        QCOMPARE(stepper.readCount(), 0);
        QVERIFY(!stepper.lastProfileDTRead());
        QVERIFY(!stepper.cancelled());
    }

    // A stale answer (the record of the request before, as a late reply
    // taken for the next request gives it) is read again; the profile comes
    // out as the ring holds it. One that stays on the re-read ends the
    // download with what was checked before it, never a shifted profile.
    void staleAnswers_data()
    {
        QTest::addColumn<QList<int>>("staleAt"); // requests answered with the record before
        QTest::addColumn<int>("behindFrom");     // from this request on every answer is one behind; -1: none
        QTest::addColumn<int>("rechecks");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<int>("stored");
        QTest::newRow("one stale answer") << QList<int>{5} << -1 << 1 << false << 50;
        QTest::newRow("stale again on the re-read") << QList<int>{5, 6} << -1 << 1 << true << 5;
        // The re-read of the same slot gets the answer to the first reading.
        QTest::newRow("every answer one behind") << QList<int>{} << 3 << 47 << false << 50;
    }
    void staleAnswers()
    {
        QFETCH(QList<int>, staleAt);
        QFETCH(int, behindFrom);
        QFETCH(int, rechecks);
        QFETCH(bool, broken);
        QFETCH(int, stored);
        const Ring ring = fullRing(50, 20);
        TProfileStepper stepper;
        stepper.start(20, 49, pkFull, 0, 40);
        std::optional<TProfile> stale; // what a stale answer repeats
        const Run run = serve(stepper, ring, -1, 25, [&](int n, const TProfile &right, const TProfile &before) {
            if (staleAt.contains(n)) {
                if (!stale)
                    stale = before;
                return *stale;
            }
            return behindFrom >= 0 && n >= behindFrom ? before : right;
        });
        QCOMPARE(run.rechecks, rechecks);
        QCOMPARE(run.end, broken ? psBroken : psDone);
        QCOMPARE(stepper.complete(), !broken);
        QCOMPARE(stepper.entries().size(), stored);
        // Whatever was kept is the ring's own, each slot once.
        for (const TProfile &e : stepper.entries())
            QCOMPARE(e.DateTime, ring.stamps[e.Power.PPL1]);
        QCOMPARE(QSet<quint32>(ring.stamps.cbegin(), ring.stamps.cend()).size(), 50);
        if (broken) {
            QCOMPARE(stepper.problem().kind, TProfileProblem::NotOlder);
            QCOMPARE(stepper.problem().slot, 15);
            QCOMPARE(stepper.problem().other, ring.stamps[16]);
        }
    }

    // The newest entry may not be later than the device's clock (a minute of
    // leeway: stamps carry no seconds); an unknown clock checks nothing.
    void entryLaterThanTheClock_data()
    {
        QTest::addColumn<int>("clockSecs"); // the clock against the newest entry; 99999: unknown
        QTest::addColumn<bool>("broken");
        QTest::newRow("two minutes behind") << -120 << true;
        QTest::newRow("59 s behind") << -59 << false;
        QTest::newRow("at the newest entry") << 0 << false;
        QTest::newRow("unknown") << 99999 << false;
    }
    void entryLaterThanTheClock()
    {
        QFETCH(int, clockSecs);
        QFETCH(bool, broken);
        const Ring ring = fullRing(20, 7);
        TProfileStepper stepper;
        stepper.start(7, 19, pkFull, 0, 40);
        if (clockSecs != 99999)
            stepper.setDeviceNow(ProfileDTToDateTime(ring.stamps[7]).addSecs(clockSecs));
        const Run run = serve(stepper, ring);
        QCOMPARE(run.end, broken ? psBroken : psDone);
        QCOMPARE(run.rechecks, broken ? 1 : 0);
        QCOMPARE(stepper.entries().size(), broken ? 0 : 20);
        if (broken) {
            QCOMPARE(stepper.problem().kind, TProfileProblem::InFuture);
            QCOMPARE(stepper.problem().stamp, ring.stamps[7]);
        }
    }

    // A long download of a full ring meets, at its end, slots the device has
    // written since it began: newer than the first entry and not later than
    // the clock. That is the ring's end, not a stale answer.
    void ringWrittenDuringTheDownload()
    {
        Ring ring = fullRing(20, 10);
        ring.stamps[11] = minuteStamp(-1);
        ring.stamps[12] = minuteStamp(-2);
        TProfileStepper stepper;
        stepper.start(10, 19, pkFull, 0, 40);
        stepper.setDeviceNow(ProfileDTToDateTime(minuteStamp(-3)));
        Run run = serve(stepper, ring);
        QCOMPARE(run.end, psDone);
        QVERIFY(stepper.complete());
        QCOMPARE(run.rechecks, 0);
        QCOMPARE(run.requested, range(10, 0) + range(19, 12));
        QVERIFY(sameEntries(stepper.entries(), records(ring, range(10, 0) + range(19, 13))));

        // Entries newer than the first one that the clock cannot explain
        // break the order.
        stepper.start(10, 19, pkFull, 0, 40);
        stepper.setDeviceNow(ProfileDTToDateTime(minuteStamp(0)).addSecs(30));
        run = serve(stepper, ring);
        QCOMPARE(run.end, psBroken);
        QCOMPARE(stepper.problem().kind, TProfileProblem::NotOlder);
    }

    // A stamp that is no date is kept as read and compared with nothing.
    void entryWithoutADateIsNoBreak()
    {
        Ring ring = fullRing(10, 4);
        ring.stamps[2] = 0;
        TProfileStepper stepper;
        stepper.start(4, 9, pkFull, 0, 40);
        const Run run = serve(stepper, ring);
        QCOMPARE(run.end, psDone);
        QCOMPARE(run.rechecks, 0);
        QCOMPARE(stepper.entries().size(), 10);
    }

    // New entries into a file: the download stops where the device's entries
    // meet the file's newest; there the device's entry must be the file's
    // entry of the same time, and the device's newest not older than the
    // file's. Otherwise it waits for the caller: read everything, or end.
    void newEntriesMeetTheFile_data()
    {
        QTest::addColumn<QString>("file"); // how the file differs from the ring
        QTest::addColumn<QString>("then"); // "" when no mismatch; "full" or "end" after one
        QTest::addColumn<int>("mismatchKind");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("reachedKnown");
        QTest::newRow("agrees") << "same" << "" << int(TProfileProblem::None) << 10 << true;
        QTest::newRow("nothing new") << "all" << "" << int(TProfileProblem::None) << 0 << true;
        QTest::newRow("another device's, read all") << "other" << "full" << int(TProfileProblem::Differs) << 100
                                                    << false;
        QTest::newRow("another device's, end there")
            << "other" << "end" << int(TProfileProblem::Differs) << 10 << true;
        QTest::newRow("no entry of that time") << "shifted" << "full" << int(TProfileProblem::Differs) << 100
                                               << false;
        QTest::newRow("file newer than the device")
            << "future" << "full" << int(TProfileProblem::NewestOlder) << 100 << false;
    }
    void newEntriesMeetTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, then);
        QFETCH(int, mismatchKind);
        QFETCH(int, stored);
        QFETCH(bool, reachedKnown);
        // Two minutes between entries, so that a time can lie between them.
        Ring ring = fullRing(100, 60);
        for (int slot = 0; slot < 100; ++slot)
            ring.stamps[slot] = minuteStamp(2 * ((60 - slot + 100) % 100));
        // The file: all but the ten newest entries of the ring.
        QList<TProfile> entries = records(ring, file == QLatin1String("all") ? range(60, 0) + range(99, 61)
                                                                               : range(50, 0) + range(99, 61));
        for (TProfile &e : entries) {
            if (file == QLatin1String("other"))
                e.Power.PPL2 = 7;
            if (file == QLatin1String("shifted"))
                e.DateTime = DateTimeToProfileDT(ProfileDTToDateTime(e.DateTime).addSecs(-60));
        }
        if (file == QLatin1String("future")) {
            entries.append(record(ring, 60));
            entries.last().DateTime = minuteStamp(-5);
        }
        TProfileStepper stepper;
        stepper.start(60, 99, pkFull, 0, 40);
        stepper.useFile(pfNewEntries, entries);
        Run run = serve(stepper, ring);
        if (mismatchKind != TProfileProblem::None) {
            QCOMPARE(run.end, psMismatch);
            QCOMPARE(int(stepper.problem().kind), mismatchKind);
            // Nothing more is taken while the caller decides.
            QCOMPARE(stepper.onEntry(record(ring, 5)), psDone);
            const TProfileStep step = then == QLatin1String("full") ? stepper.continueWithoutFile() : stepper.endAtFile();
            if (step == psContinue)
                run = serve(stepper, ring);
            else
                run.end = step;
        }
        QCOMPARE(run.end, psDone);
        QVERIFY(stepper.complete());
        QCOMPARE(stepper.reachedKnown(), reachedKnown);
        QCOMPARE(stepper.entries().size(), stored);
        for (const TProfile &e : stepper.entries())
            QCOMPARE(e.DateTime, ring.stamps[e.Power.PPL1]);
    }

    // A download that ended early is continued from its partial file: what
    // is newer, then from the partial's oldest entry backwards, skipping the
    // slots the file holds. With the file, that equals a whole download.
    void resumeEqualsAWholeDownload_data()
    {
        QTest::addColumn<int>("newSince"); // entries the device wrote since the partial download
        QTest::addColumn<int>("partialSize");
        QTest::addColumn<QList<int>>("requested");
        QTest::newRow("nothing new") << 0 << 30 << QList<int>{60, 31} + range(30, 0) + range(99, 61);
        QTest::newRow("three new") << 3 << 30 << QList<int>{63, 62, 61, 60, 31} + range(30, 0) + range(99, 64);
        QTest::newRow("one entry read") << 0 << 1 << range(60, 0) + range(99, 61);
        QTest::newRow("all but one read") << 0 << 99 << QList<int>{60, 62, 61};
    }
    void resumeEqualsAWholeDownload()
    {
        QFETCH(int, newSince);
        QFETCH(int, partialSize);
        QFETCH(QList<int>, requested);
        const Ring then = fullRing(100, 60);
        TProfileStepper first;
        first.start(60, 99, pkFull, 0, 40);
        serve(first, then, partialSize);
        const QList<TProfile> partial = first.entries();
        QCOMPARE(partial.size(), partialSize);
        QVERIFY(!first.complete());

        // The ring now: the same slots, the oldest few written over.
        Ring now = then;
        now.last = 60 + newSince;
        for (int i = 1; i <= newSince; ++i)
            now.stamps[60 + i] = minuteStamp(-i);
        TProfileStepper whole;
        whole.start(quint16(now.last), 99, pkFull, 0, 40);
        serve(whole, now);
        QVERIFY(whole.complete());

        TProfileStepper resumed;
        resumed.start(quint16(now.last), 99, pkFull, 0, 40);
        resumed.useFile(pfResume, partial);
        const Run run = serve(resumed, now);
        QCOMPARE(run.end, psDone);
        QVERIFY(resumed.complete());
        QCOMPARE(run.requested, requested);
        QCOMPARE(resumed.readCount(), whole.readCount());
        QVERIFY(sameEntries(MergeProfile(partial, resumed.entries()), whole.entries()));
    }

    // A partial file whose entries do not lie where they were read cannot be
    // continued; asked to, the download reads the whole ring from the top.
    void partialFileOutOfPlace()
    {
        const Ring ring = fullRing(100, 60);
        QList<TProfile> partial = records(ring, range(60, 31));
        partial.removeAt(10); // a gap: the oldest lies one slot further
        TProfileStepper stepper;
        stepper.start(60, 99, pkFull, 0, 40);
        stepper.useFile(pfResume, partial);
        Run run = serve(stepper, ring);
        QCOMPARE(run.end, psMismatch);
        QCOMPARE(stepper.problem().kind, TProfileProblem::NotContinuous);
        QCOMPARE(run.requested, (QList<int>{60, 32, 32}));
        QCOMPARE(stepper.continueWithoutFile(), psContinue);
        run = serve(stepper, ring);
        QCOMPARE(run.end, psDone);
        QCOMPARE(run.requested.first(), 60);
        QCOMPARE(stepper.entries().size(), 100);
    }

    void traceLine()
    {
        QCOMPARE(ProfileTraceLine(38543, 0x1528628F),
                 QStringLiteral("FProfileIdx: 38543, Profile.DateTime: 354968207, DecodedDT: 2021-10-06 10:15"));
    }
};

QTEST_APPLESS_MAIN(TestProfileStepper)
#include "tst_profilestepper.moc"
