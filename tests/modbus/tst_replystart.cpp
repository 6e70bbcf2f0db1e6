// The engine's limit on how soon an answer must begin: a try with no byte by
// then has failed, a begun answer has the whole reply time-out.

#include <QtTest>

#include "modbus/modbusdevice.h"
#include "support/fakechannel.h"

using namespace std::chrono_literals;

namespace
{

// The whole reply time-out: far longer than any wait of this test, so
// reaching it would show the limit was not applied.
constexpr quint32 kLongTimeoutMs = 60000;
constexpr int kWait = 10000;

// Unit 1, two input registers 1 and 2, CRC.
const QByteArray kReply = QByteArray::fromHex("010404000100022B85");

} // namespace

class TestReplyStart : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        channel = std::make_unique<FakeChannel>();
        dev = std::make_unique<TModbusDevice>();
        dev->setCustomChannel(channel.get());
        connect(dev.get(), &TModbusDevice::OnError, this, [this](int code) { errors << code; });
        connect(dev.get(), &TModbusDevice::OnReadInputRegs, this, [this] { ++replies; });
        dev->Connect();
        QTRY_VERIFY(dev->Connected());
        dev->setTimeout(kLongTimeoutMs);
        dev->setMaxRepeat(0);
        dev->setReplyStartTimeout(30ms);
        errors.clear();
        replies = 0;
    }
    void cleanup()
    {
        dev.reset();
        channel.reset();
    }

    void silenceEndsTheTryAtTheLimit()
    {
        dev->ReadInputRegs(1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(errors, QList<int>{4}, kWait);
        QCOMPARE(channel->sent.size(), 1);
    }

    void aBegunAnswerHasTheWholeTimeout()
    {
        dev->ReadInputRegs(1, 2);
        QTRY_COMPARE(channel->sent.size(), 1);
        channel->deliver(kReply.left(3));
        // Well past the start limit, the rest of the answer.
        QTest::qWait(100);
        QCOMPARE(errors, QList<int>{});
        channel->deliver(kReply.mid(3));
        QTRY_COMPARE_WITH_TIMEOUT(replies, 1, kWait);
        QCOMPARE(errors, QList<int>{});
    }

    void connectClearsTheLimit()
    {
        dev->Connect();
        QTRY_VERIFY(dev->Connected());
        QCOMPARE(dev->ReplyStartTimeout().count(), 0);
    }

private:
    std::unique_ptr<FakeChannel> channel;
    std::unique_ptr<TModbusDevice> dev;
    QList<int> errors;
    int replies = 0;
};

QTEST_GUILESS_MAIN(TestReplyStart)
#include "tst_replystart.moc"
