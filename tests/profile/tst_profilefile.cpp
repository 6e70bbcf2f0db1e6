/*
 * Tests for the .pro text file. The file has a first line with the newest entry's date and time,
 * then a header line of column titles, then one ';'-separated line per entry, in Windows-1250 with
 * CRLF line ends. Slots write files through SaveProfile and SaveProfileFile and read them through
 * LoadProfile and ReadProfileFile. They also check the refusal messages, the names built beside a
 * file, date-time parsing, the code page table and number parsing. One temporary directory serves
 * every slot, which writes through write and reads through read, and initTestCase makes Polish the
 * default locale for the whole run.
 */
#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "profile/profilefile.h"
#include "profile/windows1250.h"

namespace
{

// Holds the 39 column titles of the current header, the last being the multiplier; the older
// layout has the first 38.
const QString Header = QStringLiteral(
    "Data i czas;P+ L1 [kW];P+ L2 [kW];P+ L3 [kW];P- L1 [kW];P- L2 [kW];P- L3 [kW];Q+ L1 [kvar];Q+ L2 [kvar];"
    "Q+ L3 [kvar];Q- L1 [kvar];Q- L2 [kvar];Q- L3 [kvar];Zał. stopnie;THDu L1 [%];THDi L1 [%];IHDu (3h) L1 [%];"
    "IHDu (5h) L1 [%];IHDu (7h) L1 [%];IHDu (9h) L1 [%];IHDu (11h) L1 [%];THDu L2 [%];THDi L2 [%];IHDu (3h) L2 [%];"
    "IHDu (5h) L2 [%];IHDu (7h) L2 [%];IHDu (9h) L2 [%];IHDu (11h) L2 [%];THDu L3 [%];THDi L3 [%];IHDu (3h) L3 [%];"
    "IHDu (5h) L3 [%];IHDu (7h) L3 [%];IHDu (9h) L3 [%];IHDu (11h) L3 [%];Temperatura [ºC];Błędy;Status;Mnożnik");

// The header as the files hold it (Windows-1250, degree sign 0xB0).
QByteArray header1250(bool withMultiplier = true)
{
    // Encodes the header to the file's code page. Without the multiplier, the last title and its
    // separator are cut off, their length counted in single-byte code page characters.
    QByteArray h = ToWindows1250(Header);
    if (!withMultiplier)
        h.chop(int(strlen(";Mno\xBFnik")));
    return h;
}

// An entry line: date, 12 powers, outputs, 21 harmonics, temperature,
// errors, then the tail (status and multiplier, or status alone).
QByteArray entryLine(const QByteArray &power, const QByteArray &harmonic, const QByteArray &temperature,
                     const QByteArray &tail)
{
    // Every line starts with the stamp 2021-10-06 10:15, which readBack expects back as
    // 0x1528628F.
    QByteArray line = "2021-10-06 10:15;";
    for (int i = 0; i < 12; ++i)
        line += power + ';';
    line += "4095;";
    for (int i = 0; i < 21; ++i)
        line += harmonic + ';';
    // Errors are fixed at 5. The tail supplies status and multiplier for 39 fields, or status
    // alone for 38.
    return line + temperature + ";5;" + tail;
}

// A line in the current layout: powers of 1.234, harmonics of 0.1, temperature -5, status 8193 and
// multiplier 1.0.
const QByteArray StdLine = entryLine(" 1.234", "   0.1", "   -5", "8193;   1.0");

// Puts the terminator after every line, including the last; rows that need no final line end
// append the last line by hand.
QByteArray file(std::initializer_list<QByteArray> lines, const QByteArray &end = "\r\n")
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + end;
    return out;
}

// Compares the two entries byte by byte, so a difference in any field fails at once.
bool sameEntry(const TProfile &a, const TProfile &b)
{
    return std::memcmp(&a, &b, sizeof(TProfile)) == 0;
}

