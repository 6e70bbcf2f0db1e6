/*
 * Unit tests for a single profile entry: the packed 32-bit date-time stamp and its conversions,
 * the register record that carries an entry, summer-time display, the ordering of entries, and the
 * text and layout of the table cells. Each slot builds TProfile values directly and checks them
 * against the free conversion and formatting functions. Data-driven slots pair a _data method that
 * adds rows with the slot that QFETCHes them. numberCells switches the default locale to Polish
 * and sets it back to the C locale at its end, so later slots run under C again.
 */
#include <QtTest>

#include "profile/profileentry.h"
#include "profile/profileformat.h"
#include "profile/profiletable.h"
#include "profile/profiletexts.h"

namespace
{

// Packs a calendar date and time into a stamp by way of a QDateTime. The optional returned by
// MakeProfileDateTime is dereferenced unchecked, so callers must pass dates that exist.
quint32 stamp(int year, int month, int day, int hour, int minute)
{
    return DateTimeToProfileDT(*MakeProfileDateTime(year, month, day, hour, minute));
}

// Builds an entry with distinct values in most fields, used as the input to the record round trip.
// The last power is 65535 to reach the top of the 16-bit range, and the outputs mask sets bits 0
// and 11.
TProfile sampleEntry()
{
    TProfile e{};
    // This is the stamp that stampConversion_data lists as 2021-10-06 10:15.
    e.DateTime = 0x1528628F;
    SetProfilePowers(e, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 65535});
    e.Temperature = -5;
    e.AttachedOutputs = 0x0801;
    e.Status = 0x2001;
    e.Errors = 0x21;
    for (int i = 0; i < ProfileHarmonicCount; ++i)
        e.HarmonicDistortion[i] = quint16(100 + i);
    e.Multiplier = 25;
    return e;
}

} // namespace

class TestProfileEntry : public QObject
{
    Q_OBJECT
private slots:
    // The rows show the stamp's layout: the year less 2000 in the top eight bits, then month at
    // bit 18, day at bit 12, hour at bit 6 and minute in the low six bits. So 255<<24 | 12<<18 |
    // 31<<12 | 23<<6 | 59 is 2255-12-31 23:59, the latest stamp. A stamp that is zero, the
    // empty-slot marker, or that names no real date or time shows as the zero date-time 1899-12-30
    // 00:00.
    void stampConversion_data()
    {
        QTest::addColumn<quint32>("stamp");
        QTest::addColumn<QString>("shown");
        QTest::newRow("2021-10-06 10:15") << quint32(0x1528628F) << "2021-10-06 10:15";
        QTest::newRow("zero") << quint32(0) << "1899-12-30 00:00";
        QTest::newRow("empty slot") << ProfileEmptyStamp << "1899-12-30 00:00";
        // Each of these rows has year 21 but one field out of range (day 0, a 31st of February,
        // minute 60). The stamp must be rejected as a whole, not normalised into a neighbouring
        // date.
        QTest::newRow("day 0") << (quint32(21) << 24 | 1u << 18) << "1899-12-30 00:00";
        QTest::newRow("31 February") << (quint32(21) << 24 | 2u << 18 | 31u << 12) << "1899-12-30 00:00";
        QTest::newRow("minute 60") << (quint32(21) << 24 | 2u << 18 | 1u << 12 | 60u) << "1899-12-30 00:00";
        QTest::newRow("2255-12-31 23:59")
            << (quint32(255) << 24 | 12u << 18 | 31u << 12 | 23u << 6 | 59u) << "2255-12-31 23:59";
    }
    // Converts each stamp to a QDateTime and back. The shown text checks the decoding, and the
    // zero seconds check that stamps carry whole minutes. The reverse conversion must give the
    // stamp back only when IsProfileDTValid accepts it.
    void stampConversion()
    {
        QFETCH(quint32, stamp);
        QFETCH(QString, shown);
        const QDateTime dt = ProfileDTToDateTime(stamp);
        QCOMPARE(ProfileDateTimeToStr(dt), shown);
        QCOMPARE(dt.time().second(), 0);
        // Valid stamps convert back; the zero date-time becomes stamp 0.
        QCOMPARE(DateTimeToProfileDT(dt), IsProfileDTValid(stamp) ? stamp : 0u);
    }

    // DecodeProfileDT splits the bit fields without checking them, so the empty-slot marker yields
    // parts out of range, such as month 63. Callers must validate before using the parts as a
    // date.
    void decodeWithoutValidation()
    {
        const TProfileDTParts p = DecodeProfileDT(ProfileEmptyStamp);
        QCOMPARE(p.Year, 2255);
        QCOMPARE(p.Month, 63);
        QCOMPARE(p.Minute, 63);
    }

