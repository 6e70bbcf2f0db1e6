/*
 * Checks how register blocks move between reply bytes, sent high byte first, and the records
 * TOnline, TConfig and TProfileAddress. StoreReply copies a reply's registers into the fields a
 * block maps and returns how many it stored, or -1 for a block of another record kind. BlockWords
 * and StoreWords go between records and word lists for writes. 32-bit fields are composed from two
 * registers, high word first, and only the part of the record a block maps is changed. Further
 * cases cover output write blocks whose length depends on the mode, register lookup and
 * identification texts.
 */
#include <QtTest>

#include "device/blockio.h"
#include "device/identification.h"
#include "device/registerblocks.h"

#include <cstring>

namespace
{

// Turns a word list into reply bytes, each register high byte first.
QByteArray regs(std::initializer_list<quint16> words)
{
    return WordsToRegs(QList<quint16>(words));
}

// Reads a field of the record by byte offset, as the given type.
template <class T, class R> T fieldAt(const R &rec, std::size_t offset)
{
    // Copies the bytes out instead of casting a pointer, so an offset not aligned for T can still
    // be read.
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char *>(&rec) + offset, sizeof v);
    return v;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void wideFieldDecodes_data()
    {
        QTest::addColumn<int>("field"); // byte offset in TOnline
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<quint16>("hi");
        QTest::addColumn<quint16>("lo");
        QTest::addColumn<qint64>("expected");
        // Each row puts hi and lo into the two registers of a 32-bit field: 70000 is 1 × 65536 +
        // 4464, and 0xFFFF 0xFFFB read as signed is -5.
        QTest::newRow("P -1 W") << int(offsetof(TOnline, Power.P)) << true << quint16(0xFFFF) << quint16(0xFFFF)
                                << qint64(-1);
        QTest::newRow("PL1 70000 W") << int(offsetof(TOnline, Power.PL1)) << true << quint16(1) << quint16(4464)
                                     << qint64(70000);
        QTest::newRow("IL2 -5") << int(offsetof(TOnline, Current.IL2)) << true << quint16(0xFFFF) << quint16(0xFFFB)
                                << qint64(-5);
        QTest::newRow("P15 -2 W") << int(offsetof(TOnline, P15)) << true << quint16(0xFFFF) << quint16(0xFFFE)
                                  << qint64(-2);
        // 0x8000 in the high word alone gives INT32_MIN for a signed field.
        QTest::newRow("AttachedPower.Q") << int(offsetof(TOnline, AttachedPower.Q)) << true << quint16(0x8000)
                                         << quint16(0) << qint64(INT32_MIN);
        // The same all-ones words read as 4294967295 for an unsigned field, so sign handling
        // follows the field's type.
        QTest::newRow("S unsigned") << int(offsetof(TOnline, Power.S)) << false << quint16(0xFFFF) << quint16(0xFFFF)
                                    << qint64(4294967295LL);
        QTest::newRow("EPP unsigned") << int(offsetof(TOnline, Energy.EPP)) << false << quint16(0xFFFF)
                                      << quint16(0xFFFE) << qint64(4294967294LL);
        QTest::newRow("EQ4") << int(offsetof(TOnline, Energy.EQ4)) << false << quint16(0x0012) << quint16(0x3456)
                             << qint64(0x00123456);
        QTest::newRow("SN") << int(offsetof(TOnline, SN)) << false << quint16(0x0001) << quint16(0x0002)
                            << qint64(0x00010002);
        QTest::newRow("FirmwareVersion") << int(offsetof(TOnline, FirmwareVersion)) << false << quint16(0x0001)
                                         << quint16(0x0300) << qint64(0x010300);
    }
    // A 32-bit value is register(a) x 65536 + register(a+1), signed or not
    // as the field is declared.
    void wideFieldDecodes()
    {
        QFETCH(int, field);
        QFETCH(bool, isSigned);
        QFETCH(quint16, hi);
        QFETCH(quint16, lo);
        QFETCH(qint64, expected);

        const TRegisterBlock *block = nullptr;
        // Picks an online block whose byte range covers the field. If several did, the last one in
        // MemoryBlocks would be used.
        for (const TRegisterBlock *b : Blocks::MemoryBlocks)
            if (b->record == TRecordKind::rkOnline && field >= b->offset && field < b->offset + b->byteCount())
                block = b;
        QVERIFY(block);
        QList<quint16> words(block->count, 0);
        // Word index of the field inside the block: a field 12 bytes past the block start fills
        // words 6 and 7.
        const int k = (field - block->offset) / 2;
        words[k] = hi;
        words[k + 1] = lo;

        TOnline online{};
        // Every register of the block is stored, so the return value equals its count.
        QCOMPARE(StoreReply(online, *block, WordsToRegs(words)), int(block->count));
        // Reads back with the signedness given in the data row.
        const qint64 got = isSigned ? qint64(fieldAt<qint32>(online, field)) : qint64(fieldAt<quint32>(online, field));
        QCOMPARE(got, expected);
        // And back: a write or a reply built from the record gives the same registers.
        QCOMPARE(BlockWords(online, *block), words);
    }