// Builds ten entries that reach field extremes. Powers, harmonics, status and errors cycle through
// values from 0 to 65535, and temperatures include both sensor sentinels as well as -32768 and
// 32767. Years run 2000 + 25n for n from 0 to 9, and the day 1 + 3n is at most 28, so every date
// exists.
QList<TProfile> sampleProfile()
{
    QList<TProfile> list;
    const quint16 values[] = {0, 1, 9, 10, 999, 1234, 32767, 40000, 65534, 65535};
    for (int n = 0; n < 10; ++n) {
        TProfile e{};
        e.DateTime = DateTimeToProfileDT(*MakeProfileDateTime(2000 + 25 * n, 1 + n, 1 + 3 * n, 2 * n, 6 * n));
        std::array<quint16, ProfilePowerCount> powers{};
        for (int i = 0; i < ProfilePowerCount; ++i)
            powers[i] = values[(n + i) % 10];
        SetProfilePowers(e, powers);
        e.Temperature = qint16(QList<int>{-300, -273, -5, 0, 32767, -32768, 25, 1, -1, 100}[n]);
        // Outputs step by 409, up to 3681, which stays within the twelve output bits.
        e.AttachedOutputs = quint16(n * 409);
        e.Status = values[(n + 3) % 10];
        e.Errors = values[(n + 5) % 10];
        for (int i = 0; i < ProfileHarmonicCount; ++i)
            e.HarmonicDistortion[i] = values[(n + i) % 10];
        e.Multiplier = ProfileDefaultMultiplier;
        list.append(e);
    }
    list[3].DateTime = 0; // the zero date-time comes back as stamp 0
    return list;
}

} // namespace

