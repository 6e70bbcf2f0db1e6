#include <QtTest>

#include "profile/profilestepper.h"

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
    TProfileStep end = psContinue;
};

// Serves the ring to the stepper the way the sequencer will: the reply data
// of each requested slot, until the stepper stops. cancelAt: cancel before
// that many replies have arrived (-1: never).
Run serve(TProfileStepper &stepper, const Ring &ring, int cancelAt = -1, quint16 multiplier = 25)
{
    Run run;
    while (run.requested.size() < 200000) {
        const TProfileRequest req = stepper.nextRequest();
        run.requested.append(req.slot);
        if (req.slot < 0 || req.slot > ring.highest() || req.fileNo != req.slot / ProfileRecordsPerFile + 1 ||
            req.recordNo != req.slot % ProfileRecordsPerFile) {
            qWarning("bad request for slot %d", req.slot);
            return run;
        }
        TProfile e{};
        e.DateTime = ring.stamps[req.slot];
        e.Multiplier = multiplier;
        e.Power.PPL1 = quint16(req.slot);
        if (run.requested.size() - 1 == cancelAt)
            stepper.cancel();
        run.end = stepper.onEntry(EncodeProfileRecord(e, req.length));
        if (stepper.progressDue())
            run.redrawAt.append(stepper.readCount());
        if (run.end != psContinue)
            return run;
    }
    return run;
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
            << hole << int(pkFull) << 0 << -1 << QList<int>{3, 2, 1, 4} << 2 << int(ppForward);
        // The newest slot erased: nothing to compare with, so the forward pass
        // takes the first entry after it and then needs ascending stamps.
        Ring erasedNewest = fullRing(10, 3);
        erasedNewest.stamps[3] = ProfileEmptyStamp;
        QTest::newRow("newest empty, ascending after it")
            << erasedNewest << int(pkFull) << 0 << -1 << QList<int>{3, 4, 5, 6, 7, 8} << 5 << int(ppForward);
        Ring repeated = erasedNewest;
        repeated.stamps[5] = repeated.stamps[4];
        QTest::newRow("newest empty, equal stamp after it")
            << repeated << int(pkFull) << 0 << -1 << QList<int>{3, 4, 5} << 1 << int(ppForward);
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
        QCOMPARE(stepper.readCount(), int(expectedSlots.size()));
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

    void traceLine()
    {
        QCOMPARE(ProfileTraceLine(38543, 0x1528628F),
                 QStringLiteral("FProfileIdx: 38543, Profile.DateTime: 354968207, DecodedDT: 2021-10-06 10:15"));
    }
};

QTEST_APPLESS_MAIN(TestProfileStepper)
#include "tst_profilestepper.moc"
