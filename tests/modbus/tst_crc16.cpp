#include <QtTest>

#include "modbus/crc16.h"

using qzm::modbus::ModbusCRC16;

class TestCrc16 : public QObject
{
    Q_OBJECT
private slots:
    void publishedVectors_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("crc");
        // Read 10 holding registers from address 0 at unit 1: CRC bytes C5 CD on the wire.
        QTest::newRow("read 10 holding") << QByteArray::fromHex("01030000000A") << 0xCDC5;
        QTest::newRow("empty") << QByteArray() << 0xFFFF;
    }
    void publishedVectors()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, crc);
        QCOMPARE(int(ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), size_t(frame.size()))), crc);
    }
};

QTEST_APPLESS_MAIN(TestCrc16)
#include "tst_crc16.moc"