// The directory member lives as long as the test object, so files stay until the run ends; most
// slots reuse a fixed name and overwrite it.
class TestProfileFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;

    // Writes bytes to a file in the temporary directory and returns its path, or an empty string
    // if they could not be written whole.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }

    // Reads a whole file, or returns an empty array if it cannot be opened.
    QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // The Polish locale uses a decimal comma, so every number written or read while it is the
    // default shows that the file format ignores the locale.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Numbers in the files never follow the locale.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    }

    // Builds the expected line by hand. PPL1 1234 with multiplier 3 is 0.3702 kW, written "
    // 0.370"; the other eleven powers are zero; the first harmonic 1 is 0.1; status 0x2001 is
    // written as 8193; multiplier 3 as 0.3. The last field has no separator after it.
    void headerAndLineLayout()
    {
        QCOMPARE(ProfileFileHeader(), Header);
        // 38 separators give 39 fields.
        QCOMPARE(ProfileFileHeader().count(u';'), 38);

        TProfile e{};
        e.DateTime = 0x1528628F;
        e.Power.PPL1 = 1234;
        e.Multiplier = 3;
        e.AttachedOutputs = 4095;
        e.HarmonicDistortion[0] = 1;
        e.Temperature = -5;
        e.Errors = 5;
        e.Status = 0x2001;
        QString expected = "2021-10-06 10:15; 0.370;";
        for (int i = 0; i < 11; ++i)
            expected += " 0.000;";
        expected += "4095;   0.1;";
        for (int i = 0; i < 20; ++i)
            expected += "   0.0;";
        expected += "   -5;5;8193;   0.3";
        QCOMPARE(ProfileToLine(e), expected);
    }

    // Saving and loading the sample must bring every entry back bit for bit, including the zero
    // stamp and the temperature extremes. A second save of the loaded list must reproduce the
    // file's bytes.
    void roundTripMultiplier10IsExact()
    {
        const QList<TProfile> profile = sampleProfile();
        const QDateTime last = *MakeProfileDateTime(2021, 10, 6, 10, 15);
        const QString path = dir.filePath("exact.pro");
        QVERIFY(SaveProfile(path, profile, last));

        QList<TProfile> loaded;
        QDateTime loadedLast;
        bool withMultiplier = false;
        QVERIFY(LoadProfile(path, loaded, loadedLast, withMultiplier));
        QVERIFY(withMultiplier);
        QCOMPARE(loadedLast, last);
        QCOMPARE(loaded.size(), profile.size());
        for (int i = 0; i < profile.size(); ++i)
            QVERIFY2(sameEntry(loaded[i], profile[i]), qPrintable(QString::number(i)));

        // Saved again, the file is the same byte for byte.
        const QString again = dir.filePath("again.pro");
        QVERIFY(SaveProfile(again, loaded, loadedLast));
        QCOMPARE(read(again), read(path));
    }

    // Saves a lone entry with an invalid QDateTime. The first line becomes the zero date-time
    // text, followed by the header and one entry line.
    void fileBytesAreWindows1250WithCrLf()
    {
        TProfile e{};
        e.DateTime = 0x1528628F;
        e.Multiplier = 10;
        const QString path = dir.filePath("bytes.pro");
        QVERIFY(SaveProfile(path, {e}, QDateTime()));
        const QByteArray bytes = read(path);
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the empty rest
        QCOMPARE(lines[0], QByteArray("1899-12-30 00:00\r"));
        QCOMPARE(lines[1], header1250() + '\r');
        QVERIFY(lines[1].contains("Za\xB3. stopnie"));
        QVERIFY(lines[1].contains("Temperatura [\xB0"
                                  "C];B\xB3\xEA"
                                  "dy;Status;Mno\xBFnik\r"));
        QVERIFY(lines[2].startsWith("2021-10-06 10:15; 0.000;"));
        QVERIFY(lines[2].endsWith(";   1.0\r"));
        QCOMPARE(lines[3], QByteArray());
        // Every LF must follow a CR, so no bare LF line end is written.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    }

    // Each row reads one line and checks one field. A power is the shown kW divided by multiplier
    // × 0.0001, so 0.370 with multiplier 0.3 gives 1233.3, stored as 1233. A harmonic is ten times
    // the value, rounded half to even, so 0.25 gives 2 and 0.75 gives 8.
    void readBack_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        QTest::newRow("multiplier 3: 0.370 -> 1233")
            << entryLine(" 0.370", "   0.0", "    0", "0;   0.3") << "PPL1" << 1233;
        QTest::newRow("temperature -5") << StdLine << "Temperature" << -5;
        // A temperature beyond the signed range wraps to 16 bits: 65531 - 65536 = -5.
        QTest::newRow("temperature 65531 -> -5")
            << entryLine(" 0.000", "   0.0", "65531", "0;   1.0") << "Temperature" << -5;
        QTest::newRow("harmonic 0.1 -> 1") << StdLine << "THDu L1" << 1;
        QTest::newRow("harmonic tie to even down") << entryLine(" 0.000", "  0.25", "0", "0;1.0") << "THDu L1" << 2;
        QTest::newRow("harmonic tie to even up") << entryLine(" 0.000", "  0.75", "0", "0;1.0") << "THDu L1" << 8;
        // 65.537 with multiplier 1.0 (raw 10) gives 65537, whose low 16 bits are 1.
        QTest::newRow("power low 16 bits") << entryLine("65.537", "0", "0", "0;1.0") << "PPL1" << 1;
        // 3.085 / (25 × 0.0001) = 1234.
        QTest::newRow("multiplier 2.5") << entryLine(" 3.085", "0", "0", "0;   2.5") << "PPL1" << 1234;
        QTest::newRow("status with multiplier") << StdLine << "Status" << 8193;
        QTest::newRow("outputs") << StdLine << "AttachedOutputs" << 4095;
        QTest::newRow("errors") << StdLine << "Errors" << 5;
        // Exponent notation is accepted: 1.5 kW with multiplier 1 gives 1500.
        QTest::newRow("exponent") << entryLine("1.5e0", "0", "0", "0;1") << "PPL1" << 1500;
    }
    // Wraps the row's line in a date line and the current header. The map turns the row's field
    // name into that field's value, with -99999 for an unknown name so a misspelt row fails.
    void readBack()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, field);
        QFETCH(int, value);
        const QString path = write("readback.pro", file({"2021-10-06 10:15", header1250(), line}));
        QList<TProfile> profile;
        QDateTime last;
        bool withMultiplier = false;
        QVERIFY(LoadProfile(path, profile, last, withMultiplier));
        QCOMPARE(profile.size(), 1);
        const TProfile &e = profile[0];
        QCOMPARE(e.DateTime, 0x1528628Fu);
        const QMap<QString, int> fields = {
            {"PPL1", e.Power.PPL1}, {"Temperature", e.Temperature}, {"THDu L1", e.HarmonicDistortion[0]},
            {"Status", e.Status},   {"Errors", e.Errors},           {"AttachedOutputs", e.AttachedOutputs},
        };
        QCOMPARE(fields.value(field, -99999), value);
    }

    // Each row gives the bytes, the entry count, whether a multiplier column was read, the last
    // entry's status and multiplier, and the serial from the header (empty if none). A file
    // holding only the first line loads with no entries.
    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("withMultiplier");
        QTest::addColumn<int>("status"); // of the last entry read
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<QString>("serial");

        const QByteArray first = "2021-10-06 10:15";
        const QByteArray oldLine = entryLine(" 1.234", "   0.1", "   -5", "77");
        QTest::newRow("only the first line") << file({first}) << 0 << false << -1 << -1 << "";
        QTest::newRow("first line without line end") << first << 0 << false << -1 << -1 << "";
        QTest::newRow("standard") << file({first, header1250(), StdLine, StdLine}) << 2 << true << 8193 << 10 << "";
        // Under the old header the line has status alone (77), and the loaded entry still gets
        // multiplier 10.
        QTest::newRow("without Mnożnik") << file({first, header1250(false), oldLine}) << 1 << false << 77 << 10 << "";
        QTest::newRow("empty line skipped") << file({first, header1250(), StdLine, "", StdLine}) << 2 << true << 8193
                                            << 10 << "";
        QTest::newRow("line of blanks skipped")
            << file({first, header1250(), StdLine, " \t", StdLine}) << 2 << true << 8193 << 10 << "";
        QTest::newRow("LF line ends") << file({first, header1250(), StdLine}, "\n") << 1 << true << 8193 << 10 << "";
        QTest::newRow("last line without line end")
            << file({first, header1250()}) + StdLine << 1 << true << 8193 << 10 << "";
        QByteArray header0xBA = header1250();
        header0xBA.replace('\xB0', '\xBA');
        // The degree sign may also be byte 0xBA in the header, and UTF-8 headers, with or without
        // a byte order mark, are recognised too.
        QTest::newRow("degree as 0xBA") << file({first, header0xBA, StdLine}) << 1 << true << 8193 << 10 << "";
        QTest::newRow("UTF-8 header") << file({first, Header.toUtf8(), StdLine}) << 1 << true << 8193 << 10 << "";
        QTest::newRow("UTF-8 with BOM") << file({"\xEF\xBB\xBF" + first, Header.toUtf8(), StdLine}) << 1 << true
                                        << 8193 << 10 << "";
        QTest::newRow("UTF-8 old header")
            << file({first, Header.toUtf8().replace(";Mnożnik", ""), oldLine}) << 1 << false << 77 << 10 << "";
        // Spaces inside and after the minute on the first line are accepted; it still reads as
        // 10:15.
        QTest::newRow("minute with spaces") << file({"2021-10-06 10: 15 "}) << 0 << false << -1 << -1 << "";
        // Text after the titles starting with ";Nr: " names the device, and ReadProfileFile
        // returns it as serial.
        QTest::newRow("device named in the header")
            << file({first, header1250() + ";Nr: 021-1234567", StdLine}) << 1 << true << 8193 << 10 << "021-1234567";
    }
    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        QFETCH(bool, withMultiplier);
        QFETCH(int, status);
        QFETCH(int, multiplier);
        QFETCH(QString, serial);

        const QString path = write("load.pro", bytes);
        QList<TProfile> profile(3); // replaced by the load
        QDateTime lastDT;
        // The list starts with three entries and the flag starts true, so the checks show the load
        // replaces both rather than appending or leaving them.
        bool flag = true;
        QVERIFY(LoadProfile(path, profile, lastDT, flag));
        QCOMPARE(profile.size(), count);
        QCOMPARE(flag, withMultiplier);
        QCOMPARE(ProfileDateTimeToStr(lastDT), QStringLiteral("2021-10-06 10:15"));
        if (count > 0) {
            QCOMPARE(int(profile.last().Status), status);
            QCOMPARE(int(profile.last().Multiplier), multiplier);
        }
        const auto data = ReadProfileFile(path);
        QVERIFY(data);
        QCOMPARE(data->serial, serial);
    }

    // A file that does not load whole is refused, with the line and what is
    // wrong in it, and nothing of it is taken.
    void refused_data()
    {
        // Each row's file must be refused with its line number and a specific reason; refused
        // checks the fixed first line of the message.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why"); // the second line of the message

        const QByteArray first = "2021-10-06 10:15";
        const QByteArray header = header1250();
        QTest::newRow("empty file") << QByteArray() << "Wiersz 1: plik jest pusty.";
        QTest::newRow("first line not a date")
            << file({"Profil", header, StdLine})
            << "Wiersz 1: zamiast daty najnowszego wpisu (RRRR-MM-DD GG:MM) jest „Profil”.";
        QTest::newRow("no header") << file({first, StdLine, StdLine})
                                   << "Wiersz 2: brak nagłówka kolumn (pierwsza kolumna „Data i czas”).";
        QTest::newRow("bad number in the middle")
            << file({first, header, StdLine, entryLine("x", "0", "0", "0;1.0"), StdLine})
            << "Wiersz 4: nieprawidłowa wartość w kolumnie „P+ L1 [kW]”: „x”.";
        QTest::newRow("bad harmonic") << file({first, header, entryLine("0", "0,5", "0", "0;1.0")})
                                      << "Wiersz 3: nieprawidłowa wartość w kolumnie „THDu L1 [%]”: „0,5”.";
        QTest::newRow("bad temperature") << file({first, header, entryLine("0", "0", "-5.5", "0;1.0")})
                                         << "Wiersz 3: nieprawidłowa wartość w kolumnie „Temperatura [ºC]”: „-5.5”.";
        QTest::newRow("bad status, old layout")
            << file({first, header1250(false), entryLine("0", "0", "0", "S")})
            << "Wiersz 3: nieprawidłowa wartość w kolumnie „Status”: „S”.";
        // StdLine.mid(16) keeps the line from its first separator on, so only the date changes, to
        // a 29th of February in a year that is not a leap year.
        QTest::newRow("impossible date")
            << file({first, header, StdLine, StdLine, "2021-02-29 10:15" + StdLine.mid(16)})
            << "Wiersz 5: nieprawidłowa wartość w kolumnie „Data i czas”: „2021-02-29 10:15”.";
        // Field counts are checked against the header, 39 under the current one, so an extra
        // field, an old 38-field line and a line with no separator are all refused.
        QTest::newRow("extra field") << file({first, header, StdLine + ";1"}) << "Wiersz 3: pól jest 40 zamiast 39.";
        QTest::newRow("old line under new header")
            << file({first, header, entryLine(" 1.234", "   0.1", "   -5", "77")})
            << "Wiersz 3: pól jest 38 zamiast 39.";
        QTest::newRow("no separator at all") << file({first, header, "2021-10-06 10:15"})
                                             << "Wiersz 3: pól jest 1 zamiast 39.";
        // Powers are stored divided by the multiplier.
        QTest::newRow("multiplier 0") << file({first, header, StdLine, entryLine(" 0.000", "0", "0", "0;   0.0")})
                                      << "Wiersz 4: Mnożnik jest równy 0, więc mocy nie da się z niego przeliczyć.";
        // A line of 1 MiB is refused at the 65536-byte limit.
        QTest::newRow("line far too long") << file({first, header, StdLine, QByteArray(1 << 20, '1')})
                                           << "Wiersz 4: wiersz dłuższy niż 65536 bajtów.";
    }
    // On refusal, the list, the last date-time and the flag must keep the values they had before
    // the call.
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        const QString path = write("refused.pro", bytes);
        // Two default entries, so an untouched list can be told from a cleared one.
        const QList<TProfile> before(2);
        QList<TProfile> profile = before;
        const QDateTime lastBefore = *MakeProfileDateTime(2001, 2, 3, 4, 5);
        QDateTime last = lastBefore;
        bool flag = true;
        QString message;
        QVERIFY(!LoadProfile(path, profile, last, flag, &message));
        QCOMPARE(message, QStringLiteral("Nie można wczytać pliku z profilem!\r\n") + why);
        QCOMPARE(profile.size(), before.size());
        QCOMPARE(last, lastBefore);
        QVERIFY(flag);
    }

    // SaveProfileFile writes the serial after the titles as ";Nr: " plus the text. ReadProfileFile
    // returns it together with the entries and the multiplier flag.
    void deviceSerialRoundTrips()
    {
        const QList<TProfile> profile = sampleProfile();
        const QDateTime last = *MakeProfileDateTime(2021, 10, 6, 10, 15);
        const QString path = dir.filePath("serial.pro");
        QVERIFY(SaveProfileFile(path, {profile, last, true, QStringLiteral("021-1234567")}));
        const QList<QByteArray> lines = read(path).split('\n');
        QCOMPARE(lines[1], header1250() + ";Nr: 021-1234567\r");
        const auto data = ReadProfileFile(path);
        QVERIFY(data);
        QCOMPARE(data->serial, QStringLiteral("021-1234567"));
        QCOMPARE(data->entries.size(), profile.size());
        QVERIFY(data->withMultiplier);
        // Without one the header is the 39 titles alone.
        QVERIFY(SaveProfile(path, profile, last));
        QCOMPARE(read(path).split('\n')[1], header1250() + '\r');
    }

    // The partial name puts _czesciowy before the extension and uses .pro, replacing another
    // extension or adding one. Completing removes the mark again. Dots before the extension stay
    // part of the base name.
    void namesBesideAFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("partial");
        QTest::addColumn<QString>("completed"); // of the partial file
        QTest::newRow("pro") << "/x/panel.pro" << "/x/panel_czesciowy.pro" << "/x/panel.pro";
        QTest::newRow("dots in the name") << "/x/panel.7.pro" << "/x/panel.7_czesciowy.pro" << "/x/panel.7.pro";
        QTest::newRow("export named") << "/x/panel.xlsx" << "/x/panel_czesciowy.pro" << "/x/panel.pro";
        QTest::newRow("no extension") << "panel" << "panel_czesciowy.pro" << "panel.pro";
        QTest::newRow("relative folder") << "a/b.pro" << "a/b_czesciowy.pro" << "a/b.pro";
    }
    void namesBesideAFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, partial);
        QFETCH(QString, completed);
        QCOMPARE(PartialProfileFileName(file), partial);
        QCOMPARE(CompletedProfileFileName(partial), completed);
        // A file without the mark completes itself.
        QCOMPARE(CompletedProfileFileName(file), file);
    }

    // A missing file fails the load and leaves the list, date-time and flag as they were.
    void loadFailureKeepsTheList()
    {
        QList<TProfile> profile(2);
        QDateTime last = *MakeProfileDateTime(2001, 2, 3, 4, 5);
        bool flag = true;
        QVERIFY(!LoadProfile(dir.filePath("missing.pro"), profile, last, flag));
        QCOMPARE(profile.size(), 2);
        QCOMPARE(last, *MakeProfileDateTime(2001, 2, 3, 4, 5));
        QVERIFY(flag);
    }

    // A target inside a folder that does not exist fails and fills the error text.
    void saveFailureIsReported()
    {
        QString error;
        QVERIFY(!SaveProfile(dir.filePath("no-such-folder/p.pro"), sampleProfile(), QDateTime(), &error));
        QVERIFY(!error.isEmpty());
    }

    void failedSaveKeepsTheExistingFile()
    {
        // The longest name the file system takes leaves no room for the
        // temporary file beside it, so the save fails before the commit.
        const QString path = write(QString(255 - 4, u'p') + ".pro", "old contents");
        QVERIFY(!path.isEmpty());
        QVERIFY(!SaveProfile(path, sampleProfile(), QDateTime()));
        // The old contents are intact, so the failed save neither truncated nor replaced the
        // target.
        QCOMPARE(read(path), QByteArray("old contents"));
    }

    // Only the file name part is checked for an extension. A dot in a folder name does not count,
    // backslashes act as separators as in the Windows row, and an existing extension, even .txt,
    // is kept.
    void extensionAddedOnlyWhenMissing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("used");
        QTest::newRow("no extension") << "/x/profil"
                                      << "/x/profil.pro";
        QTest::newRow("pro") << "/x/profil.pro"
                             << "/x/profil.pro";
        QTest::newRow("other extension") << "/x/profil.txt"
                                         << "/x/profil.txt";
        QTest::newRow("dot in folder only") << "/x.y/profil"
                                            << "/x.y/profil.pro";
        QTest::newRow("Windows folder") << "C:\\a.b\\profil"
                                        << "C:\\a.b\\profil.pro";
    }
    void extensionAddedOnlyWhenMissing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, used);
        QCOMPARE(ProfileFileNameWithExtension(typed), used);
    }

    // StrToProfileDateTime takes YYYY-MM-DD HH:MM. Given a separator, it also needs that separator
    // after the text and moves the view past it to the rest. Impossible dates and times, letters
    // and a fractional minute are rejected.
    void dateTimeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withSeparator");
        QTest::addColumn<QString>("parsed"); // empty: rejected
        QTest::addColumn<QString>("rest");
        QTest::newRow("line 1") << "2021-10-06 10:15" << false << "2021-10-06 10:15"
                                << "";
        QTest::newRow("entry field") << "2021-10-06 10:15; 1.0" << true << "2021-10-06 10:15"
                                     << " 1.0";
        QTest::newRow("no separator in an entry") << "2021-10-06 10:15" << true << ""
                                                  << "";
        QTest::newRow("no time") << "2021-10-06" << false << ""
                                 << "";
        QTest::newRow("29 February 2021") << "2021-02-29 10:15" << false << ""
                                          << "";
        QTest::newRow("29 February 2024") << "2024-02-29 10:15" << false << "2024-02-29 10:15"
                                          << "";
        QTest::newRow("hour 24") << "2021-10-06 24:00" << false << ""
                                 << "";
        QTest::newRow("letters") << "2021-1O-06 10:15" << false << ""
                                 << "";
        QTest::newRow("decimal minute") << "2021-10-06 10:15.5" << false << ""
                                        << "";
    }
    void dateTimeText()
    {
        QFETCH(QString, text);
        QFETCH(bool, withSeparator);
        QFETCH(QString, parsed);
        QFETCH(QString, rest);
        QStringView view(text);
        // Only the separator overload advances the view, so the rest is checked only for it.
        const auto dt = withSeparator ? StrToProfileDateTime(view, u';') : StrToProfileDateTime(view);
        QCOMPARE(dt ? ProfileDateTimeToStr(*dt) : QString(), parsed);
        if (dt && withSeparator)
            QCOMPARE(view.toString(), rest);
    }

    // All 256 byte values decode to one character each. Encoding back must return each byte except
    // the code page's five unassigned ones, which decode to U+FFFD and encode as '?'.
    void windows1250Table()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = FromWindows1250(all);
        QCOMPARE(text.size(), 256);
        const QByteArray back = ToWindows1250(text);
        int unassigned = 0;
        for (int b = 0; b < 256; ++b) {
            if (back[b] != all[b]) {
                QCOMPARE(text[b], QChar(0xFFFD));
                QCOMPARE(back[b], '?');
                ++unassigned;
            }
        }
        QCOMPARE(unassigned, 5);
        QCOMPARE(FromWindows1250("\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\x8F\x9F\xAF\xBF"),
                 QStringLiteral("ĄąĆćĘęŁłŃńÓóŚśŹźŻż"));
        // The ordinal sign used in the header title is written as the code page's degree byte, and
        // the euro sign encodes as a single byte.
        QCOMPARE(ToWindows1250(u"ºC \u20AC"), QByteArray("\xB0"
                                                         "C \x80"));
        // A character the code page lacks encodes as '?'.
        QCOMPARE(ToWindows1250(u"\u2192"), QByteArray("?"));
    }

    // Fixed-point fields are read without from_chars where that gives the
    // same value; compare with from_chars' reading of the same text.
    void numberFieldsReadAsTheirDoubles_data()
    {
        // The texts cover leading blanks, a plus sign, an exponent, negative zero, ties at the
        // last digit and values near the limits of double precision.
        QTest::addColumn<QString>("text");
        for (const char *text : {"1.234", "-0.001", "0.0005", "65.535", "65.536", "  12.5", "-32768.1",
                                 "123456789012.345", "999999999999999", "1125899906842.623", "1125899906842.624",
                                 "1234567890123456", "1e2", "+2.5", "-0", "0.0015", "3.14159265358979", "6553.55",
                                 "0.05", "-0.05", "100000000000000.5"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    // Puts the text into the first power and first harmonic of a saved line with multiplier 10 and
    // parses it with LineToProfile. The result is checked against the same scaling applied to
    // std::from_chars' reading.
    void numberFieldsReadAsTheirDoubles()
    {
        QFETCH(QString, text);
        TProfile e{};
        e.DateTime = 0x1528628F;
        e.Multiplier = 10;
        QStringList fields = ProfileToLine(e).split(u';');
        fields[1] = text;  // first power
        fields[14] = text; // first harmonic
        const auto entry = LineToProfile(fields.join(u';'), true);
        QVERIFY(entry);
        // The C library's own reading, whatever the process's numeric locale.
        QByteArray ascii = text.trimmed().toLatin1();
        // std::from_chars does not accept a leading plus, so it is removed before the reference
        // reading.
        if (ascii.startsWith('+'))
            ascii.remove(0, 1);
        double value = 0;
        std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
        // std::rint rounds half to even under the default rounding mode. The result then passes
        // through a 64-bit integer, keeping its low 16 bits, so negative and large values wrap.
        const auto word = [](double v) { return quint16(quint64(qint64(std::rint(v))) & 0xFFFF); };
        // With multiplier 10 the divisor 10 × 0.1 is 1, so the power is the value times 1000.
        QCOMPARE(entry->Power.PPL1, word(value * 1000 / (10 * 0.1)));
        QCOMPARE(entry->HarmonicDistortion[0], word(value * 10));
    }

    // 9000 entries give a file over 2 MiB, which must load back byte-identical, with and without
    // its last line end.
    void longFileRoundTripsAcrossReadBlocks()
    {
        QList<TProfile> profile;
        for (int i = 0; i < 9000; ++i) {
            TProfile e{};
            // Only the minute bits change, so the stamps run from 2021-10-06 10:00 to 10:59 and
            // all are valid.
            e.DateTime = 0x15286280 + quint32(i % 60);
            e.Multiplier = 10;
            e.Power.PPL1 = quint16(i * 7);
            e.HarmonicDistortion[20] = quint16(i);
            e.Temperature = qint16(i % 100 - 50);
            profile.append(e);
        }
        const QString path = dir.filePath("long-list.pro");
        QVERIFY(SaveProfile(path, profile, QDateTime(QDate(2021, 10, 6), QTime(10, 15))));
        QVERIFY(QFileInfo(path).size() > 2 * 1024 * 1024);
        QList<TProfile> loaded;
        QDateTime last;
        bool flag = false;
        QVERIFY(LoadProfile(path, loaded, last, flag));
        QCOMPARE(loaded.size(), profile.size());
        QVERIFY(std::memcmp(loaded.constData(), profile.constData(), sizeof(TProfile) * size_t(profile.size())) == 0);

        // The same without the last line end.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // Removes the final CR LF, so the last entry ends at the end of the file.
        bytes.chop(2);
        QVERIFY(LoadProfile(write("no-last-end.pro", bytes), loaded, last, flag));
        QCOMPARE(loaded.size(), profile.size());
        QCOMPARE(loaded.last().Power.PPL1, profile.last().Power.PPL1);
    }

    // Damaged files load whole or not at all: an accepted file gave one entry
    // for every line after the header that is not blank.
    void damagedFilesLoadWholeOrNotAtAll()
    {
        // Damages a valid two-entry file 300 times, replacing 1 to 8 random bytes and, every third
        // round, truncating it at a random point. The fixed seed makes the runs repeatable.
        const QByteArray valid = file({"2021-10-06 10:15", header1250(), StdLine, StdLine});
        QRandomGenerator rng(1250);
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = valid;
            const int flips = 1 + int(rng.bounded(8));
            for (int i = 0; i < flips; ++i)
                bytes[int(rng.bounded(int(bytes.size())))] = char(rng.bounded(256));
            if (round % 3 == 0)
                bytes.truncate(int(rng.bounded(int(bytes.size()))));
            const QString path = write("fuzz.pro", bytes);
            TProfileLoadProblem problem;
            const auto data = ReadProfileFile(path, &problem);
            const QList<QByteArray> lines = bytes.split('\n');
            if (!data) {
                ++refused;
                // A refusal must name a line within the file, at most one past the last split
                // piece, and must give a reason.
                QVERIFY(problem.line >= 1 && problem.line <= lines.size() + 1);
                QVERIFY(!problem.reason.isEmpty());
                continue;
            }
            // An accepted file must give exactly one entry per non-blank line after the first two,
            // so no damaged line was silently dropped.
            qsizetype filled = 0;
            for (qsizetype i = 2; i < lines.size(); ++i)
                filled += FromWindows1250(lines[i]).trimmed().isEmpty() ? 0 : 1;
            QCOMPARE(data->entries.size(), filled);
        }
        // More than 100 of the 300 damaged files must be refused, so the check cannot pass by
        // accepting everything.
        QVERIFY(refused > 100);
    }
};

QTEST_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
