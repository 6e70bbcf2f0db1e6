#include <QtTest>

#include "modbus/inifile.h"

class TestIniFile : public QObject
{
    Q_OBJECT
private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // "<none>" when missing

        // Covers a leading comment, spaces around key and value, an '=' inside a value, matched
        // and unmatched quotes and an empty value. The Connection section supplies a key that must
        // not leak into Main.
        const QString ini = "; settings\n[Main]\nWithDebug=1\n Path = C:\\qzm\\a=b \n"
                            "Quoted=\"  two words  \"\nSingle='x'\nHalf=\"x\nEmpty=\n[Connection]\nComPort=COM3\n";
        QTest::newRow("plain") << ini << "Main"
                               << "WithDebug"
                               << "1";
        QTest::newRow("section and key in other case") << ini << "MAIN"
                                                       << "withdebug"
                                                       << "1";
        QTest::newRow("trimmed, first '=' splits") << ini << "Main"
                                                   << "Path"
                                                   << "C:\\qzm\\a=b";
        QTest::newRow("double quotes stripped") << ini << "Main"
                                                << "Quoted"
                                                << "  two words  ";
        QTest::newRow("single quotes stripped") << ini << "Main"
                                                << "Single"
                                                << "x";
        // Only a matching pair of quotes is removed; a lone opening quote stays in the value.
        QTest::newRow("unmatched quote kept") << ini << "Main"
                                              << "Half"
                                              << "\"x";
        QTest::newRow("empty value") << ini << "Main"
                                     << "Empty"
                                     << "";
        QTest::newRow("key of another section") << ini << "Main"
                                                << "ComPort"
                                                << "<none>";
        QTest::newRow("comment is no key") << ini << "Main"
                                           << "; settings"
                                           << "<none>";
        QTest::newRow("missing section") << ini << "PowerGuard"
                                         << "WithDebug"
                                         << "<none>";
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TIniFile ini;
        ini.setText(text);
        QCOMPARE(ini.readString(section, key, "<none>"), value);
        // Exists must be true exactly when the read found a value, the empty value included.
        QCOMPARE(ini.valueExists(section, key), value != "<none>");
    }

    void numbers()
    {
        TIniFile ini;
        // Bad values fall back to the default 7: "12a" has trailing text, and 99999999999 does not
        // fit an int.
        ini.setText("[A]\nDec=-12\nHex=0x1F\nDollar=$ff\nBad=12a\nBig=99999999999\nReal=0.05\nComma=0,05\n");
        QCOMPARE(ini.readInteger("a", "Dec", 7), -12);
        QCOMPARE(ini.readInteger("a", "Hex", 7), 31);
        QCOMPARE(ini.readInteger("a", "Dollar", 7), 255);
        QCOMPARE(ini.readInteger("a", "Bad", 7), 7);
        QCOMPARE(ini.readInteger("a", "Big", 7), 7);
        // "-12" reads as true, and a missing key gives the default.
        QCOMPARE(ini.readBool("a", "Dec", false), true);
        QCOMPARE(ini.readBool("a", "Missing", true), true);
        QCOMPARE(ini.readDouble("a", "Real", 1.0), 0.05);
        // Reading accepts only '.' as the decimal point, so "0,05" falls back to 1.0.
        QCOMPARE(ini.readDouble("a", "Comma", 1.0), 1.0);

        // '.' whatever the locale.
        const QLocale before;
        // The Polish locale uses a comma as its decimal separator. The previous default is
        // restored before comparing, so later slots are unaffected.
        QLocale::setDefault(QLocale(QLocale::Polish));
        ini.writeDouble("a", "Out", 2.5);
        QLocale::setDefault(before);
        QCOMPARE(ini.readString("a", "Out"), "2.5");
    }

    // Writes keep order, comments, spelling and the file's line breaks.
    void editing()
    {
        TIniFile ini;
        ini.setText("; keep me\r\n[Main]\r\nA=1\r\nB=2\r\n\r\n[Connection]\r\nPort=1\r\n");
        // Sections and keys match in any case but keep their written spelling. Here b updates B in
        // place, and C is added at the end of Main, before the blank line.
        ini.writeString("MAIN", "b", "20");
        ini.writeString("main", "C", "3");
        // A new section is added at the end after a blank line, using the text's CRLF line breaks.
        ini.writeInteger("PowerGuard", "Limit", 15);
        ini.writeBool("Connection", "Eth", true);
        ini.deleteKey("main", "a");
        // Deleting a missing key leaves the text unchanged.
        ini.deleteKey("Main", "Missing");
        QCOMPARE(ini.text(), QString("; keep me\r\n[Main]\r\nB=20\r\nC=3\r\n\r\n[Connection]\r\nPort=1\r\nEth=1\r\n"
                                     "\r\n[PowerGuard]\r\nLimit=15\r\n"));
        QCOMPARE(ini.sections(), (QStringList{"Main", "Connection", "PowerGuard"}));
        QCOMPARE(ini.keys("connection"), (QStringList{"Port", "Eth"}));

        // Erasing matches the section name in any case and leaves the other sections intact.
        ini.eraseSection("CONNECTION");
        QVERIFY(!ini.sectionExists("Connection"));
        QCOMPARE(ini.readString("PowerGuard", "Limit"), "15");
    }

    void saveAndLoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("QZMCfg.ini");
        TIniFile missing(path);
        // Loading a file that does not exist succeeds and gives no sections.
        QVERIFY(missing.load());
        QVERIFY(missing.sections().isEmpty());

        TIniFile ini(path);
        ini.writeString("Main", "Name", "Zażółć");
        ini.writeString("Connection", "IP", "10.0.0.7");
        QVERIFY(ini.save());

        // The constructor reads the file, so again sees the saved text unchanged, with the UTF-8
        // letters intact.
        const TIniFile again(path);
        QCOMPARE(again.readString("main", "name"), "Zażółć");
        QCOMPARE(again.text(), ini.text());

        // A folder in the way: nothing is written and the failure is reported.
        TIniFile blocked(dir.path());
        // The path is the temporary folder itself, so it cannot be loaded or saved as a file.
        QVERIFY(!blocked.load());
        QVERIFY(!blocked.save());
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
