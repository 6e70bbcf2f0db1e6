/*
 * Tests the log writer: the names of the daily communication and port log files, the
 * year/month/day folder they go in, the exact bytes written for each kind of entry, and the texts
 * for machine states and error codes. Each test gives the log a temporary base folder, a channel
 * and a fixed clock, so names and timestamps come out the same every run. Nothing is written, and
 * no folder is created, until the matching log is enabled; a write that fails leaves things as
 * they were and raises nothing the test can see.
 */
#include <QtTest>

#include "modbus/errorcodes.h"
#include "modbus/modbuslog.h"

// Lets a channel be a test data column.
Q_DECLARE_METATYPE(TLogChannel)

namespace
{

// File names use day_month_year (05_03_2024), folders year/month/day without padding (2024/3/5),
// and entries this time with milliseconds (13:04:05:006 or 13:04:05.006).
const QDateTime kFifthOfMarch(QDate(2024, 3, 5), QTime(13, 4, 5, 6));

// Only the COM number is set; names pad it to two digits, 3 giving PORTCOM_03.
TLogChannel serialPort(int number)
{
    TLogChannel channel;
    channel.comNumber = number;
    return channel;
}

TLogChannel ethernet(const QString &ip, quint16 port)
{
    TLogChannel channel;
    channel.ethernet = true;
    channel.ethIP = ip;
    channel.ethPort = port;
    channel.deviceId = 17;
    return channel;
}

// Returns a marker instead of empty bytes, so a missing file fails the comparison visibly.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestLogs : public QObject
{
    Q_OBJECT
private slots:
    void fileNames_data()
    {
        QTest::addColumn<TLogChannel>("channel");
        QTest::addColumn<QString>("comm");
        QTest::addColumn<QString>("port");

        QTest::newRow("port 3") << serialPort(3) << "communication_modbus05_03_2024 PORTCOM_03.log"
                                << "port_modbus05_03_2024 PORTCOM_03.log";
        QTest::newRow("port 12") << serialPort(12) << "communication_modbus05_03_2024 PORTCOM_12.log"
                                 << "port_modbus05_03_2024 PORTCOM_12.log";
        QTest::newRow("ethernet") << ethernet("10.0.0.7", 502)
                                  << "communication_modbus05_03_2024 PORTIP_10.0.0.7_502.log"
                                  << "port_modbus05_03_2024 PORTIP_10.0.0.7_502.log";
        // The address is typed by the operator: it must not lead out of the folder.
        QTest::newRow("host name with separators")
            << ethernet("../up\\x:y", 1502) << "communication_modbus05_03_2024 PORTIP_.._up_x_y_1502.log"
            << "port_modbus05_03_2024 PORTIP_.._up_x_y_1502.log";
    }
    // Both names depend on the channel and the date only.
    void fileNames()
    {
        QFETCH(TLogChannel, channel);
        QTEST(TModbusLog::CommLogFileName(channel, kFifthOfMarch.date()), "comm");
        QTEST(TModbusLog::PortLogFileName(channel, kFifthOfMarch.date()), "port");
    }

    void folderOfTheDay()
    {
        // The folder is base/LOGS/year/month/day with unpadded numbers, 2025/12/31 and 2024/3/5
        // alike.
        QCOMPARE(TModbusLog::LogFolder("/opt/qzm", QDate(2024, 3, 5)), QString("/opt/qzm/LOGS/2024/3/5"));
        QCOMPARE(TModbusLog::LogFolder("/opt/qzm", QDate(2025, 12, 31)), QString("/opt/qzm/LOGS/2025/12/31"));
        TModbusLog log;
        // With no folder set, logs go next to the executable.
        QCOMPARE(log.baseFolder(), QCoreApplication::applicationDirPath());
    }

    // Lines as written to disk, folder created on the first write.
    void communicationLog_data()
    {
        QTest::addColumn<TLogChannel>("channel");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("serial") << serialPort(3)
                                << QByteArray("\r\n13:04:05:006:COM_03:1:Status: Nasłuch\r\n"
                                              "\r\n13:04:05:006:COM_03:1:Nieprawidłowy kod funkcji\r\n");
        QTest::newRow("ethernet") << ethernet("10.0.0.7", 502)
                                  << QByteArray("\r\n13:04:05:006:IP:10.0.0.7:502:17:Status: Nasłuch\r\n"
                                                "\r\n13:04:05:006:IP:10.0.0.7:502:17:Nieprawidłowy kod funkcji\r\n");
    }
    void communicationLog()
    {
        QFETCH(TLogChannel, channel);
        QTemporaryDir dir;
        TModbusLog log;
        log.setBaseFolder(dir.path());
        log.setClock([] { return kFifthOfMarch; });
        log.setChannel(channel);

        // Communication logging is still off: the entry is dropped and the LOGS folder is not
        // created.
        log.AddLog("off");
        QVERIFY(!QFileInfo::exists(dir.filePath("LOGS")));

        log.setCommEnabled(true);
        // Each entry is written as CR LF, time, channel, text, CR LF.
        log.AddLog("Status: " + GetStateStr(TMachineStates::msIdle));
        log.WriteCommLog(ModbusErrorText(ModbusError::InvalidFunctionCode));
        const QString path =
            QDir(dir.filePath("LOGS/2024/3/5")).filePath(TModbusLog::CommLogFileName(channel, kFifthOfMarch.date()));
        QCOMPARE(log.commLogPath(), path);
        QTEST(contents(path), "expected");
    }

    void portLog()
    {
        QTemporaryDir dir;
        TModbusLog log;
        log.setBaseFolder(dir.path());
        log.setClock([] { return kFifthOfMarch; });
        log.setChannel(serialPort(3));

        // The port log is still off, so this frame leaves no file.
        log.WritePortLog(QByteArray::fromHex("010300"), TPortDirection::pdSent);
        QVERIFY(!QFileInfo::exists(log.portLogPath()));

        log.setPortEnabled(true);
        // A sent frame starts a new line with each byte in square brackets; received chunks follow
        // on the same line in angle brackets, each with its own timestamp, and a note is appended
        // as plain text.
        log.WritePortLog(QByteArray::fromHex("0103000000 1B05C1"), TPortDirection::pdSent);
        log.WritePortLog(QByteArray::fromHex("0103"), TPortDirection::pdReceived);
        log.WritePortLog(QByteArray::fromHex("36ab"), TPortDirection::pdReceived);
        log.WritePortNote("DeviceID1 Error");
        QCOMPARE(contents(log.portLogPath()), QByteArray("\r\n13:04:05.006 [01][03][00][00][00][1B][05][C1]\r\n"
                                                         "13:04:05.006 <01><03>13:04:05.006 <36><AB>DeviceID1 Error"));
        // Port traffic never opens the communication log.
        QVERIFY(!QFileInfo::exists(log.commLogPath()));
    }

    // A log that cannot be written is dropped without notice.
    void failedWritesAreSwallowed()
    {
        QTemporaryDir dir;
        // A plain file named LOGS stands where the day folder must be made, so both writes fail.
        QFile blocker(dir.filePath("LOGS"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TModbusLog log;
        log.setBaseFolder(dir.path());
        log.setCommEnabled(true);
        log.setPortEnabled(true);
        log.AddLog("Łączenie...");
        log.WritePortLog("\x01", TPortDirection::pdReceived);
        // The test passes if neither write throws and the blocking file is left as it was.
        QVERIFY(QFileInfo(dir.filePath("LOGS")).isFile());
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("state none") << GetStateStr(TMachineStates::msNone) << "Wyłączona maszyna stanu";
        QTest::newRow("state wait file record")
            << GetStateStr(TMachineStates::msWaitForReadFileRecord) << "Oczekiwanie na ReadFileRecord...";
        // Some states have no text and give an empty string.
        QTest::newRow("state without text") << GetStateStr(TMachineStates::msWaitForWriteSingleReg) << "";
        QTest::newRow("error 0") << ModbusErrorText(0) << "Error: Port nie istnieje !!!";
        QTest::newRow("error 21") << ModbusErrorText(21) << "Modbus exception: Zbyt duża ilość rejestrów do odczytania";
        QTest::newRow("error 30") << ModbusErrorText(30) << "Modbus exception: Nie można zapisać danych";
        // Socket errors show their number followed by a fixed tag.
        QTest::newRow("socket error") << SocketErrorText(10061) << "Socket error: 10061[CSError]";
    }
    void texts()
    {
        QFETCH(QString, text);
        QTEST(text, "expected");
    }
};

QTEST_GUILESS_MAIN(TestLogs)
#include "tst_logs.moc"
