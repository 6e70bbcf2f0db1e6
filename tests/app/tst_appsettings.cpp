/*
 * Checks how the application's settings are found, read, written and saved, plus the caption,
 * number formatting, pinned serial ports and the XML trace log. Most cases build an INI file from
 * text in memory through ini(), so parsing and writing are checked against exact strings without
 * touching disk. Only saving and the trace log use a temporary directory. The caption test changes
 * the default locale and restores the C locale at its end, so later tests start from C.
 */
#include <QtTest>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/tracelog.h"
#include "modbus/inifile.h"

class tst_AppSettings : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void captionKeepsFullStop();
    void read_data();
    void read();
    void writeOrderAndDetectKey();
    void saveFailureIsReported();
    void pinnedPorts();
    void traceLogStaysWellFormed();

private:
    // Parses exactly the given text, so a test controls every section, key and blank line the
    // reader or writer sees.
    static TIniFile ini(const QString &text)
    {
        TIniFile f;
        f.setText(text);
        return f;
    }
};

void tst_AppSettings::fileNames_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("log");

    // Each row gives an executable path, whether its folder counts as writable, and the expected
    // settings and log paths. A writable folder keeps both files beside the program, with the log
    // in Logs; otherwise both go under the fallback folder.
    QTest::newRow("upper-case extension") << "/opt/t/Tool.EXE" << true << "/opt/t/Tool.ini"
                                          << "/opt/t/Logs/Tool.xml";
    QTest::newRow("windows name") << "/opt/t/QZMCfg.exe" << true << "/opt/t/QZMCfg.ini"
                                  << "/opt/t/Logs/QZMCfg.xml";
    // Without ".exe" the settings file must not take the program's own name.
    QTest::newRow("no extension") << "/opt/t/QZMCfg" << true << "/opt/t/QZMCfg.ini"
                                  << "/opt/t/Logs/QZMCfg.xml";
    QTest::newRow("installed program") << "/usr/bin/QZMCfg" << false << "/home/u/.config/QZMCfg/QZMCfg.ini"
                                       << "/home/u/.config/QZMCfg/Logs/QZMCfg.xml";
}

void tst_AppSettings::fileNames()
{
    QFETCH(QString, exe);
    QFETCH(bool, writable);
    QFETCH(QString, ini);
    QFETCH(QString, log);

    // The lambda replaces the writability check and gives the row's flag for any path. The third
    // argument is the fallback folder the installed-program row expects.
    const auto f = AppInfo::appFiles(
        exe, [&](const QString &) { return writable; }, QStringLiteral("/home/u/.config/QZMCfg"));
    QCOMPARE(f.AppPath, QFileInfo(exe).absolutePath() + QLatin1Char('/'));
    QCOMPARE(f.AppName, QFileInfo(exe).fileName());
    QCOMPARE(f.FIniFileName, ini);
    QCOMPARE(f.FLogFileName, log);
    // Matters most for the row without an extension: the settings name must gain ".ini" rather
    // than equal the program's own path.
    QVERIFY(f.FIniFileName != exe);
}

void tst_AppSettings::captionKeepsFullStop()
{
    // The Polish locale writes decimals with a comma, so the expected full stops check that
    // caption and formatUpTo3Decimals do not follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    QCOMPARE(AppInfo::caption(QStringLiteral("QZM konfigurator")), QStringLiteral("QZM konfigurator v. 1.03"));
    QCOMPARE(AppSettings::formatUpTo3Decimals(12.345), QStringLiteral("12.345"));
    // At most three decimals, and trailing zeros dropped: 10.0 gives "10", 1.5 gives "1.5".
    QCOMPARE(AppSettings::formatUpTo3Decimals(10.0), QStringLiteral("10"));
    QCOMPARE(AppSettings::formatUpTo3Decimals(1.5), QStringLiteral("1.5"));
    QLocale::setDefault(QLocale::c());
}