    // The stamp holds only the years 2000 to 2255. A date one minute before or after that span,
    // and an invalid QDateTime, all encode as 0 rather than wrapping into the eight-bit year
    // field.
    void yearsOutsideTheStampGiveZero()
    {
        QCOMPARE(DateTimeToProfileDT(*MakeProfileDateTime(1999, 12, 31, 23, 59)), 0u);
        QCOMPARE(DateTimeToProfileDT(*MakeProfileDateTime(2256, 1, 1, 0, 0)), 0u);
        QCOMPARE(DateTimeToProfileDT(QDateTime()), 0u);
        // Seconds are dropped.
        QCOMPARE(DateTimeToProfileDT(QDateTime(QDate(2021, 10, 6), QTime(10, 15, 42, 500), Qt::UTC)), 0x1528628Fu);
    }

    // Each row encodes sampleEntry with regsSent registers and decodes it expecting profileSize
    // registers. lengthByteDelta alters the first byte, which the decoder checks as a length. A
    // record decodes only when the register count matches and the length byte is untouched.
    void recordDecoding_data()
    {
        QTest::addColumn<int>("profileSize");
        QTest::addColumn<int>("regsSent");
        QTest::addColumn<int>("lengthByteDelta");
        QTest::addColumn<bool>("valid");
        QTest::newRow("40 of 40") << 40 << 40 << 0 << true;
        QTest::newRow("39 of 39") << 39 << 39 << 0 << true;
        QTest::newRow("40 sent for 39") << 39 << 40 << 0 << false;
        QTest::newRow("39 sent for 40") << 40 << 39 << 0 << false;
        QTest::newRow("length byte wrong") << 40 << 40 << 2 << false;
        QTest::newRow("nothing") << 40 << 0 << 0 << false;
    }
    void recordDecoding()
    {
        QFETCH(int, profileSize);
        QFETCH(int, regsSent);
        QFETCH(int, lengthByteDelta);
        QFETCH(bool, valid);
        const TProfile e = sampleEntry();
        QByteArray data = EncodeProfileRecord(e, regsSent);
        // Shifts the first byte by the row's delta; a delta of 0 leaves the record as encoded.
        data[0] = char(data[0] + lengthByteDelta);
        const auto decoded = DecodeProfileRecord(data, profileSize);
        QCOMPARE(decoded.has_value(), valid);
        if (!valid)
            return;
        // High byte first, stamp high word first.
        QCOMPARE(quint8(data[2]), quint8(0x15));
        // The stamp sits big-endian in bytes 2 to 5, so 0x1528628F puts 0x15 at byte 2 and 0x8F at
        // byte 5.
        QCOMPARE(quint8(data[5]), quint8(0x8F));
        QCOMPARE(decoded->DateTime, e.DateTime);
        QCOMPARE(decoded->Power.QML3, e.Power.QML3);
        QCOMPARE(decoded->Temperature, e.Temperature);
        QCOMPARE(decoded->Errors, e.Errors);
        QCOMPARE(decoded->HarmonicDistortion[20], e.HarmonicDistortion[20]);
        // A 39-register record has no room for the multiplier, so the decoded entry keeps 0; only
        // the 40-register form brings back 25.
        QCOMPARE(decoded->Multiplier, profileSize == 40 ? e.Multiplier : quint16(0));
    }

