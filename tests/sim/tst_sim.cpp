// qzm-sim as a process: hand-built RTU frames over a real socket and a real
// pseudo-terminal.

#include <QtTest>

#include "modbus/crc16.h"
#include "support/childprocess.h"

#include <QProcess>
#include <QTcpSocket>

#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using qzm::modbus::ModbusCRC16;

namespace
{

constexpr int kWait = 10000; // generous: the machine may be slow, nothing here measures time

// Parses the hex text into bytes and appends their Modbus CRC, low byte first, as RTU frames carry
// it. For example, "018302" becomes a five-byte frame. Tests use it both to build requests and to
// build the exact replies they expect.
QByteArray WithCrc(const QByteArray &hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    const std::uint16_t crc =
        ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

// Recomputes the CRC over all but the last two bytes and compares the rebuilt frame with the whole
// input. Anything under four bytes (address, function, two CRC bytes) counts as bad.
bool CrcOk(const QByteArray &frame)
{
    return frame.size() >= 4 && WithCrc(frame.left(frame.size() - 2).toHex()) == frame;
}

// Register values in a read reply start after the address, function and byte-count bytes, two
// bytes each, high byte first. Index 1 joins bytes 5 and 6. The caller keeps the index inside the
// reply's byte count.
int Reg(const QByteArray &reply, int index)
{
    return (std::uint8_t(reply[3 + 2 * index]) << 8) | std::uint8_t(reply[4 + 2 * index]);
}

// Length of a complete reply, once enough of it is there to tell.
int ReplyLength(const QByteArray &bytes)
{
    // Address, function and byte count must all be present before a length can be given. -1 tells
    // callers to keep reading.
    if (bytes.size() < 3)
        return -1;
    const int function = std::uint8_t(bytes[1]);
    // Exception reply: address, function with the high bit set, code, two CRC bytes.
    if (function & 0x80)
        return 5;
    // Read replies carry their byte count at offset 2, plus address, function, count and CRC. A
    // count of 0x36 (54) gives 59.
    if (function == 1 || function == 3 || function == 4 || function == 20)
        return 5 + std::uint8_t(bytes[2]);
    // Any other function is taken as a fixed 8-byte reply, as the write echoes in these tests are.
    return 8;
}

// Runs qzm-sim with the given arguments and keeps its first line of standard output. Tests read
// that line as "LISTEN host:port" or "PTY path". The destructor stops a simulator that is still
// running.
class Sim
{
public:
    explicit Sim(const QStringList &arguments)
    {
        process.setProgram(qEnvironmentVariable("QZM_BIN_DIR") + QStringLiteral("/qzm-sim"));
        process.setArguments(arguments);
        EndWithTest(process);
        process.start();
        // If the program cannot start, firstLine stays empty and the test's own checks fail on it.
        if (!process.waitForStarted(kWait))
            return;
        // Waits until a whole line is there or the process has exited. With refused arguments the
        // process exits, so firstLine ends up empty.
        while (!process.canReadLine() && process.state() == QProcess::Running)
            process.waitForReadyRead(kWait);
        firstLine = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~Sim()
    {
        // Tests that already waited for the exit skip the terminate.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(kWait);
        }
    }
    quint16 port() const { return quint16(firstLine.section(QLatin1Char(':'), -1).toUInt()); }

    QProcess process;
    QString firstLine;
};

// TCP client whose buffer keeps any bytes past one reply for the next call, so replies that arrive
// back to back are split correctly.
class Client
{
public:
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(kWait);
    }
    void send(const QByteArray &hex) { socket.write(WithCrc(hex)); }
    QByteArray reply()
    {
        // Loops until the length is known and that many bytes are buffered. Silence for kWait
        // returns an empty array.
        while (ReplyLength(buffer) < 0 || buffer.size() < ReplyLength(buffer)) {
            if (!socket.waitForReadyRead(kWait))
                return {};
            buffer += socket.readAll();
        }
        // Hands out exactly one frame and leaves the rest buffered.
        const QByteArray frame = buffer.left(ReplyLength(buffer));
        buffer.remove(0, frame.size());
        return frame;
    }
    // Returns the next complete reply in the buffer. That reply answers this request only if
    // nothing sent earlier is still unanswered.
    QByteArray transact(const QByteArray &hex)
    {
        send(hex);
        return reply();
    }

    QTcpSocket socket;
    QByteArray buffer;
};

// The client's end of the simulator's pseudo-terminal, in raw mode.
class PtyLine
{
public:
    // The first line reads "PTY " followed by the path, so mid(4) is the path. O_NOCTTY keeps the
    // terminal from becoming the test's controlling terminal.
    explicit PtyLine(const QString &firstLine)
        : fd(::open(firstLine.mid(4).toLocal8Bit().constData(), O_RDWR | O_NOCTTY))
    {
        termios tio{};
        // Raw mode passes frame bytes unchanged, with no echo, line editing or translation. If
        // open failed, fd stays negative and the tests check for that.
        if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~PtyLine()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const QByteArray &hex)
    {
        const QByteArray frame = WithCrc(hex);
        // True only when the whole frame goes out in one write.
        return ::write(fd, frame.constData(), size_t(frame.size())) == ssize_t(frame.size());
    }
    // Reads into `received` until `enough` holds; false when the line stays silent.
    bool readUntil(const std::function<bool(const QByteArray &)> &enough)
    {
        while (!enough(received)) {
            // Any poll result other than one ready descriptor (a timeout or an error) ends the
            // wait with false.
            pollfd p{fd, POLLIN, 0};
            char buffer[512];
            if (::poll(&p, 1, kWait) != 1)
                return false;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // End of file or a read error also ends the wait.
            if (n <= 0)
                return false;
            // received keeps growing across calls until the caller clears it.
            received.append(buffer, int(n));
        }
        return true;
    }