void tst_AppSettings::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const QVariant none; // out of range or missing: the control keeps its value
    // Unlike the address, a missing speed does not stay empty; it becomes index 0.
    QTest::newRow("missing speed selects the first") << "[Main]\n"
                                                     << "speed" << QVariant(0);
    QTest::newRow("missing address keeps the control") << "[Main]\n"
                                                       << "address" << none;
    QTest::newRow("address 255 accepted") << "[Connection]\nAddress=255\n"
                                          << "address" << QVariant(255);
    // 255 is the highest address kept; 256 leaves the optional empty.
    QTest::newRow("address 256 ignored") << "[Connection]\nAddress=256\n"
                                         << "address" << none;
    QTest::newRow("speed 6 ignored") << "[Connection]\nSpeed=6\n"
                                     << "speed" << none;
    QTest::newRow("interface 3 ignored") << "[Connection]\nInterface=3\n"
                                         << "interface" << none;
    QTest::newRow("tcp port 0 ignored") << "[Connection]\nTCPPort=0\n"
                                        << "tcpPort" << none;
    QTest::newRow("port in quotes") << "[Main]\nComPort='COM 7'\n"
                                    << "comPort" << QVariant("COM 7");
    QTest::newRow("blanks inside quotes trimmed") << "[Main]\nComPort=' COM 7 '\n"
                                                  << "comPort" << QVariant("COM 7");
    QTest::newRow("missing port") << "[Main]\n"
                                  << "comPort" << QVariant("COM 1");
    QTest::newRow("empty quotes") << "[Main]\nComPort=''\n"
                                  << "comPort" << QVariant("");
    // Section names are matched whatever their case.
    QTest::newRow("section name in capitals") << "[MAIN]\nDetectCOM=0\n"
                                              << "detectCom" << QVariant(false);
    QTest::newRow("detection default") << "[Main]\n"
                                       << "detectCom" << QVariant(true);
    QTest::newRow("detection as a word") << "[Main]\nDetectCOM=False\n"
                                         << "detectCom" << QVariant(false);
    // A value that is neither a number nor a true/false word leaves the default of true.
    QTest::newRow("detection unreadable keeps default") << "[Main]\nDetectCOM=maybe\n"
                                                        << "detectCom" << QVariant(true);
    QTest::newRow("debug on") << "[Main]\nWithDebug=1\n"
                              << "withDebug" << QVariant(true);
    // Zero, negative and NaN multipliers all fall back to 1.0; only a positive number is kept.
    QTest::newRow("multiplier 0") << "[PowerGuard]\nMultiplier=0\n"
                                  << "multiplier" << QVariant(1.0);
    QTest::newRow("multiplier negative") << "[PowerGuard]\nMultiplier=-2.5\n"
                                         << "multiplier" << QVariant(1.0);
    QTest::newRow("multiplier not a number") << "[PowerGuard]\nMultiplier=nan\n"
                                             << "multiplier" << QVariant(1.0);
    QTest::newRow("multiplier kept") << "[PowerGuard]\nMultiplier=2.5\n"
                                     << "multiplier" << QVariant(2.5);
    QTest::newRow("threshold") << "[PowerGuard]\nThresholdPower=12345\n"
                               << "threshold" << QVariant(12345);
    QTest::newRow("threshold default") << "[Main]\n"
                                       << "threshold" << QVariant(10000);
    QTest::newRow("ip trimmed") << "[Connection]\nIPAddress= 10.0.0.5 \n"
                                << "ip" << QVariant("10.0.0.5");
}

void tst_AppSettings::read()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    const TStoredSettings s = AppSettings::read(ini(text));
    // An empty optional becomes an invalid QVariant, which compares equal to the rows' none.
    const auto opt = [](const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); };
    QVariant actual;
    // The row's field name picks the member to compare; a name matched by no branch leaves actual
    // invalid.
    if (field == "speed")
        actual = opt(s.speedIndex);
    else if (field == "address")
        actual = opt(s.address);
    else if (field == "interface")
        actual = opt(s.interfaceIndex);
    else if (field == "tcpPort")
        actual = opt(s.tcpPort);
    else if (field == "comPort")
        actual = s.comPort;
    else if (field == "detectCom")
        actual = s.detectCom;
    else if (field == "withDebug")
        actual = s.withDebug;
    else if (field == "multiplier")
        actual = s.multiplier;
    else if (field == "threshold")
        actual = s.thresholdPower;
    else if (field == "ip")
        actual = s.ipAddress;
    QCOMPARE(actual, expected);
}

