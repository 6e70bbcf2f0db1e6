// Frames heard on a line, whoever sent them.

#include <QtTest>

#include "modbus/crc16.h"
#include "modbus/framefinder.h"

using namespace qzm::modbus;

namespace
{

// Builds a frame from hex and appends its CRC16, low byte first, so the test data need no
// hand-written CRCs. For example, the 6-byte request becomes 8 bytes.
QByteArray F(const char *hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    const std::uint16_t crc =
        ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

} // namespace

class TestFrameFinder : public QObject
{
    Q_OBJECT
private slots:
    void findsFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<int>("consumed");
        // Whole frames are 8 bytes for the request, 23 for the reply and 5 for the exception. The
        // consumed counts follow from these, such as 2 + 23 = 25 and 8 + 23 + 5 = 36.
        const QByteArray request = F("1104 01F4 0009");
        const QByteArray reply = F("110412 0015 0012D688 00010300 07E5 000A 0006 0000");
        const QByteArray exception = F("118402");
        QTest::newRow("request") << request << QList<QByteArray>{request} << 8;
        QTest::newRow("reply after noise") << QByteArray("\x00\xFF", 2) + reply << QList<QByteArray>{reply} << 25;
        QTest::newRow("request, reply, exception")
            << request + reply + exception << QList<QByteArray>{request, reply, exception} << 36;
        QTest::newRow("write of registers") << F("01100000000204000A0014") << QList<QByteArray>{F("01100000000204000A0014")}
                                            << 13;
        // An incomplete frame is not consumed; it stays to wait for more bytes.
        QTest::newRow("half a reply waits") << reply.left(10) << QList<QByteArray>{} << 0;
        QTest::newRow("request, then half a reply") << request + reply.left(10) << QList<QByteArray>{request} << 8;
        // From the second byte on it could still be the start of a long reply.
        QTest::newRow("damaged request") << request.left(7) + '\x00' << QList<QByteArray>{} << 1;
        // Bytes that can start no frame are all consumed at once.
        QTest::newRow("chatter") << QByteArray(40, char(0xFF)) << QList<QByteArray>{} << 40;
        // A zero first byte is dropped alone, and the remaining bytes are searched again.
        QTest::newRow("unit 0 is no frame") << F("0004 01F4 0009") << QList<QByteArray>{} << 1;
        // 8 damaged bytes plus the 23-byte reply: all 31 bytes are consumed.
        QTest::newRow("damaged frame, then a frame")
            << request.left(7) + '\x00' + reply << QList<QByteArray>{reply} << 31;
    }
    void findsFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(int, consumed);
        const TFoundFrames found = FindFrames(bytes);
        QCOMPARE(found.frames, frames);
        QCOMPARE(int(found.consumed), consumed);
    }
};

QTEST_GUILESS_MAIN(TestFrameFinder)
#include "tst_framefinder.moc"