    int fd;
    QByteArray received;
};

// The wire as tokens: 0 for a 0x00 byte, k for a valid reply carrying k
// registers; -1 for anything else, where the reading stops.
QList<int> Tokens(QByteArray bytes)
{
    // Works on its own copy, so the caller's buffer is untouched. Tokens are taken off the front
    // one at a time.
    QList<int> tokens;
    while (!bytes.isEmpty()) {
        if (bytes[0] == 0) {
            tokens << 0;
            bytes.remove(0, 1);
            continue;
        }
        const int length = ReplyLength(bytes);
        // A frame that is incomplete or fails its CRC leaves no way to find the next one, so the
        // reading stops there.
        if (length < 0 || bytes.size() < length || !CrcOk(bytes.left(length))) {
            tokens << -1;
            break;
        }
        // The byte count divided by two is the register count. A reply carrying 6 data bytes gives
        // token 3.
        tokens << std::uint8_t(bytes[2]) / 2;
        bytes.remove(0, length);
    }
    return tokens;
}

} // namespace

// Each test starts its own simulator and talks to it over a TCP socket or the pseudo-terminal.
class TestSim : public QObject
{
    Q_OBJECT
private slots:
    // Checked first, so later failures are not simply a missing program.
    void initTestCase() { QVERIFY(QFile::exists(qEnvironmentVariable("QZM_BIN_DIR") + QStringLiteral("/qzm-sim"))); }

