/*
 * Checks how TServiceConf reads service.ini from a folder that can be set. Each test points the
 * folder at a fresh temporary directory, may write an INI text there, then calls the static
 * getters and compares each result with an expected value or fallback. The data-driven rows cover
 * section and key case, quoted values, how flags are read, numbers that are rejected, and hex or
 * decimal guard values. Separate tests cover the default folder, a path that exists but is a
 * directory, and reading again after the file changes.
 */
#include <QtTest>

#include "modbus/serviceoptions.h"

class TestServiceOptions : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // Truncates any earlier text, so a second write in one test fully replaces the first.
    // readAfreshEachCall relies on this.
    void writeServiceIni(const QByteArray &text)
    {
        QFile file(dir.filePath("service.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // Both a leftover file and the directory made by unreadableFile are removed, so every test
        // starts with no service.ini.
        QFile::remove(dir.filePath("service.ini"));
        QDir(dir.filePath("service.ini")).removeRecursively();
        TServiceConf::SetFolder(dir.path());
    }
    // Restores the default folder, so code that runs later in the process is not left pointing at
    // the temporary directory.
    void cleanupTestCase() { TServiceConf::SetFolder(QString()); }

    void defaultFolderIsExecutables()
    {
        TServiceConf::SetFolder(QString());
        QCOMPARE(TServiceConf::FileName(), QDir(QCoreApplication::applicationDirPath()).filePath("service.ini"));
    }

    void options_data()
    {
        QTest::addColumn<QByteArray>("ini"); // empty: no file at all
        QTest::addColumn<int>("timeout");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("portDebug");
        QTest::addColumn<int>("unlock");
        QTest::addColumn<int>("confirm");

        // Fallbacks with no file: a 3000 ms time-out, both debug flags off, and the default guard
        // values that later rows expect wherever a key is rejected.
        QTest::newRow("no file") << QByteArray() << 3000 << false << false << 0x5AA5 << 0xA55A;
        QTest::newRow("timeout 500") << QByteArray("[SERVICE]\r\nModbusTimeout=500\r\n") << 500 << false << false
                                     << 0x5AA5 << 0xA55A;
        QTest::newRow("names in any case, quoted value")
            << QByteArray("[service]\nmodbustimeout = \"750\"\nservicedebug=1\n") << 750 << true << false << 0x5AA5
            << 0xA55A;
        // Only the value 1 switches a flag on, so ServiceDebug=2 stays false.
        QTest::newRow("only 1 switches on") << QByteArray("[SERVICE]\nServiceDebug=2\nPortServiceDebug=1\n") << 3000
                                            << false << true << 0x5AA5 << 0xA55A;
        QTest::newRow("keys of another section ignored")
            << QByteArray("[MAIN]\nModbusTimeout=500\nServiceDebug=1\n[SERVICE]\n") << 3000 << false << false << 0x5AA5
            << 0xA55A;
        // A time-out that is not a number, a negative guard value and a guard value that is not a
        // number each fall back.
        QTest::newRow("not a number, negative")
            << QByteArray("[SERVICE]\nModbusTimeout=fast\nUnlockValue=-1\nConfirmValue=x\n") << 3000 << false << false
            << 0x5AA5 << 0xA55A;
        QTest::newRow("negative time-out")
            << QByteArray("[SERVICE]\nModbusTimeout=-1\n") << 3000 << false << false << 0x5AA5 << 0xA55A;
        // Both the 0x and the $ prefix are read as hexadecimal.
        QTest::newRow("guard values overridden") << QByteArray("[SERVICE]\nUnlockValue=0x1234\nConfirmValue=$4321\n")
                                                 << 3000 << false << false << 0x1234 << 0x4321;
        // 4660 is 0x1234 in decimal and is accepted. 65536 is one past the 16-bit range and falls
        // back to the default.
        QTest::newRow("guard value decimal, out of range")
            << QByteArray("[SERVICE]\nUnlockValue=4660\nConfirmValue=65536\n") << 3000 << false << false << 0x1234
            << 0xA55A;
    }
    void options()
    {
        QFETCH(QByteArray, ini);
        // An empty row stands for no file, so nothing is written, and init has already removed any
        // old one.
        if (!ini.isEmpty())
            writeServiceIni(ini);
        QTEST(TServiceConf::ModbusTimeout(), "timeout");
        QTEST(TServiceConf::ServiceDebug(), "debug");
        QTEST(TServiceConf::PortServiceDebug(), "portDebug");
        QTEST(int(TServiceConf::UnlockValue()), "unlock");
        QTEST(int(TServiceConf::ConfirmValue()), "confirm");
    }

    // A file that is there but cannot be read gives the fallbacks.
    void unreadableFile()
    {
        // A directory with the file's name makes the path exist but fail to open as a file.
        QVERIFY(QDir(dir.path()).mkdir("service.ini"));
        QCOMPARE(TServiceConf::ModbusTimeout(), 0);
        QCOMPARE(TServiceConf::ServiceDebug(), false);
        QCOMPARE(TServiceConf::PortServiceDebug(), false);
        QCOMPARE(TServiceConf::UnlockValue(), TServiceConf::kDefaultUnlockValue);
        QCOMPARE(TServiceConf::ConfirmValue(), TServiceConf::kDefaultConfirmValue);
    }

    // Nothing is cached: a changed file counts at the next call.
    void readAfreshEachCall()
    {
        writeServiceIni("[SERVICE]\nModbusTimeout=500\n");
        QCOMPARE(TServiceConf::ModbusTimeout(), 500);
        writeServiceIni("[SERVICE]\nModbusTimeout=1500\n");
        QCOMPARE(TServiceConf::ModbusTimeout(), 1500);
    }
};

QTEST_GUILESS_MAIN(TestServiceOptions)
#include "tst_serviceoptions.moc"