void tst_AppSettings::writeOrderAndDetectKey()
{
    // The starting text spells its section [main], holds DetectCOM=0 and an unrelated
    // [SerialPorts] section. The expected text shows that writing keeps existing sections and
    // their spelling, keeps unknown keys such as WithDebug, and appends new sections at the end.
    // With detectCom true it drops DetectCOM.
    TIniFile f = ini("[main]\nDetectCOM=0\nWithDebug=1\n\n[SerialPorts]\nCOM 40=/dev/pts/3\n");
    TStoredSettings s;
    s.comPort = QStringLiteral("COM 3");
    s.detectCom = true;
    s.interfaceIndex = 1;
    s.address = 17;
    s.speedIndex = 5;
    s.frameIndex = 2;
    s.ipAddress = QStringLiteral("192.168.1.20");
    s.tcpPort = 502;
    s.thresholdPower = 12345;
    s.multiplier = 2.5;
    AppSettings::write(f, s);
    QCOMPARE(f.text(), QStringLiteral("[main]\nWithDebug=1\nComPort='COM 3'\n\n"
                                      "[SerialPorts]\nCOM 40=/dev/pts/3\n\n"
                                      "[Connection]\nInterface=1\nAddress=17\nSpeed=5\nFrame=2\n"
                                      "IPAddress=192.168.1.20\nTCPPort=502\n\n"
                                      "[PowerGuard]\nThresholdPower=12345\nMultiplier=2.5\n"));
    // Read back as written.
    const TStoredSettings back = AppSettings::read(f);
    // Reading the written text back must give the same port, detection flag and multiplier; the
    // port survives its quotes.
    QCOMPARE(back.comPort, s.comPort);
    QCOMPARE(back.detectCom, true);
    QCOMPARE(back.multiplier, 2.5);

    // With detection off the key is written back as "0", and readString finds it under "Main"
    // although the section is spelled "main".
    s.detectCom = false;
    AppSettings::write(f, s);
    QCOMPARE(f.readString("Main", "DetectCOM"), QStringLiteral("0"));
}

void tst_AppSettings::saveFailureIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file where the folder should be: nothing can be created below it.
    const QString blocker = dir.filePath("blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // save must report false when it cannot create the settings file.
    QVERIFY(!AppSettings::save(blocker + "/QZMCfg.ini", TStoredSettings{}));

    const QString good = dir.filePath("sub/QZMCfg.ini");
    // The missing "sub" folder must be created by save. Default settings store the port "COM 1",
    // which reads back that way.
    QVERIFY(AppSettings::save(good, TStoredSettings{}));
    QCOMPARE(TIniFile(good).readString("Main", "ComPort"), QStringLiteral("COM 1"));
}

void tst_AppSettings::pinnedPorts()
{
    // The section name and the spacing around "=" vary. "bad" is not a COM name and "COM 42" has
    // an empty path, so both are dropped and only ports 40 and 41 remain.
    const auto pins =
        AppSettings::pinnedPorts(ini("[serialports]\nCOM 40=/dev/pts/3\nCOM41 = /dev/pts/4\nbad=/dev/x\nCOM 42=\n"));
    QCOMPARE(pins.size(), 2);
    QCOMPARE(pins.value(40), QStringLiteral("/dev/pts/3"));
    QCOMPARE(pins.value(41), QStringLiteral("/dev/pts/4"));
}

void tst_AppSettings::traceLogStaysWellFormed()
{
    QTemporaryDir dir;
    TTraceLog log;
    // The Logs folder does not exist yet in the temporary directory; send must create it for the
    // file to open below.
    log.setFileName(dir.filePath("Logs/QZMCfg.xml"));
    log.send(QStringLiteral("FormCreate"));
    // Polish letters and the XML specials <, & and > must come back as written. The control
    // character \x01 cannot appear in XML 1.0 text and is expected back as U+FFFD.
    log.send(QStringLiteral("Łączenie... <&> \x01"));

    QFile file(log.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList texts;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Trace")) {
            // Each Trace element is checked for today's date, in yyyy-MM-dd form, as its Date
            // attribute.
            QCOMPARE(xml.attributes().value("Date").toString(), QDate::currentDate().toString("yyyy-MM-dd"));
            texts << xml.readElementText();
        }
    }
    // A reader error here means the log file is not well formed XML.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(texts, QStringList({"FormCreate", QString::fromUtf8("Łączenie... <&> \uFFFD")}));
}

QTEST_GUILESS_MAIN(tst_AppSettings)
#include "tst_appsettings.moc"