    void readsConfigurationAndRefusesOutsideTheMap()
    {
        // Port 0 lets the simulator pick a free port and report it on its first line.
        Sim sim({QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY2(sim.firstLine.startsWith(QLatin1String("LISTEN 127.0.0.1:")), qPrintable(sim.firstLine));
        QVERIFY(sim.port() != 0);
        Client client;
        QVERIFY(client.connectTo(sim.port()));

        // Function 3 reads 27 (0x1B) registers from address 0. The byte count comes back as 0x36,
        // which is 54.
        const QByteArray config = client.transact("01030000001B");
        QCOMPARE(config.size(), 5 + 54);
        QVERIFY(CrcOk(config));
        QCOMPARE(config.left(3), QByteArray::fromHex("010336"));
        QCOMPARE(Reg(config, 1), 300);                         // tg 0.3
        QCOMPARE(Reg(config, 6), QDate::currentDate().year()); // the clock runs from the computer's
        QCOMPARE(Reg(config, 13), 1);                          // its own Modbus address

        // One register at 0x1B, just past the 27 answered above, gets exception 0x83 with code 02.
        // The same happens to the two input registers at 0x1FC.
        QCOMPARE(client.transact("0103001B0001"), WithCrc("018302"));
        QCOMPARE(client.transact("010401FC0002"), WithCrc("018402"));
        // Another unit id gets no answer; the next request does.
        client.send("020300000001");
        // Register 1 of unit 1 is 0x012C, 300, the same value Reg(config, 1) gave above.
        QCOMPARE(client.transact("010300010001").left(5), QByteArray::fromHex("010302012C"));
    }

    void writeGuardAndWriteLog()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("writes.log"));
        Sim sim({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--write-log"), log});
        Client client;
        QVERIFY(client.connectTo(sim.port()));

        // A single write at 0x17 is refused with code 4 until 0x5AA5 has been written to register
        // 0. After that, the four-register write at 0x17 is accepted and reads back.
        QCOMPARE(client.transact("010600170001"), WithCrc("018604"));
        QCOMPARE(client.transact("010600005AA5"), WithCrc("010600005AA5"));
        QCOMPARE(client.transact("011000170004080001000100050010"), WithCrc("011000170004"));
        QCOMPARE(client.transact("01050002FF00"), WithCrc("018501")); // automatic mode owns the outputs
        QCOMPARE(client.transact("010300170004"), WithCrc("0103080001000100050010"));

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // The log shows the function, the register one above the frame's address (0x17 is logged
        // as 24, 0 as 1) and values in decimal (0x5AA5 is 23205, FF00 is 1). Refusals end in
        // EXCEPTION and their code.
        QCOMPARE(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("06 24 1 EXCEPTION 4"), QStringLiteral("06 1 23205"),
                              QStringLiteral("16 24 1 1 5 16"), QStringLiteral("05 3 1 EXCEPTION 1")}));
    }

    void faultsCorruptAndDrop()
    {
        // As the checks below show: reply 1 gets a bad CRC, reply 2 is dropped, and reply 4
        // carries unit 2.
        Sim sim({QStringLiteral("--port=0"), QStringLiteral("--fault"), QStringLiteral("crc:1"),
                 QStringLiteral("--fault"), QStringLiteral("drop:2"), QStringLiteral("--fault"),
                 QStringLiteral("unit:4")});
        Client client;
        QVERIFY(client.connectTo(sim.port()));
        const QByteArray corrupted = client.transact("010300010001");
        // The data is intact; only the CRC is wrong.
        QCOMPARE(corrupted.left(5), QByteArray::fromHex("010302012C"));
        QVERIFY(!CrcOk(corrupted));
        // The second request is lost: the first reply to come is the third's.
        client.send("010300010001");
        // The third request reads two registers, so its byte count of 04 tells it apart from the
        // lost second reply.
        QCOMPARE(client.transact("010300010002").left(3), QByteArray::fromHex("010304"));
        QCOMPARE(client.transact("010300010001"), WithCrc("020302012C"));
        // The fifth reply has no fault.
        QCOMPARE(client.transact("010300010001"), WithCrc("010302012C"));
    }

    void fileRecordMatchesDump()
    {
        QTemporaryDir dir;
        const QString dump = dir.filePath(QStringLiteral("ring.txt"));
        Sim sim({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--ring"), QStringLiteral("20000"),
                 QStringLiteral("--filled"), QStringLiteral("15000"), QStringLiteral("--last"), QStringLiteral("12000"),
                 QStringLiteral("--start"), QStringLiteral("2023-06-01T00:00"), QStringLiteral("--dump-profile"),
                 dump});
        Client client;
        QVERIFY(client.connectTo(sim.port()));
        // The two input registers at 0x3F hold 0x2EE0 (12000) and 0x4E1F (19999).
        QCOMPARE(client.transact("0104003F0002"), WithCrc("0104042EE04E1F"));

        // Slot 12000: file 2, record 2000.
        const QByteArray entry = client.transact("01140706000207D00028");
        // Response length 0x52 (82) follows the header. It holds a sub-length 0x51 (81), which is
        // reference type 06 plus 80 data bytes.
        QCOMPARE(entry.size(), 5 + 82);
        QVERIFY(CrcOk(entry));
        QCOMPARE(entry.mid(2, 3), QByteArray::fromHex("525106"));
        QFile file(dump);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QString line;
        // Scans the dump for the line that starts with the slot number.
        while (!file.atEnd() && !line.startsWith(QLatin1String("12000 ")))
            line = QString::fromUtf8(file.readLine()).trimmed();
        QStringList expected = line.split(QLatin1Char(' '));
        QCOMPARE(expected.takeFirst(), QStringLiteral("12000"));
        QCOMPARE(expected.size(), 40);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(((std::uint8_t(entry[5 + 2 * i]) << 8) | std::uint8_t(entry[6 + 2 * i])), expected[i].toInt());

        // The slot after the newest one is empty.
        const QByteArray empty = client.transact("01140706000207D10028");
        QCOMPARE(empty.mid(5, 80), QByteArray(80, char(0xFF)));
    }