    // Only the 32-bit fields of the block just read are composed; the rest of
    // the record keeps its values.
    void otherBlocksUntouched()
    {
        TOnline online{};
        online.Energy.EPP = 123456789;
        online.Power.P = -42;
        online.SN = 7654321;

        // Storing Online2 fills VoltageHarmonic[0] from its first word, returns 90 and leaves P,
        // EPP and SN as set.
        QList<quint16> h(Blocks::Online2.count, 0);
        h[0] = 23000;
        QCOMPARE(StoreReply(online, Blocks::Online2, WordsToRegs(h)), 90);
        QCOMPARE(online.VoltageHarmonic[0], quint16(23000));
        QCOMPARE(online.Power.P, -42);
        QCOMPARE(online.Energy.EPP, 123456789u);
        QCOMPARE(online.SN, 7654321u);

        QList<quint16> one(Blocks::Online1.count, 0);
        // Online1 replaces P (0xFFFFFFFD is -3) but leaves EPP, SN and the harmonic stored before.
        one[6] = 0xFFFF; // P high word
        one[7] = 0xFFFD;
        QCOMPARE(StoreReply(online, Blocks::Online1, WordsToRegs(one)), 77);
        QCOMPARE(online.Power.P, -3);
        QCOMPARE(online.Energy.EPP, 123456789u);
        QCOMPARE(online.SN, 7654321u);
        QCOMPARE(online.VoltageHarmonic[0], quint16(23000));

        // A block meant for another record is refused and changes nothing.
        TConfig cfg{};
        // A block for another record kind returns -1, and cfg stays all zero bytes.
        QCOMPARE(StoreReply(cfg, Blocks::Online1, WordsToRegs(one)), -1);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&cfg), sizeof cfg), QByteArray(sizeof cfg, '\0'));
    }

    void shortAndLongReplies_data()
    {
        // Online6 covers nine registers in order: the prefix, two words of SN, two of
        // FirmwareVersion, three more, then RTC.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("stored");
        QTest::addColumn<quint16>("snPrefix");
        QTest::addColumn<quint32>("sn");
        QTest::addColumn<quint32>("fw");
        QTest::addColumn<quint16>("rtc");
        // Old values: prefix 1, SN 0x00020003, fw 0x010200, RTC 9.
        QTest::newRow("empty") << QByteArray() << 0 << quint16(1) << 0x00020003u << 0x010200u << quint16(9);
        // One byte is less than a register, so nothing is stored.
        QTest::newRow("odd byte") << QByteArray::fromHex("00") << 0 << quint16(1) << 0x00020003u << 0x010200u
                                  << quint16(9);
        // Partial replies store each whole register they hold, in order, and report that count.
        QTest::newRow("prefix only") << regs({12}) << 1 << quint16(12) << 0x00020003u << 0x010200u << quint16(9);
        // The high word of SN arrives, its low word keeps the old one.
        QTest::newRow("half of SN") << regs({12, 0x0005}) << 2 << quint16(12) << 0x00050003u << 0x010200u << quint16(9);
        QTest::newRow("through SN") << regs({12, 0, 345}) << 3 << quint16(12) << 345u << 0x010200u << quint16(9);
        QTest::newRow("whole") << regs({12, 0, 345, 1, 0x0300, 2021, 5, 6, 77}) << 9 << quint16(12) << 345u << 0x010300u
                               << quint16(77);
        // Bytes beyond the block never reach the record.
        QTest::newRow("too long") << regs({12, 0, 345, 1, 0x0300, 2021, 5, 6, 77, 0xAAAA, 0xBBBB}) << 9 << quint16(12)
                                  << 345u << 0x010300u << quint16(77);
    }
    void shortAndLongReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, stored);
        QFETCH(quint16, snPrefix);
        QFETCH(quint32, sn);
        QFETCH(quint32, fw);
        QFETCH(quint16, rtc);

        TOnline online{};
        online.SNPrefix = 1;
        online.SN = 0x00020003;
        online.FirmwareVersion = 0x010200;
        online.RTC = 9;
        // Minute lies outside Online6, so it must keep 59 whatever the reply.
        online.LastSyncDateTime.Minute = 59;
        QCOMPARE(StoreReply(online, Blocks::Online6, reply), stored);
        QCOMPARE(online.SNPrefix, snPrefix);
        QCOMPARE(online.SN, sn);
        QCOMPARE(online.FirmwareVersion, fw);
        QCOMPARE(online.RTC, rtc);
        QCOMPARE(online.LastSyncDateTime.Minute, quint16(59));
    }

    // A profile-pointer reply fills its own small record.
    void profilePointers()
    {
        TProfileAddress a{};
        // The two registers fill LastProfileAddr and HighestProfileAddr in that order.
        QCOMPARE(StoreReply(a, Blocks::ProfilePointers, regs({0x0102, 700})), 2);
        QCOMPARE(a.LastProfileAddr, quint16(0x0102));
        QCOMPARE(a.HighestProfileAddr, quint16(700));
    }

    void configWrites()
    {
        TConfig cfg{};
        cfg.UnlockWrite = 0x1234;
        cfg.Control.Tg = -500;
        cfg.Control.Cos = 894;
        cfg.Control.Hysteresis = -5;
        cfg.Control.CurrentMultiplier = 10;
        cfg.Control.RatedVoltage = 400;
        // Fields in brace order are Mode, four values, then -125. omStage3Phase goes out as mode
        // word 7.
        cfg.Outputs[11] = {omStage3Phase, 20, 21, 22, 23, -125};

        // Write blocks cover different field sets. Both unlock blocks start with UnlockWrite, and
        // the Cos control block adds Cos before Hysteresis, CurrentMultiplier and RatedVoltage.
        // Negative fields go out as 16-bit two's complement.
        QCOMPARE(BlockWords(cfg, Blocks::WriteUnlockTg), QList<quint16>({0x1234, quint16(-500)}));
        QCOMPARE(BlockWords(cfg, Blocks::WriteUnlockCos), QList<quint16>({0x1234}));
        QCOMPARE(BlockWords(cfg, Blocks::WriteControlTg), QList<quint16>({quint16(-5), 10, 400}));
        QCOMPARE(BlockWords(cfg, Blocks::WriteControlCos), QList<quint16>({894, quint16(-5), 10, 400}));
        // The write block of an output depends on its mode. Output index 11 starts at register
        // 167, and index 1 at 107 as outputBlockLength checks.
        const TRegisterBlock out12 = OutputWriteBlock(11, cfg.Outputs[11].Mode);
        QCOMPARE(out12.start, quint16(167));
        QCOMPARE(BlockWords(cfg, out12), QList<quint16>({7, 20, 21, 22, 23, quint16(-125)}));

        // The words of a write, put on the wire and read back into an empty
        // record, give the same fields.
        TConfig back{};
        // -500 is 0xFE0C as 16 bits and is the second register of Configuration, so its bytes sit
        // at offset 2.
        const QByteArray wire = WordsToRegs(BlockWords(cfg, Blocks::Configuration));
        QCOMPARE(wire.mid(2, 2), QByteArray::fromHex("fe0c")); // -500, high byte first
        QCOMPARE(StoreReply(back, Blocks::Configuration, wire), 27);
        // After Configuration's 27 registers, Outputs stores 72. The byte compare then requires
        // these two stores to restore every byte in which cfg differs from an empty record.
        QCOMPARE(StoreReply(back, Blocks::Outputs, WordsToRegs(BlockWords(cfg, Blocks::Outputs))), 72);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&back), sizeof back),
                 QByteArray(reinterpret_cast<const char *>(&cfg), sizeof cfg));

        // Words of a write request stored as the device would.
        TConfig dev{};
        // StoreWords takes the words of a write request and returns the 4 stored; AutoConfig stays
        // 0.
        QCOMPARE(StoreWords(dev, Blocks::WriteConnection, {5, 2, 1, 1}), 4);
        QCOMPARE(dev.Connection.ModbusAddr, quint16(5));
        QCOMPARE(dev.Connection.RS485Frame, quint16(1));
        QCOMPARE(dev.Mode, quint16(1));
        QCOMPARE(dev.AutoConfig, quint16(0));
    }

    void outputBlockLength_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("length");
        // Mode code 0 writes only the mode word, codes 11 and 12 write five words, and the other
        // codes listed write six.
        QTest::newRow("off") << 0 << 1;
        QTest::newRow("stage L1") << 1 << 6;
        QTest::newRow("3-phase") << 7 << 6;
        QTest::newRow("power guard") << 8 << 6;
        QTest::newRow("supply error") << 11 << 5;
        QTest::newRow("compensation error") << 12 << 5;
        QTest::newRow("THDu") << 14 << 6;
        QTest::newRow("temperature") << 16 << 6;
    }
    void outputBlockLength()
    {
        QFETCH(int, code);
        QFETCH(int, length);
        QCOMPARE(OutputBlockLength(quint16(code)), length);
        QCOMPARE(int(OutputWriteBlock(1, quint16(code)).count), length);
        // The start depends on the output index only: 107 for index 1, whatever the mode.
        QCOMPARE(int(OutputWriteBlock(1, quint16(code)).start), 107);
    }

    void registerLookup()
    {
        // Registers are looked up per kind; holding 28 and input 78 fall in no block and give
        // nullptr.
        QCOMPARE(BlockContaining(TRegisterKind::rkInput, 50), &Blocks::Online1);
        QCOMPARE(BlockContaining(TRegisterKind::rkInput, 509), &Blocks::Online6);
        QCOMPARE(BlockContaining(TRegisterKind::rkHolding, 172), &Blocks::Outputs);
        QCOMPARE(BlockContaining(TRegisterKind::rkHolding, 28), nullptr);
        QCOMPARE(BlockContaining(TRegisterKind::rkInput, 78), nullptr);
        // ReplyRegister reads register 1 of a reply, or gives -1 when the reply holds only one
        // register.
        QCOMPARE(ReplyRegister(regs({0, 13}), 1), 13);
        QCOMPARE(ReplyRegister(regs({0}), 1), -1);
    }

    void serialNumberText_data()
    {
        QTest::addColumn<quint16>("prefix");
        QTest::addColumn<quint32>("sn");
        QTest::addColumn<QString>("text");
        // The prefix is padded to three digits and SN to seven. Only when both are all ones is the
        // number part left empty.
        QTest::newRow("nothing stored") << quint16(65535) << 4294967295u << QStringLiteral("Nr: ");
        QTest::newRow("SN all ones, real prefix") << quint16(12) << 4294967295u << QStringLiteral("Nr: 012-4294967295");
        QTest::newRow("prefix all ones") << quint16(65535) << 345u << QStringLiteral("Nr: 65535-0000345");
        QTest::newRow("padded") << quint16(12) << 345u << QStringLiteral("Nr: 012-0000345");
        QTest::newRow("full width") << quint16(999) << 9999999u << QStringLiteral("Nr: 999-9999999");
    }
    void serialNumberText()
    {
        QFETCH(quint16, prefix);
        QFETCH(quint32, sn);
        QFETCH(QString, text);
        QCOMPARE(SerialNumberText(prefix, sn), text);
    }

    void identificationTexts()
    {
        QCOMPARE(FwVersionToStr(0x010300), QStringLiteral("1.3.0"));
        // Only the low three bytes form the version; the top byte is ignored.
        QCOMPARE(FwVersionToStr(0xFF0A0B0C), QStringLiteral("10.11.12"));
        QCOMPARE(FirmwareText(0), QStringLiteral("Fw.: 0.0.0"));
        QCOMPARE(ProductionDateText({2021, 3, 4}), QStringLiteral("Data produkcji: 2021-03-04"));
        // An impossible date leaves only the label. LastSyncText checks leap years and hours, so
        // 2024-02-29 passes while 2023-02-29 and hour 24 fail, and a failed sync date also changes
        // the label.
        QCOMPARE(ProductionDateText({2021, 13, 40}), QStringLiteral("Data produkcji:"));
        QCOMPARE(LastSyncText({2024, 2, 29, 23, 5}), QStringLiteral("Synch.: 2024-02-29 23:05"));
        QCOMPARE(LastSyncText({2023, 2, 29, 23, 5}), QStringLiteral("Synchronizacja:"));
        QCOMPARE(LastSyncText({2024, 2, 28, 24, 0}), QStringLiteral("Synchronizacja:"));
    }
};

// Runs without an application object, since only data and text functions are used.
QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
