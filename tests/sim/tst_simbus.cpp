// The simulator as a device on a serial bus: it answers only a client on its
// own line (speed and frame set through the program's serial channel on the
// pseudo-terminal), a wrong speed reads as a real UART would read it, and one
// simulator can be several controllers.

#include <QtTest>

#include "modbus/channelserial.h"
#include "modbus/crc16.h"
#include "sim/simoptions.h"
#include "sim/uartmodel.h"

#include <QProcess>

using namespace qzm::sim;

namespace
{

constexpr int kStartWait = 10000;
// Long enough for any reply at 9600 b/s and above; what stays silent this
// long has not answered.
constexpr int kSilenceMs = 250;

QByteArray WithCrc(QByteArray frame)
{
    const std::uint16_t crc = qzm::modbus::ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                                       std::size_t(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

// Read Input Registers 501..509, the identification.
QByteArray IdentificationRequest(int unit)
{
    return WithCrc(QByteArray::fromHex("0401F40009").prepend(char(unit)));
}

bool IsIdentificationReply(const QByteArray &bytes, int unit)
{
    return bytes.size() == 23 && std::uint8_t(bytes[0]) == unit && bytes[1] == 4 && bytes[2] == 18 &&
           WithCrc(bytes.left(21)) == bytes;
}

quint32 SerialNumberOf(const QByteArray &reply)
{
    return quint32(std::uint8_t(reply[5])) << 24 | quint32(std::uint8_t(reply[6])) << 16 |
           quint32(std::uint8_t(reply[7])) << 8 | quint32(std::uint8_t(reply[8]));
}

QSerialPort::Parity ToParity(char p)
{
    switch (p) {
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    case 'M':
        return QSerialPort::MarkParity;
    case 'S':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

class PtySim
{
public:
    explicit PtySim(const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(qEnvironmentVariable("QZM_BIN_DIR") + QStringLiteral("/qzm-sim"),
                      QStringList{QStringLiteral("--pty")} + arguments);
        if (!process.waitForStarted(kStartWait))
            return;
        while (!process.canReadLine() && process.state() == QProcess::Running)
            process.waitForReadyRead(kStartWait);
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("PTY ")))
            path = line.mid(4);
    }
    ~PtySim()
    {
        process.terminate();
        if (!process.waitForFinished(kStartWait))
            process.kill();
    }
    QProcess process;
    QString path;
};

// What comes back for `request` sent on the port opened at `baud` and
// `parity`, after the line has been quiet for a while.
QByteArray Exchange(const QString &path, int baud, char parity, const QByteArray &request)
{
    SerialChannel channel;
    channel.setDevice(path);
    channel.setLineSettings(baud, QSerialPort::Data8, ToParity(parity));
    QByteArray received;
    QObject::connect(&channel, &ModbusChannel::bytesArrived, [&](const QByteArray &b) { received += b; });
    if (!channel.open())
        return QByteArrayLiteral("open failed");
    channel.write(request);
    // Done at a full reply, or after a quiet spell.
    QElapsedTimer quiet;
    quiet.start();
    qsizetype seen = 0;
    while (quiet.elapsed() < kSilenceMs && received.size() < 23) {
        QTest::qWait(5);
        if (received.size() != seen) {
            seen = received.size();
            quiet.restart();
        }
    }
    channel.close();
    return received;
}

} // namespace

class TestSimBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("QZM_BIN_DIR") + QStringLiteral("/qzm-sim"))); }

    // Bit by bit: 0x00 at half the speed is a long low level, read as a
    // byte with a framing error and a second byte that starts inside it.
    void uartReadsAcrossLines_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QByteArray>("read");
        const QByteArray frame = IdentificationRequest(17);
        for (const char *line : {"19200 8N1", "19200 8E1", "9600 8O1", "115200 8M1", "1200 8S1"})
            QTest::addRow("%s to itself", line) << frame << line << line << frame;
        QTest::newRow("0xFF at half the speed") << QByteArray::fromHex("FF") << "9600 8N1" << "19200 8N1"
                                                << QByteArray::fromHex("FE");
        QTest::newRow("0x00 at half the speed") << QByteArray::fromHex("00") << "9600 8N1" << "19200 8N1"
                                                << QByteArray::fromHex("0080");
        QTest::newRow("0x00 at half the speed, parity on") << QByteArray::fromHex("00") << "9600 8N1"
                                                           << "19200 8E1" << QByteArray::fromHex("0000");
        // The stop bit stands where the parity bit is read: right for 0x01
        // (odd number of ones), wrong for 0x03. Back to back, the next start
        // bit stands where the stop bit is read, and the rest slips.
        QTest::newRow("0x01 without parity read with even")
            << QByteArray::fromHex("01") << "19200 8N1" << "19200 8E1" << QByteArray::fromHex("01");
        QTest::newRow("0x03 without parity read with even")
            << QByteArray::fromHex("03") << "19200 8N1" << "19200 8E1" << QByteArray::fromHex("00");
        QTest::newRow("0x01 0x03 without parity read with even")
            << QByteArray::fromHex("0103") << "19200 8N1" << "19200 8E1" << QByteArray::fromHex("00E0");
        // The parity bit of 0x01 is 1, like a stop bit: nothing to see.
        QTest::newRow("even read without parity") << QByteArray::fromHex("01") << "19200 8E1" << "19200 8N1"
                                                  << QByteArray::fromHex("01");
    }
    void uartReadsAcrossLines()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(QByteArray, read);
        const auto line = [](const QString &text) {
            return SerialLine{text.section(QLatin1Char(' '), 0, 0).toInt(), text.at(text.size() - 2).toLatin1(), 8};
        };
        QCOMPARE(ReadAcrossLines(sent, line(sender), line(receiver)).toHex(' '), read.toHex(' '));
    }

    // The device at 19200 8E1, the client on the line of each row.
    void answersOnlyItsOwnLine_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<char>("parity");
        QTest::addColumn<QString>("mismatch");
        QTest::addColumn<QString>("expected"); // reply, silence or garbage
        QTest::newRow("own line") << 19200 << 'E' << "silent" << "reply";
        QTest::newRow("no parity") << 19200 << 'N' << "silent" << "silence";
        QTest::newRow("odd") << 19200 << 'O' << "silent" << "silence";
        QTest::newRow("mark") << 19200 << 'M' << "silent" << "silence";
        QTest::newRow("space") << 19200 << 'S' << "silent" << "silence";
        QTest::newRow("other speed") << 9600 << 'E' << "silent" << "silence";
        QTest::newRow("other speed, garbage") << 9600 << 'E' << "garbage" << "garbage";
        QTest::newRow("other frame, garbage option") << 19200 << 'N' << "garbage" << "silence";
    }
    void answersOnlyItsOwnLine()
    {
        QFETCH(int, baud);
        QFETCH(char, parity);
        QFETCH(QString, mismatch);
        QFETCH(QString, expected);
        PtySim sim({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--mismatch"), mismatch});
        QVERIFY(!sim.path.isEmpty());
        // The settings of one client must not linger for the next.
        QVERIFY(IsIdentificationReply(Exchange(sim.path, 19200, 'E', IdentificationRequest(1)), 1));
        const QByteArray got = Exchange(sim.path, baud, parity, IdentificationRequest(1));
        if (expected == QLatin1String("reply"))
            QVERIFY2(IsIdentificationReply(got, 1), got.toHex(' ').constData());
        else if (expected == QLatin1String("silence"))
            QCOMPARE(got.toHex(' '), QByteArray());
        else
            QVERIFY2(!got.isEmpty() && !IsIdentificationReply(got.right(23), 1), got.toHex(' ').constData());
        QVERIFY(IsIdentificationReply(Exchange(sim.path, 19200, 'E', IdentificationRequest(1)), 1));
    }

    // Mark and space parity and a speed without its own constant reach the
    // simulator as the client set them.
    void findsAnUnusualLine_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<char>("parity");
        QTest::newRow("56000 8M1") << 56000 << 'M';
        QTest::newRow("1200 8S1") << 1200 << 'S';
        QTest::newRow("115200 8O1") << 115200 << 'O';
    }
    void findsAnUnusualLine()
    {
        QFETCH(int, baud);
        QFETCH(char, parity);
        PtySim sim({QStringLiteral("--baud"), QString::number(baud), QStringLiteral("--parity"),
                    QString(QLatin1Char(parity))});
        QVERIFY(!sim.path.isEmpty());
        QCOMPARE(Exchange(sim.path, 19200, 'N', IdentificationRequest(1)), QByteArray());
        QVERIFY(IsIdentificationReply(Exchange(sim.path, baud, parity, IdentificationRequest(1)), 1));
    }

    void busOptions_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("units"); // or the start of the error
        QTest::newRow("one unit") << "--unit 7" << "7";
        QTest::newRow("three units") << "--unit 3,17,120" << "3 17 120";
        QTest::newRow("default") << "" << "1";
        QTest::newRow("unit twice") << "--unit 3,3" << "bad value";
        QTest::newRow("unit 248") << "--unit 1,248" << "bad value";
        QTest::newRow("empty item") << "--unit 1,,2" << "bad value";
        QTest::newRow("mark parity") << "--pty --baud 9600 --parity M" << "1";
        QTest::newRow("parity X") << "--pty --baud 9600 --parity X" << "bad value";
        QTest::newRow("garbage") << "--pty --baud 9600 --mismatch garbage" << "1";
        QTest::newRow("garbage without speed") << "--pty --mismatch garbage" << "--parity, --turnaround";
        QTest::newRow("mismatch loud") << "--pty --baud 9600 --mismatch loud" << "bad value";
    }
    void busOptions()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, units);
        QString error;
        const auto options = ParseSimOptions(
            QStringList{QStringLiteral("qzm-sim")} + arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts), &error);
        if (!options) {
            QVERIFY2(error.startsWith(units), qPrintable(error));
            return;
        }
        QStringList ids;
        for (const int unit : options->units)
            ids << QString::number(unit);
        QCOMPARE(ids.join(QLatin1Char(' ')), units);
        QCOMPARE(options->unit, options->units.first());
    }

    void severalControllersOnOneBus()
    {
        PtySim sim({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--parity"),
                    QStringLiteral("N"), QStringLiteral("--unit"), QStringLiteral("3,17,120")});
        QVERIFY(!sim.path.isEmpty());
        const QList<std::pair<int, quint32>> units{{3, 1234567}, {17, 1234568}, {120, 1234569}};
        for (const auto &[unit, serial] : units) {
            const QByteArray reply = Exchange(sim.path, 19200, 'N', IdentificationRequest(unit));
            QVERIFY2(IsIdentificationReply(reply, unit), qPrintable(QString::number(unit)));
            QCOMPARE(SerialNumberOf(reply), serial);
        }
        QCOMPARE(Exchange(sim.path, 19200, 'N', IdentificationRequest(1)), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestSimBus)
#include "tst_simbus.moc"