    void resetDropsTheConnection()
    {
        Sim sim({QStringLiteral("--port"), QStringLiteral("0")});
        Client client;
        QVERIFY(client.connectTo(sim.port()));
        QCOMPARE(client.transact("010600005AA5"), WithCrc("010600005AA5"));
        // The second write, 0xA55A to 0x16, follows the 0x5AA5 write; after it the simulator
        // closes the connection.
        QCOMPARE(client.transact("01060016A55A"), WithCrc("01060016A55A"));
        // The close may already have been seen. waitForDisconnected on an unconnected socket
        // returns false, hence the guard.
        if (client.socket.state() != QAbstractSocket::UnconnectedState)
            QVERIFY(client.socket.waitForDisconnected(kWait));

        // The device is back for the next connection, locked again.
        Client again;
        QVERIFY(again.connectTo(sim.port()));
        // The write at 0x18 is refused with code 4 again.
        QCOMPARE(again.transact("010600180001"), WithCrc("018604"));

        // A terminated simulator must end with a normal exit and code 0.
        sim.process.terminate();
        QVERIFY(sim.process.waitForFinished(kWait));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);
    }

    void secondClientWaitsForTheFirst()
    {
        Sim sim({QStringLiteral("--port"), QStringLiteral("0")});
        Client first;
        QVERIFY(first.connectTo(sim.port()));
        QCOMPARE(first.transact("010300010001"), WithCrc("010302012C"));
        Client second;
        QVERIFY(second.connectTo(sim.port()));
        second.send("010300050001");
        // The second client gets no answer within 200 ms while the first connection is still open.
        QVERIFY(!second.socket.waitForReadyRead(200)); // not its turn yet
        first.socket.disconnectFromHost();
        // Register 5 reads 0x0190, 400.
        QCOMPARE(second.reply(), WithCrc("0103020190"));
    }

    void pseudoTerminal()
    {
        Sim sim({QStringLiteral("--pty")});
        QVERIFY2(sim.firstLine.startsWith(QLatin1String("PTY /dev/")), qPrintable(sim.firstLine));
        PtyLine line(sim.firstLine);
        QVERIFY(line.fd >= 0);
        QVERIFY(line.send("010300000002"));
        // Two registers make 5 + 4 = 9 bytes: register 0 is 0 and register 1 is 300.
        QVERIFY(line.readUntil([](const QByteArray &r) { return r.size() >= 9; }));
        QCOMPARE(line.received, WithCrc("0103040000012C"));
    }

    // Request k reads k registers, so every reply tells which request it
    // answers; all requests go in one write, so they arrive together.
    void bytesOnTheWire_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<int>>("wire"); // k: the reply to request k, 0: a 0x00 byte
        // Reply 1 is held 400 ms, so reply 2 comes first.
        QTest::newRow("late reply overtaken by the next") << QStringList{"late:1:400"} << 2 << QList<int>{2, 1};
        QTest::newRow("late range, each on its own") << QStringList{"late:2-3:400"} << 4 << QList<int>{1, 4, 2, 3};
        QTest::newRow("delay keeps the order") << QStringList{"delay:400:1"} << 2 << QList<int>{1, 2};
        // A 0x00 goes before the third and sixth replies sent.
        QTest::newRow("noise before every third")
            << QStringList{"noise:3"} << 7 << QList<int>{1, 2, 0, 3, 4, 5, 0, 6, 7};
        // Reply 2 is dropped, so the replies sent are 1, 3, 4, 5. The second and fourth of those,
        // 3 and 5, get the zero byte.
        QTest::newRow("noise counts replies sent, not requests")
            << QStringList{"noise:2", "drop:2"} << 5 << QList<int>{1, 0, 3, 4, 0, 5};
        // The send order is 2, 3, 1, so the second reply sent, 3, gets the zero byte.
        QTest::newRow("noise counts in the order sent")
            << QStringList{"noise:2", "late:1:400"} << 3 << QList<int>{2, 0, 3, 1};
        // Replies 2 and 4 each go out twice, back to back.
        QTest::newRow("every second reply twice") << QStringList{"dup:2"} << 4 << QList<int>{1, 2, 2, 3, 4, 4};
        // The copy holds nothing back: later replies overtake it.
        QTest::newRow("copy 300 ms later") << QStringList{"dup:2:300"} << 3 << QList<int>{1, 2, 3, 2};
        QTest::newRow("slow device keeps the order") << QStringList{"slow:300"} << 3 << QList<int>{1, 2, 3};
        // A rate of 0 harms nothing.
        QTest::newRow("chaos at 0 in a thousand") << QStringList{"chaos:5:0"} << 3 << QList<int>{1, 2, 3};
    }
    void bytesOnTheWire()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, requests);
        QFETCH(QList<int>, wire);
        QStringList arguments{QStringLiteral("--port=0")};
        for (const QString &fault : faults)
            arguments << QStringLiteral("--fault") << fault;
        Sim sim(arguments);
        Client client;
        QVERIFY(client.connectTo(sim.port()));
        QByteArray burst;
        for (int k = 1; k <= requests; ++k)
            burst += WithCrc(QByteArray("0103000000") + QByteArray::number(k, 16).rightJustified(2, '0'));
        client.socket.write(burst);
        int expected = 0;
        for (int token : wire)
            expected += token == 0 ? 1 : 5 + 2 * token;
        // Reading stops at that total or after kWait of silence. Any surplus bytes then show up in
        // the tokens.
        while (client.buffer.size() < expected && client.socket.waitForReadyRead(kWait))
            client.buffer += client.socket.readAll();
        QCOMPARE(Tokens(client.buffer), wire);
    }

    // Every reply harmed: each kind of harm turns up, and a seed replays
    // the same choices; another seed makes others.
    void chaosIsSeeded()
    {
        constexpr int kRequests = 80;
        const auto run = [](const QString &seed) {
            // A rate of 1000 in a thousand harms every reply. The last field matches the "sent 50
            // ms late" harm below.
            Sim sim({QStringLiteral("--port=0"), QStringLiteral("--verbose"), QStringLiteral("--fault"),
                     QStringLiteral("chaos:%1:1000:50").arg(seed)});
            Client client;
            if (!client.connectTo(sim.port()))
                return QStringList();
            QByteArray burst;
            for (int k = 1; k <= kRequests; ++k)
                burst += WithCrc(QByteArray("0103000000") + QByteArray::number(k % 20 + 1, 16).rightJustified(2, '0'));
            client.socket.write(burst);
            client.socket.waitForBytesWritten(kWait);
            // With --verbose, each harm is a stderr line ending in "(fault)". The text after the
            // first ": " names the harm.
            sim.process.setReadChannel(QProcess::StandardError);
            QStringList harms;
            QByteArray log;
            // Stops at 80 harms or after kWait of silence.
            while (harms.size() < kRequests && sim.process.waitForReadyRead(kWait)) {
                log += sim.process.readAllStandardError();
                // The list is rebuilt from the whole log, so a line split across reads counts only
                // once it is complete.
                harms.clear();
                for (const QByteArray &line : log.split('\n'))
                    if (line.endsWith("(fault)"))
                        harms << QString::fromUtf8(line.mid(line.indexOf(':') + 2));
            }
            return harms;
        };
        const QStringList first = run(QStringLiteral("11"));
        QCOMPARE(first.size(), kRequests);
        for (const char *kind : {"dropped", "a bit flipped", "noise in front", "another unit's frame in front",
                                 "sent twice", "split after", "sent 50 ms late"})
            QVERIFY2(first.join(u'|').contains(QLatin1String(kind)), kind);
        // The same seed must give the same list in the same order, and another seed a different
        // one.
        QCOMPARE(run(QStringLiteral("11")), first);
        QVERIFY(run(QStringLiteral("12")) != first);
    }

    void lateReplyDiesWithItsConnection()
    {
        Sim sim({QStringLiteral("--port=0"), QStringLiteral("--fault"), QStringLiteral("late:1:300")});
        Client first;
        QVERIFY(first.connectTo(sim.port()));
        first.send("010300000001");
        // The request must leave before the disconnect, or there is no late reply to lose.
        first.socket.waitForBytesWritten(kWait);
        first.socket.disconnectFromHost();
        // Served only once the simulator has seen the first one go.
        Client second;
        QVERIFY(second.connectTo(sim.port()));
        // The second client's two-register read comes back alone.
        QCOMPARE(Tokens(second.transact("010300000002")), QList<int>{2});
        // Well past the late reply's time: nothing of it comes here.
        QVERIFY(!second.socket.waitForReadyRead(1000));
        QVERIFY(second.buffer.isEmpty());
    }

    void chatterFillsTheIdleLineButNeverSplitsAReply()
    {
        QElapsedTimer running;
        // The clock starts before the simulator is launched, so the rate bound below has some
        // slack.
        running.start();
        Sim sim({QStringLiteral("--pty"), QStringLiteral("--fault"), QStringLiteral("chatter:5"),
                 QStringLiteral("--fault"), QStringLiteral("bytewise")});
        PtyLine line(sim.firstLine);
        QVERIFY(line.fd >= 0);
        QVERIFY(line.readUntil([](const QByteArray &r) { return r.size() >= 20; }));
        QCOMPARE(line.received, QByteArray(line.received.size(), char(0xFF)));
        // Never faster than asked (a slow machine only sends fewer).
        QVERIFY2(line.received.size() <= 2 * running.elapsed() / 5 + 2, qPrintable(line.received.toHex()));

        // The 59-byte reply goes out byte by byte over some 60 ms of chatter.
        line.received.clear();
        QVERIFY(line.send("01030000001B"));
        // Counts the 0xFF chatter bytes ahead of the reply. The reply's first byte, 0x01, stops
        // the count.
        const auto replyStart = [](const QByteArray &r) {
            qsizetype i = 0;
            while (i < r.size() && r[i] == char(0xFF))
                ++i;
            return i;
        };
        // Waits for 59 bytes past the leading chatter.
        QVERIFY(line.readUntil([&](const QByteArray &r) { return r.size() - replyStart(r) >= 59; }));
        const QByteArray reply = line.received.mid(replyStart(line.received), 59);
        QCOMPARE(reply.left(3), QByteArray::fromHex("010336"));
        // A valid CRC over 59 contiguous bytes shows no chatter byte landed inside the reply.
        QVERIFY2(CrcOk(reply), qPrintable(line.received.toHex()));
        const QByteArray after = line.received.mid(replyStart(line.received) + 59);
        // Everything after the reply must be chatter again.
        QCOMPARE(after, QByteArray(after.size(), char(0xFF)));
    }

    // Only lower bounds: a loaded machine may take longer, never less.
    void lineSpeedHoldsRequestsAndRepliesToTheLineTime_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("bitsPerByte");
        QTest::addColumn<double>("turnaroundMs");
        // Bits per byte count start, data, parity and stop bits: 8E1 and 8O1 give 11, 8N1 gives
        // 10.
        QTest::newRow("1200 8E1") << QStringList{"--baud", "1200"} << 11 << 1.0;
        QTest::newRow("1200 8N1, 50 ms turnaround")
            << QStringList{"--baud=1200", "--parity", "N", "--turnaround", "50"} << 10 << 50.0;
        QTest::newRow("2400 8O1") << QStringList{"--baud", "2400", "--parity", "o"} << 11 << 1.0;
    }
    void lineSpeedHoldsRequestsAndRepliesToTheLineTime()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, bitsPerByte);
        QFETCH(double, turnaroundMs);
        // The speed is read back from the row's argument text.
        const int baud = arguments.join(QLatin1Char(' ')).contains(QLatin1String("2400")) ? 2400 : 1200;
        // Example: 9 bytes at 11 bits and 1200 baud take 82.5 ms.
        const auto lineMs = [&](int bytes) { return double(bytes) * bitsPerByte * 1000.0 / baud; };
        Sim sim(QStringList{QStringLiteral("--pty")} + arguments);
        QVERIFY2(sim.firstLine.startsWith(QLatin1String("PTY ")), qPrintable(sim.firstLine));
        PtyLine line(sim.firstLine);
        QVERIFY(line.fd >= 0);
        // A second round shows the timing holds once the first exchange is over.
        for (int round = 0; round < 2; ++round) {
            line.received.clear();
            QElapsedTimer clock;
            clock.start();
            QVERIFY(line.send("01030000001B"));
            QVERIFY(line.readUntil([](const QByteArray &r) { return !r.isEmpty(); }));
            const double firstMs = double(clock.nsecsElapsed()) / 1e6;
            QVERIFY(line.readUntil([](const QByteArray &r) { return r.size() >= 59; }));
            const double allMs = double(clock.nsecsElapsed()) / 1e6;
            QCOMPARE(line.received.size(), 59);
            QCOMPARE(line.received.left(3), QByteArray::fromHex("010336"));
            QVERIFY(CrcOk(line.received));
            // The 8-byte request, the turnaround, then at least the first byte.
            QVERIFY2(firstMs >= lineMs(8 + 1) + turnaroundMs, qPrintable(QString::number(firstMs)));
            // Likewise 67 bytes take 737000 / 1200, about 614.2 ms, plus the turnaround.
            QVERIFY2(allMs >= lineMs(8 + 59) + turnaroundMs, qPrintable(QString::number(allMs)));
        }
    }

    void refusedFaults_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("chatter over TCP") << QStringList{"--port=0", "--fault", "chatter:50"} << "needs --pty";
        QTest::newRow("chatter every 0 ms") << QStringList{"--pty", "--fault", "chatter:0"} << "bad value";
        QTest::newRow("late without its time") << QStringList{"--pty", "--fault", "late:1"} << "bad value";
        QTest::newRow("late, negative time") << QStringList{"--pty", "--fault", "late:all:-5"} << "bad value";
        QTest::newRow("late, request 0") << QStringList{"--pty", "--fault", "late:0:100"} << "bad request number";
        QTest::newRow("late, field left over") << QStringList{"--pty", "--fault", "late:1:100:2"} << "too many fields";
        QTest::newRow("noise every 0th") << QStringList{"--pty", "--fault", "noise:0"} << "bad value";
        QTest::newRow("noise with a selector") << QStringList{"--pty", "--fault", "noise:2:3"} << "too many fields";
        QTest::newRow("every 0th request") << QStringList{"--port=0", "--fault", "crc:%0"} << "bad request number";
        QTest::newRow("dup every 0th") << QStringList{"--port=0", "--fault", "dup:0"} << "bad value";
        QTest::newRow("chaos above 1000") << QStringList{"--port=0", "--fault", "chaos:1:1001"} << "bad value";
        QTest::newRow("chaos without its rate") << QStringList{"--port=0", "--fault", "chaos:1"} << "bad value";
        QTest::newRow("chaos, negative seed") << QStringList{"--port=0", "--fault", "chaos:-1:5"} << "bad seed";
        QTest::newRow("slow with a selector") << QStringList{"--port=0", "--fault", "slow:5:2"} << "too many fields";
        QTest::newRow("line speed over TCP") << QStringList{"--port=0", "--baud", "9600"} << "--baud needs --pty";
        QTest::newRow("line speed 0") << QStringList{"--pty", "--baud", "0"} << "bad value";
        QTest::newRow("parity X") << QStringList{"--pty", "--baud", "9600", "--parity", "X"} << "bad value";
        QTest::newRow("parity without speed") << QStringList{"--pty", "--parity", "E"} << "need --baud";
        QTest::newRow("turnaround without speed") << QStringList{"--pty", "--turnaround", "5"} << "need --baud";
        QTest::newRow("negative turnaround") << QStringList{"--pty", "--baud=9600", "--turnaround=-1"} << "bad value";
    }
    void refusedFaults()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Sim sim(arguments);
        // The simulator has either exited already or must exit within kWait.
        QVERIFY(sim.process.state() == QProcess::NotRunning || sim.process.waitForFinished(kWait));
        QVERIFY2(sim.firstLine.isEmpty(), qPrintable(sim.firstLine));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        // Every refusal ends with exit code 1, no first line, and the row's message on stderr.
        QCOMPARE(sim.process.exitCode(), 1);
        const QString error = QString::fromUtf8(sim.process.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