    // Summer time shows an hour later, from 02:00 stored time on the last Sunday of March until
    // 01:59 stored time on the last Sunday of October. So 2021-03-28 02:00 shows as 03:00,
    // 2021-10-31 01:59 shows as 02:59, and 02:00 that day stays as stored. The 2024 row checks
    // that the last Sunday can be the 31st itself. The zero date-time passes unchanged.
    void summerTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("shown");
        auto t = [](int y, int mo, int d, int h, int mi) { return *MakeProfileDateTime(y, mo, d, h, mi); };
        QTest::newRow("15 July") << t(2021, 7, 15, 2, 30) << "2021-07-15 03:30";
        QTest::newRow("15 January") << t(2021, 1, 15, 2, 30) << "2021-01-15 02:30";
        QTest::newRow("March change 01:59") << t(2021, 3, 28, 1, 59) << "2021-03-28 01:59";
        QTest::newRow("March change 02:00") << t(2021, 3, 28, 2, 0) << "2021-03-28 03:00";
        QTest::newRow("October change 01:59") << t(2021, 10, 31, 1, 59) << "2021-10-31 02:59";
        QTest::newRow("October change 02:00") << t(2021, 10, 31, 2, 0) << "2021-10-31 02:00";
        QTest::newRow("March 31 is Sunday") << t(2024, 3, 31, 2, 0) << "2024-03-31 03:00";
        QTest::newRow("zero date-time") << ProfileZeroDateTime() << "1899-12-30 00:00";
    }
    // Checks ToSummerTime directly, then through the table's date-time cell, which starts from a
    // stamp. The zero date-time encodes as stamp 0, and the cell must still show the same text.
    void summerTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, shown);
        QCOMPARE(ProfileDateTimeToStr(ToSummerTime(time)), shown);
        // The table shows the same.
        TProfile e{};
        e.DateTime = DateTimeToProfileDT(time);
        QCOMPARE(ProfileCellText(e, ProfileColDateTime), shown);
    }

    // SortProfile must put every stamp that is no valid date (zero and a 31st of February here)
    // before the valid ones, then order the valid stamps by time. The pair 2021-04-30 23:59 and
    // 2021-05-01 00:00 checks ordering across a month boundary.
    void sortOldestFirstInvalidFirst()
    {
        const quint32 february31 = quint32(21) << 24 | 2u << 18 | 31u << 12;
        QList<TProfile> list;
        for (quint32 s : {stamp(2021, 5, 1, 0, 0), quint32(0), stamp(2020, 1, 1, 0, 0), stamp(2021, 8, 15, 0, 0),
                          february31, stamp(2021, 4, 30, 23, 59)}) {
            TProfile e{};
            e.DateTime = s;
            list.append(e);
        }
        SortProfile(list);
        QList<quint32> order;
        for (const TProfile &e : list)
            order.append(e.DateTime);
        QCOMPARE(order[0] | order[1], february31); // the two invalid ones, in any order
        QCOMPARE(order.mid(2), (QList<quint32>{stamp(2020, 1, 1, 0, 0), stamp(2021, 4, 30, 23, 59),
                                               stamp(2021, 5, 1, 0, 0), stamp(2021, 8, 15, 0, 0)}));
    }

    // FProfileComparer is a strict less-than. An invalid stamp compares equal to zero in both
    // directions, and an invalid stamp is less than a valid one.
    void invalidStampsSortWithZero()
    {
        TProfile bad{}, zero{}, good{};
        bad.DateTime = quint32(21) << 24 | 2u << 18 | 31u << 12; // 31 February
        good.DateTime = stamp(2000, 1, 1, 0, 0);
        QVERIFY(!FProfileComparer(bad, zero));
        QVERIFY(!FProfileComparer(zero, bad));
        QVERIFY(FProfileComparer(bad, good));
    }

    // Flag columns show one character per bit, lowest bit first. Outputs show x or - across twelve
    // places; errors use six letters and status fourteen, each letter in the place of its bit. For
    // example, 0x2001 sets bits 0 and 13, giving F first and C last. With 0xFFFF, only as many
    // letters appear as the column has places.
    void flagTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("outputs 1 and 12") << int(ProfileColOutputs) << 0x0801 << "x----------x";
        QTest::newRow("no outputs") << int(ProfileColOutputs) << 0 << "------------";
        QTest::newRow("errors 5") << int(ProfileColErrors) << 5 << "P-S---";
        QTest::newRow("error R") << int(ProfileColErrors) << 0x20 << "-----R";
        QTest::newRow("all errors") << int(ProfileColErrors) << 0xFFFF << "PZSKOR";
        QTest::newRow("status F and C") << int(ProfileColStatus) << 0x2001 << "F------------C";
        QTest::newRow("all status") << int(ProfileColStatus) << 0xFFFF << "FMLUTEZRAPDOSC";
    }
    void flagTexts()
    {
        QFETCH(int, column);
        QFETCH(int, mask);
        QFETCH(QString, text);
        TProfile e{};
        // One mask goes into all three flag fields, so each row only needs to name its column.
        e.AttachedOutputs = e.Errors = e.Status = quint16(mask);
        QCOMPARE(ProfileCellText(e, column), text);
    }

    // A power cell shows raw × multiplier × 0.0001 kW with three decimals, six wide: 1234 × 25 =
    // 30850 gives 3.085. The multiplier cell shows its value divided by ten, and harmonics show
    // raw divided by ten with one decimal. Temperature shows the integer five wide, except the
    // sentinels -300 and -273, which show sensor messages.
    void numberCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<QString>("text");
        QTest::newRow("power x25") << int(ProfileColFirstPower) << 1234 << 25 << " 3.085";
        QTest::newRow("multiplier 25") << int(ProfileColMultiplier) << 0 << 25 << "   2.5";
        // The product is taken beyond 16 bits.
        QTest::newRow("largest power") << ProfileColFirstPower + 11 << 65535 << 10 << "65.535";
        QTest::newRow("harmonic 1") << int(ProfileColFirstHarmonic) << 1 << 10 << "   0.1";
        // 1234 / 10 = 123.4, right-aligned in six places, in the last harmonic column,
        // ProfileColFirstHarmonic + 20.
        QTest::newRow("last harmonic") << ProfileColFirstHarmonic + 20 << 1234 << 10 << " 123.4";
        QTest::newRow("temperature -300") << int(ProfileColTemperature) << -300 << 10 << ProfileTexts::SensorCrcError;
        QTest::newRow("temperature -273") << int(ProfileColTemperature) << -273 << 10 << ProfileTexts::NoSensor;
        QTest::newRow("temperature -5") << int(ProfileColTemperature) << -5 << 10 << "   -5";
        QTest::newRow("temperature 0") << int(ProfileColTemperature) << 0 << 10 << "    0";
    }
    void numberCells()
    {
        QFETCH(int, column);
        QFETCH(int, raw);
        QFETCH(int, multiplier);
        QFETCH(QString, text);
        // The cell texts never follow the locale.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        TProfile e{};
        e.Multiplier = quint16(multiplier);
        e.Temperature = qint16(raw);
        // Puts raw into the power or harmonic slot that the column names. The temperature and
        // multiplier are set on every row, but only their own columns read them.
        if (column >= ProfileColFirstPower && column < ProfileColFirstPower + ProfilePowerCount) {
            auto powers = ProfilePowers(e);
            powers[column - ProfileColFirstPower] = quint16(raw);
            SetProfilePowers(e, powers);
        }
        if (column >= ProfileColFirstHarmonic && column < ProfileColFirstHarmonic + ProfileHarmonicCount)
            e.HarmonicDistortion[column - ProfileColFirstHarmonic] = quint16(raw);
        QCOMPARE(ProfileCellText(e, column), text);
        // Sets the default locale back to C so later slots do not run under the Polish one.
        QLocale::setDefault(QLocale::c());
    }

    // Compares FormatFixed and FormatInt with printf formatting over every thirteenth raw value
    // and multipliers up to 65535, using the same scaling as the power and harmonic cells. The
    // integer check spans the signed 16-bit range in the five-wide temperature layout.
    void numberTextsMatchQtFormatting()
    {
        for (int raw = 0; raw <= 65535; raw += 13) {
            for (int multiplier : {1, 3, 10, 25, 65535}) {
                const double v = raw * (multiplier * 0.1 * 0.001);
                QCOMPARE(FormatFixed(v, 6, 3), QString::asprintf("%6.3f", v));
            }
            QCOMPARE(FormatFixed(raw * 0.1, 6, 1), QString::asprintf("%6.1f", raw * 0.1));
            QCOMPARE(FormatInt(raw - 32768, 5), QString::asprintf("%5d", raw - 32768));
        }
        // Exact halves round away from zero.
        QCOMPARE(FormatFixed(0.8125, 6, 3), QStringLiteral(" 0.813"));
        // 0.0625 is exact in binary, so it is a true tie and must round up to 0.063; likewise
        // -0.25 must become -0.3, not -0.2.
        QCOMPARE(FormatFixed(0.0625, 6, 3), QStringLiteral(" 0.063"));
        QCOMPARE(FormatFixed(-0.25, 6, 1), QStringLiteral("  -0.3"));
        // With no width given, the five digits of 65535 come back unpadded.
        QCOMPARE(FormatInt(65535), QStringLiteral("65535"));
    }

    // Spot-checks the column table: titles, widths and tooltip hints at the date, power, outputs,
    // harmonic, temperature and multiplier positions. Index 16 holds the first IHDu title and 34
    // the last.
    void columns()
    {
        const auto &cols = ProfileColumns();
        QCOMPARE(cols.size(), ProfileColumnCount);
        QCOMPARE(cols[0].title, QStringLiteral("Data i czas"));
        QCOMPARE(cols[0].width, 120);
        QCOMPARE(cols[4].title, QStringLiteral("P- L1 [kW]"));
        QCOMPARE(cols[12].title, QStringLiteral("Q- L3 [kvar]"));
        QCOMPARE(cols[ProfileColOutputs].hint, QStringLiteral("Załączone stopnie"));
        QCOMPARE(cols[15].width, 80);
        QCOMPARE(cols[16].title, QStringLiteral("IHDu (3h) L1 [%]"));
        QCOMPARE(cols[16].width, 96);
        QCOMPARE(cols[34].title, QStringLiteral("IHDu (11h) L3 [%]"));
        QCOMPARE(cols[ProfileColTemperature].title, QStringLiteral("Temp. ['C]"));
        QCOMPARE(cols[ProfileColTemperature].hint, QStringLiteral("Temperatura"));
        QCOMPARE(cols[ProfileColMultiplier].title, QStringLiteral("Mnożna"));
        // A column index one past the end yields an empty string rather than failing.
        QCOMPARE(ProfileCellText(TProfile{}, ProfileColumnCount), QString());
    }
};

// No application object is created; the functions under test are called directly.
QTEST_APPLESS_MAIN(TestProfileEntry)
#include "tst_profileentry.moc"
