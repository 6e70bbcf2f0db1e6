// The request machine of TModbusDevice driven through a fake channel: the
// ordering rules, time-outs, guard and re-sends, damaged and copied replies,
// and the opening and closing paths.
#include <QtTest>

#include "modbus/crc16.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "support/fakechannel.h"

#include <memory>

using S = TMachineStates;

namespace
{

// Builds a Modbus RTU frame from hex text: the bytes are decoded and the CRC16 of all of them is
// appended, so the tests can state both the requests they expect on the wire and the replies they
// feed in; rows that use plain fromHex carry bytes that are not the CRC.
QByteArray withCrc(const QByteArray &hex)
{
    QByteArray frame = QByteArray::fromHex(hex);
    const quint16 crc =
        qzm::modbus::ModbusCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    // Low byte first, then high byte, the order Modbus RTU uses for the CRC.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

// The reply time-out is measured on a clock the test moves by hand.
class ClockedDevice : public TModbusDevice
{
public:
    using TModbusDevice::TModbusDevice;
    // The device's clock in milliseconds, moved only by the tests; the reply time-out, the guard
    // and the quiet periods checked here strike when a test adds to it.
    quint32 now = 1000;

protected:
    // Hands the device the test's clock in place of its own tick source.
    quint32 GetTickCount() const override { return now; }
};

} // namespace

// Each test gets a fresh fake channel and device from init, with spies on errors, connects and
// disconnects; the channel's sent list holds every frame the device wrote, in order.
class TestEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir FServiceDir;
    // The fake link the device writes to; it must outlive dev, which is given its raw pointer.
    std::unique_ptr<FakeChannel> channel;
    // The device under test, made anew by init for every test.
    std::unique_ptr<ClockedDevice> dev;
    // Spies most tests count; the first argument of an OnError emission is the error code compared
    // below.
    std::unique_ptr<QSignalSpy> errors, connects, disconnects;

    // Runs five passes of the event loop so queued calls and zero-delay ticks chained from one
    // another can finish; it leaves now untouched, so time passes only where a test adds to it.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Opens the link and checks that the device reports itself connected and idle, the starting
    // point most tests need.
    void connectDevice()
    {
        dev->Connect();
        settle();
        QVERIFY(dev->Connected());
        QCOMPARE(dev->GetState(), S::msIdle);
    }
    // Lets the reply time-out strike and the guard after it pass: the try
    // has failed.
    void expire()
    {
        // Timeout + 1 puts the clock just past the time-out: with the default 3000 ms it moves
        // 3001 ms here, then 3000 ms more for the guard, each move followed by one tick so the
        // device sees it.
        dev->now += dev->Timeout() + 1;
        dev->MainLoop();
        dev->now += dev->GuardTime();
        dev->MainLoop();
        // Lets whatever the second tick queued run before the test counts frames and errors.
        settle();
    }
    // The requests sent so far.
    qsizetype sentCount() const { return channel->sent.size(); }

private slots:
    // Points the service configuration at an empty temporary folder once for the whole run; tests
    // that write a service.ini there remove it so the next test sees the defaults again.
    void initTestCase()
    {
        // No service.ini: the defaults apply.
        QVERIFY(FServiceDir.isValid());
        TServiceConf::SetFolder(FServiceDir.path());
    }

    // The spies are made after setCustomChannel and before any Connect, so they see every signal
    // the test provokes.
    void init()
    {
        channel = std::make_unique<FakeChannel>();
        dev = std::make_unique<ClockedDevice>();
        dev->setCustomChannel(channel.get());
        errors = std::make_unique<QSignalSpy>(dev.get(), &TModbusDevice::OnError);
        connects = std::make_unique<QSignalSpy>(dev.get(), &TModbusDevice::OnConnect);
        disconnects = std::make_unique<QSignalSpy>(dev.get(), &TModbusDevice::OnDisconnect);
    }

    // Tears down in reverse order of use: spies before the device they watch, the device before
    // the channel whose pointer it holds.
    void cleanup()
    {
        errors.reset();
        connects.reset();
        disconnects.reset();
        dev.reset();
        channel.reset();
    }

    // Without Connect, requests are dropped with no state change, no signal and no byte written.
    void requestWhileNotConnectedIsIgnored()
    {
        QSignalSpy states(dev.get(), &TModbusDevice::OnChangeState);
        dev->ReadHoldingRegs(1, 27);
        dev->WriteSingleReg(1, 5);
        settle();
        QCOMPARE(dev->GetState(), S::msNone);
        QCOMPARE(states.count(), 0);
        QCOMPARE(errors->count(), 0);
        QVERIFY(channel->sent.isEmpty());
    }

    void connectThenRequestThenDisconnect()
    {
        connectDevice();
        QCOMPARE(connects->count(), 1);
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 2);
        settle();
        // ReadHoldingRegs(1, 2) goes out as unit 01, function 03, start 0000, count 0002: the
        // address given is one-based and the frame carries it less one.
        QCOMPARE(channel->sent, QList<QByteArray>{withCrc("010300000002")});
        QCOMPARE(dev->GetState(), S::msWaitForReadHoldingRegs);

        // The reply in two chunks: the first is not a complete frame yet.
        const QByteArray reply = withCrc("010304000a0102");
        // Four of the nine reply bytes (unit, function, byte count 04 and one data byte) are not
        // yet a frame, so no signal may come.
        channel->deliver(reply.left(4));
        settle();
        QCOMPARE(regs.count(), 0);
        channel->deliver(reply.mid(4));
        settle();
        QCOMPARE(regs.count(), 1);
        // Addr and Count as asked, the data as they came.
        QCOMPARE(regs[0][1].value<quint16>(), quint16(1));
        QCOMPARE(regs[0][2].value<quint16>(), quint16(2));
        QCOMPARE(regs[0][3].toByteArray(), QByteArray::fromHex("000a0102"));
        QCOMPARE(dev->GetState(), S::msIdle);
        // RxCounter counts every received byte, here all 9 including the CRC; TxCounter counts the
        // 8 bytes of the request.
        QCOMPARE(dev->RxCounter(), quint64(reply.size()));
        QCOMPARE(dev->TxCounter(), quint64(8));

        // Disconnect closes the fake link and returns the state to msNone with one OnDisconnect.
        dev->Disconnect();
        settle();
        QCOMPARE(disconnects->count(), 1);
        QCOMPARE(dev->GetState(), S::msNone);
        QVERIFY(!dev->Connected());
        QVERIFY(!channel->linkOpen);
        QCOMPARE(errors->count(), 0);
    }

    void onlyTheLastOfTwoRequestsIsSent()
    {
        connectDevice();
        dev->ReadHoldingRegs(1, 27);
        dev->ReadInputRegs(501, 9);
        // Sent as soon as the event loop is back, without waiting for the timer.
        QCoreApplication::processEvents();
        // ReadInputRegs(501, 9) is function 04 with start 01f4, which is 500, and count 0009; the
        // first request never reaches the wire.
        QCOMPARE(channel->sent, QList<QByteArray>{withCrc("010401f40009")});
        QCOMPARE(dev->GetState(), S::msWaitForReadInputRegs);
    }

    void chainIssuedFromReplyHandlers()
    {
        connectDevice();
        int replies = 0;
        // Each reply handler asks again until the third reply, so exactly three frames must be
        // sent.
        connect(dev.get(), &TModbusDevice::OnReadInputRegs, this, [&] {
            if (++replies < 3)
                dev->ReadInputRegs(1, 1);
        });
        // The responder answers every written frame at once with the same one-register reply.
        channel->responder = [](const QByteArray &) { return withCrc("0104020007"); };
        dev->ReadInputRegs(1, 1);
        // A chain issued from the handlers runs to its end.
        QTRY_COMPARE(replies, 3);
        QCOMPARE(channel->sent.size(), 3);
    }

    void replyCompletingOnTheTimeoutTickIsProcessed()
    {
        connectDevice();
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(7, 1);
        settle();
        QCOMPARE(channel->sent.size(), 1);
        // The clock is pushed one ms past the time-out before any tick runs.
        dev->now += dev->Timeout() + 1;
        // The last byte arrives just before the tick that would time the request out.
        const QByteArray reply = withCrc("0103020102");
        channel->deliver(reply.chopped(1));
        channel->deliver(reply.right(1));
        // One tick sees both the complete reply and the expired time-out; the reply must win, with
        // no error and no re-send.
        dev->MainLoop();
        QCOMPARE(regs.count(), 1);
        QCOMPARE(errors->count(), 0);
        settle();
        QCOMPARE(channel->sent.size(), 1);
    }

    void timeoutAfterResends_data()
    {
        QTest::addColumn<int>("maxRepeat");
        QTest::newRow("no re-send") << 0;
        QTest::newRow("three re-sends") << 3;
    }
    // The first maxRepeat expiries each send the frame again without an error; the next reports.
    // With 3: frames 2, 3 and 4 go out, the fourth expiry reports, and 4 frames were sent in all.
    void timeoutAfterResends()
    {
        QFETCH(int, maxRepeat);
        dev->setMaxRepeat(quint16(maxRepeat));
        connectDevice();
        dev->ReadHoldingRegs(1, 27);
        settle();
        for (int i = 0; i < maxRepeat; ++i) {
            expire();
            QCOMPARE(errors->count(), 0);
            QCOMPARE(channel->sent.size(), i + 2);
        }
        expire();
        QCOMPARE(channel->sent.size(), maxRepeat + 1);
        QCOMPARE(errors->count(), 1);
        // Error 4 is the code for a request that got no reply.
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
        QCOMPARE(dev->GetState(), S::msIdle);
        // The link stays usable.
        QVERIFY(dev->Connected());
    }

    // A re-send repeats the request byte for byte, whatever its kind.
    void resendRepeatsTheFrame_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("write multi regs") << 0;
        QTest::newRow("write multi coils") << 1;
        QTest::newRow("read coils") << 2;
        QTest::newRow("read file record") << 3;
    }
    void resendRepeatsTheFrame()
    {
        QFETCH(int, kind);
        dev->setMaxRepeat(1);
        connectDevice();
        // Covers writes and reads of registers, coils and file records, since each kind builds its
        // own frame.
        switch (kind) {
        case 0:
            dev->WriteMultiRegs(24, {1, 2, 3, 4});
            break;
        case 1:
            dev->WriteMultiCoils(1, 10, false, {true, false, true, true, false, false, false, false, true, true});
            break;
        case 2:
            dev->ReadCoils(1, 12);
            break;
        default:
            dev->ReadFileRecord(1, 2500, 40);
            break;
        }
        settle();
        expire();
        QCOMPARE(channel->sent.size(), 2);
        QCOMPARE(channel->sent[1], channel->sent[0]);
        // For the coil write the frame is checked too: start 0000, count 000a, 02 data bytes; the
        // ten flags packed first flag lowest give 1+4+8 = 0x0d for the first eight and 1+2 = 0x03
        // for the last two.
        if (kind == 1)
            QCOMPARE(channel->sent[0], withCrc("010f0000000a020d03"));
    }

    void coilReadAndWriteConfirmations()
    {
        connectDevice();
        QSignalSpy coils(dev.get(), &TModbusDevice::OnReadCoils);
        QSignalSpy multiCoils(dev.get(), &TModbusDevice::OnWriteMultiCoils);
        dev->ReadCoils(1, 10);
        settle();
        // The data bytes unpack lowest bit first: 0x0d gives true, false, true, true, then four
        // false; of 0x02 only the first two bits are used, giving false, true, for ten flags in
        // all.
        channel->deliver(withCrc("0101020d02"));
        settle();
        QCOMPARE(coils.count(), 1);
        const auto bits = coils[0][3].value<QList<bool>>();
        QCOMPARE(bits, (QList<bool>{true, false, true, true, false, false, false, false, false, true}));
        // Argument 2 is the count asked for, 10, not the 16 bits the two bytes hold.
        QCOMPARE(coils[0][2].value<quint16>(), quint16(10));

        dev->WriteMultiCoils(1, 10, false, bits);
        settle();
        // The echo carries the coil count.
        channel->deliver(withCrc("010f0000000a"));
        settle();
        QCOMPARE(multiCoils.count(), 1);
        QCOMPARE(errors->count(), 0);
    }

    void writeSingleCoilWaitsForItsConfirmation()
    {
        connectDevice();
        // Echoes every written frame back, as a device confirms a single-coil write.
        channel->responder = [](const QByteArray &frame) { return frame; };
        QSignalSpy confirmed(dev.get(), &TModbusDevice::OnWriteSingleCoil);
        dev->WriteSingleCoil(3, true, true);
        // Returned only once the echo was taken.
        QCOMPARE(confirmed.count(), 1);
        // Coil 3 goes out as 0002, and the on state as ff00.
        QCOMPARE(channel->sent, QList<QByteArray>{withCrc("01050002ff00")});
    }

    // A valid reply that refuses the request ends it at once.
    void refusals_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("code");
        QTest::newRow("read: exception 2") << false << withCrc("018302") << 21;
        QTest::newRow("read: exception 4") << false << withCrc("018304") << 23;
        QTest::newRow("write: exception 4") << true << withCrc("018604") << 30;
        // A well-formed echo whose value 0001 differs from the 00a5 written counts as a refusal
        // with code 5, not as a damaged reply.
        QTest::newRow("write: other value") << true << withCrc("010600000001") << 5;
    }
    void refusals()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, reply);
        QFETCH(int, code);
        connectDevice();
        if (write)
            dev->WriteSingleReg(1, 0xa5);
        else
            dev->ReadHoldingRegs(1, 1);
        settle();
        channel->deliver(reply);
        settle();
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), code);
        QCOMPARE(dev->GetState(), S::msIdle);
        // Only the first frame went out: a refusal ends the request without a re-send.
        QCOMPARE(sentCount(), 1);
    }

    // A damaged reply, or the answer from another unit id, is a failed try:
    // the request goes again once the line has been quiet 20 ms after it,
    // and only the last try's outcome is reported (4 when it got nothing).
    void damagedRepliesAreFailedTries_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QByteArray>("secondTry"); // empty: nothing comes
        QTest::addColumn<int>("code");             // 0: the second try is the answer
        // A read reply with two zero bytes where the CRC goes.
        const QByteArray badCrc = QByteArray::fromHex("01030200000000");
        const QByteArray goodRead = withCrc("0103020007");
        QTest::newRow("read: bad crc twice") << false << badCrc << badCrc << 7;
        // Unit 02 answers while the request went to unit 01.
        QTest::newRow("read: other unit twice") << false << withCrc("0203020000") << withCrc("0203020000") << 9;
        QTest::newRow("read: other unit's exception twice") << false << withCrc("028302") << withCrc("028302") << 9;
        QTest::newRow("write: bad crc twice")
            << true << QByteArray::fromHex("0106000000a50000") << QByteArray::fromHex("0106000000a50000") << 5;
        QTest::newRow("write: other unit twice") << true << withCrc("0206000000a5") << withCrc("0206000000a5") << 9;
        // When the two tries fail differently, only the second try's code, 9, is reported, not the
        // first's 7.
        QTest::newRow("read: bad crc, then the last code counts") << false << badCrc << withCrc("0203020000") << 9;
        QTest::newRow("read: bad crc, then nothing") << false << badCrc << QByteArray() << 4;
        QTest::newRow("read: bad crc, then the answer") << false << badCrc << goodRead << 0;
        QTest::newRow("write: other unit, then the echo") << true << withCrc("0206000000a5") << withCrc("0106000000a5") << 0;
    }
    void damagedRepliesAreFailedTries()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, damaged);
        QFETCH(QByteArray, secondTry);
        QFETCH(int, code);
        // One re-send, so there are exactly two tries.
        dev->setMaxRepeat(1);
        connectDevice();
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        QSignalSpy echoes(dev.get(), &TModbusDevice::OnWriteSingleReg);
        if (write)
            dev->WriteSingleReg(1, 0xa5);
        else
            dev->ReadHoldingRegs(1, 1);
        settle();
        channel->deliver(damaged);
        // 19 ms of quiet after the damaged bytes is not yet enough: the frame must not go again.
        dev->now += 19;
        dev->MainLoop();
        QCOMPARE(sentCount(), 1);
        // The 20th ms completes the quiet period and the tick sends the same frame again.
        dev->now += 1;
        dev->MainLoop();
        settle();
        QCOMPARE(errors->count(), 0);
        QCOMPARE(sentCount(), 2);
        QCOMPARE(channel->sent[1], channel->sent[0]);

        if (secondTry.isEmpty()) {
            expire();
        } else {
            channel->deliver(secondTry);
            // The quiet period after the second try's bytes ends that try too.
            dev->now += 20;
            dev->MainLoop();
        }
        settle();
        QCOMPARE(sentCount(), 2);
        QCOMPARE(errors->count(), code == 0 ? 0 : 1);
        if (code != 0)
            QCOMPARE(errors->at(0).at(0).toInt(), code);
        // On success exactly one of the two signals fires, for the read or the write echo; on
        // failure neither.
        QCOMPARE(regs.count() + echoes.count(), code == 0 ? 1 : 0);
        QCOMPARE(dev->GetState(), S::msIdle);
    }

    // A valid reply in pieces behind a glitch is taken, even when its pieces
    // wait unread in the system's buffer as the quiet time after the glitch
    // runs out (a loaded machine).
    void replyBehindAGlitchIsTaken_data()
    {
        QTest::addColumn<bool>("unread");
        QTest::newRow("pieces delivered") << false;
        QTest::newRow("pieces still in the system's buffer") << true;
    }
    void replyBehindAGlitchIsTaken()
    {
        QFETCH(bool, unread);
        connectDevice();
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 1);
        settle();
        const QByteArray reply = withCrc("0103020007");
        // The glitch: a read reply with two zero bytes where the CRC goes.
        channel->deliver(QByteArray::fromHex("01030200000000"));
        dev->now += 5;
        if (unread) {
            channel->pending = reply;
        } else {
            channel->deliver(reply.left(3));
            dev->now += 10;
            channel->deliver(reply.mid(3));
        }
        // The clock ends 30 ms (unread row) or 40 ms after the glitch, past 20 ms of quiet from
        // its arrival; this single tick must read and take the valid reply rather than re-send.
        dev->now += 25;
        dev->MainLoop();
        QCOMPARE(regs.count(), 1);
        QCOMPARE(regs[0][3].toByteArray(), QByteArray::fromHex("0007"));
        QCOMPARE(errors->count(), 0);
        QCOMPARE(sentCount(), 1);
    }

    // Frames that answer some other request are passed over; the wait goes
    // on for the real answer under the same time-out.
    void framesForOtherRequestsArePassedOver_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("read: other function") << false << withCrc("0104020000");
        // Byte count 04 does not match the 02 a one-register read expects.
        QTest::newRow("read: other byte count") << false << withCrc("01030400000000");
        QTest::newRow("read: stray byte") << false << QByteArray::fromHex("00");
        QTest::newRow("write: other function") << true << withCrc("0110000000a5");
        // An echo for register 0007 does not answer the write to 0000, which is register 1.
        QTest::newRow("write: other address") << true << withCrc("0106000700a5");
    }
    void framesForOtherRequestsArePassedOver()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, before);
        connectDevice();
        // No re-send, so the expiry at the end reports error 4 straight away.
        dev->setMaxRepeat(0);
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        QSignalSpy echoes(dev.get(), &TModbusDevice::OnWriteSingleReg);
        if (write)
            dev->WriteSingleReg(1, 0xa5);
        else
            dev->ReadHoldingRegs(1, 1);
        settle();
        // The foreign frame comes 10 ms before the time-out strikes; the real answer follows on
        // the same clock.
        dev->now += dev->Timeout() - 10;
        channel->deliver(before);
        dev->MainLoop();
        QCOMPARE(errors->count(), 0);
        // The device is still in the request's own waiting state after the foreign frame.
        QCOMPARE(dev->GetState(), write ? S::msWaitForWriteSingleReg : S::msWaitForReadHoldingRegs);
        channel->deliver(write ? withCrc("0106000000a5") : withCrc("0103020007"));
        dev->MainLoop();
        QCOMPARE(errors->count(), 0);
        QCOMPARE(write ? echoes.count() : regs.count(), 1);
        if (!write)
            QCOMPARE(regs[0][3].toByteArray(), QByteArray::fromHex("0007"));
        // Nothing that did not fit restarted the time-out: a lone frame of
        // another request ends the wait as a missing reply.
        if (write)
            dev->WriteSingleReg(1, 0xa5);
        else
            dev->ReadHoldingRegs(1, 1);
        settle();
        channel->deliver(before);
        settle();
        // A foreign frame alone, then time-out and guard: error 4, the same as silence.
        expire();
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
    }

    // A slow device: its reply comes after the time-out, during the guard.
    // It is the answer; the request is not sent again, so no second reply
    // follows to be taken for the next request.
    void lateAnswerDuringTheGuardIsTheAnswer()
    {
        connectDevice();
        QList<QByteArray> answers;
        connect(dev.get(), &TModbusDevice::OnReadHoldingRegs, this,
                [&](quint8, quint16 addr, quint16, const QByteArray &data) {
                    answers << data;
                    // Only the answer for register 1 issues the follow-up read of register 100.
                    if (addr == 1)
                        dev->ReadHoldingRegs(100, 1);
                });
        dev->ReadHoldingRegs(1, 1);
        settle();
        dev->now += dev->Timeout() + 1;
        dev->MainLoop();
        // GuardTime - 2 after the time-out: the guard has not run out, so nothing is sent again.
        dev->now += dev->GuardTime() - 2;
        dev->MainLoop();
        QCOMPARE(sentCount(), 1);
        // The late reply lands inside the guard and is accepted; its handler's follow-up goes out
        // at once as 0063, register 100 less one.
        channel->deliver(withCrc("0103021111"));
        settle();
        QCOMPARE(sentCount(), 2);
        QCOMPARE(channel->sent[1], withCrc("010300630001"));
        channel->deliver(withCrc("0103022222"));
        settle();
        QCOMPARE(answers, (QList<QByteArray>{QByteArray::fromHex("1111"), QByteArray::fromHex("2222")}));
        QCOMPARE(errors->count(), 0);
    }

    // Slower still: the request went again and the first attempt's reply
    // answers it; the re-send's own reply then arrives while the next
    // request waits. It is a copy of a reply taken for another request, so
    // the next request's own answer is the one taken.
    void copyOfAnEarlierReplyIsNotTheAnswer()
    {
        connectDevice();
        QList<QByteArray> answers;
        connect(dev.get(), &TModbusDevice::OnReadHoldingRegs, this,
                [&](quint8, quint16 addr, quint16, const QByteArray &data) {
                    answers << data;
                    if (addr == 1)
                        dev->ReadHoldingRegs(100, 1);
                });
        dev->ReadHoldingRegs(1, 1);
        settle();
        // The first try fails and the frame goes again.
        expire();
        QCOMPARE(sentCount(), 2);
        // The first try's late reply is taken as the answer, and the follow-up for register 100
        // goes out.
        channel->deliver(withCrc("0103021111"));
        settle();
        QCOMPARE(sentCount(), 3);
        // The re-send's reply, identical to the one already taken, arrives while the follow-up
        // waits; answers must still hold one entry.
        channel->deliver(withCrc("0103021111"));
        settle();
        QCOMPARE(answers.size(), 1);
        channel->deliver(withCrc("0103022222"));
        settle();
        QCOMPARE(answers, (QList<QByteArray>{QByteArray::fromHex("1111"), QByteArray::fromHex("2222")}));
        QCOMPARE(errors->count(), 0);
        // No fourth frame: passing over the copy did not cost the follow-up a try.
        QCOMPARE(sentCount(), 3);
    }

    // Two requests may truly have the same answer: a copy is taken when a
    // try brings it again, or when the last try brings nothing else.
    void sameAnswerToTwoRequestsIsTakenInTheEnd_data()
    {
        QTest::addColumn<int>("maxRepeat");
        QTest::newRow("comes again after the re-send") << 1;
        QTest::newRow("no re-send left") << 0;
    }
    void sameAnswerToTwoRequestsIsTakenInTheEnd()
    {
        QFETCH(int, maxRepeat);
        dev->setMaxRepeat(quint16(maxRepeat));
        connectDevice();
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        const QByteArray same = withCrc("0103020000");
        dev->ReadHoldingRegs(1, 1);
        settle();
        // Register 1 is answered with 0000.
        channel->deliver(same);
        settle();
        dev->ReadHoldingRegs(2, 1);
        settle();
        // Register 2 gets the identical frame; it is held back as a possible copy, so there is
        // still one signal.
        channel->deliver(same);
        settle();
        QCOMPARE(regs.count(), 1);
        // With one re-send the frame goes again and the same bytes come back, which settles it;
        // with none, the held copy is taken because nothing else came.
        expire();
        if (maxRepeat > 0) {
            QCOMPARE(sentCount(), 3);
            channel->deliver(same);
            settle();
        }
        QCOMPARE(regs.count(), 2);
        // The second signal is for register 2.
        QCOMPARE(regs[1][1].value<quint16>(), quint16(2));
        QCOMPARE(errors->count(), 0);
    }

    // What waits on the link before a request (bytes behind the last answer,
    // bytes the system holds unread) is thrown away, never taken.
    void whatWaitsBeforeARequestIsThrownAway()
    {
        connectDevice();
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 1);
        settle();
        // Two replies in one chunk: 1111 answers register 1 and 3333 is left over on the link.
        channel->deliver(withCrc("0103021111") + withCrc("0103023333"));
        settle();
        // 4444 waits in the channel's pending bytes, not yet read by the device.
        channel->pending = withCrc("0103024444");
        dev->ReadHoldingRegs(2, 1);
        settle();
        QCOMPARE(sentCount(), 2);
        // Sending the next request emptied the pending bytes.
        QVERIFY(channel->pending.isEmpty());
        channel->deliver(withCrc("0103022222"));
        settle();
        QCOMPARE(regs.count(), 2);
        // Neither the leftover 3333 nor 4444 was taken for register 2.
        QCOMPARE(regs[1][3].toByteArray(), QByteArray::fromHex("2222"));
    }

    // When the try ends (the request goes again): after the time-out and the
    // guard, which only bytes that can be the answer restart, and never
    // later than time-out + guard after the time-out; after a damaged reply
    // once the line has been quiet 20 ms.
    void tryEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");  // what arrives
        QTest::addColumn<int>("from");          // first arrival, ms after the send
        QTest::addColumn<int>("every");         // then again every so many ms; 0: once
        QTest::addColumn<QString>("endsAt");    // T: time-out, G: guard
        QTest::newRow("nothing") << QByteArray() << 0 << 0 << "T+G";
        // Bytes 0xff cannot begin an answer, so they change nothing: 6000 ms.
        QTest::newRow("chatter every 50 ms") << QByteArray::fromHex("ff") << 10 << 50 << "T+G";
        QTest::newRow("start of an answer in the guard") << QByteArray::fromHex("0103") << 4500 << 0 << "T+1500+G";
        // A lone unit id every 100 ms keeps looking like the start of an answer, yet may stretch
        // the try only to time-out + guard after the time-out, 9000 ms.
        QTest::newRow("our unit id every 100 ms") << QByteArray::fromHex("01") << 10 << 100 << "T+T+G";
        QTest::newRow("exception 6 every 100 ms") << withCrc("018306") << 10 << 100 << "T+T+G";
        QTest::newRow("damaged answer") << QByteArray::fromHex("01030200000000") << 700 << 0 << "720";
    }
    void tryEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, from);
        QFETCH(int, every);
        QFETCH(QString, endsAt);
        dev->setMaxRepeat(1);
        connectDevice();
        // The defaults with no service.ini: 3000 ms for both the time-out and the guard.
        QCOMPARE(dev->Timeout(), quint32(3000));
        QCOMPARE(dev->GuardTime(), quint32(3000));
        // Maps endsAt to ms after the send: T+G is 6000, T+T+G 9000, T+1500+G 7500 (bytes at 4500,
        // 1500 ms into the guard, start a fresh 3000 ms guard), and a number as is, such as 720
        // for damage at 700 plus 20 ms of quiet.
        const int expected = endsAt == "T+G" ? 6000 : endsAt == "T+T+G" ? 9000 : endsAt == "T+1500+G" ? 7500 : endsAt.toInt();
        dev->ReadHoldingRegs(1, 1);
        settle();
        const quint32 sentAt = dev->now;
        constexpr int kStep = 5;
        int endedAt = -1;
        // Steps the clock 5 ms at a time up to 9.5 s after the send, delivering on schedule and
        // ticking after each step, and records the first step at which a second frame has gone
        // out.
        for (int t = kStep; t <= 9500 && endedAt < 0; t += kStep) {
            dev->now = sentAt + quint32(t);
            // Delivers at t == from and then every `every` ms: for from 10 and every 50 that is
            // 10, 60, 110 and so on; with every 0 only once.
            if (!bytes.isEmpty() && t >= from && (t == from || (every > 0 && (t - from) % every == 0)))
                channel->deliver(bytes);
            dev->MainLoop();
            if (sentCount() > 1)
                endedAt = t;
        }
        // The end may be seen up to two steps late, so it must lie within expected to expected +
        // 10 ms.
        QVERIFY2(endedAt >= expected && endedAt <= expected + 2 * kStep, qPrintable(QString::number(endedAt)));
        QCOMPARE(errors->count(), 0);
    }

    // A request issued while an attempt is in flight waits until that
    // attempt is over; its answer is not taken for the new request.
    void requestIssuedDuringAnAttemptWaitsForIt()
    {
        connectDevice();
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        dev->ReadHoldingRegs(1, 1);
        settle();
        // The second request is issued while the first is awaited; it is not sent yet.
        dev->ReadHoldingRegs(2, 1);
        settle();
        QCOMPARE(sentCount(), 1);
        channel->deliver(withCrc("0103021111"));
        // The first attempt's reply ends that attempt, and one tick then sends the waiting request
        // with start 0001, register 2.
        dev->MainLoop();
        QCOMPARE(sentCount(), 2);
        QCOMPARE(channel->sent[1], withCrc("010300010001"));
        channel->deliver(withCrc("0103022222"));
        settle();
        // Only one signal, carrying 2222: the reply for register 1 ended the attempt but was not
        // reported once register 2 had been asked for.
        QCOMPARE(regs.count(), 1);
        QCOMPARE(regs[0][3].toByteArray(), QByteArray::fromHex("2222"));
        // Without an answer it waits out the attempt's time-out and guard.
        dev->ReadHoldingRegs(3, 1);
        settle();
        // Register 3 went out above; register 4 is asked while it waits.
        dev->ReadHoldingRegs(4, 1);
        settle();
        QCOMPARE(sentCount(), 3);
        // One ms short of time-out + guard register 4 still waits; two ms later it goes out with
        // start 0003.
        dev->now += dev->Timeout() + dev->GuardTime() - 1;
        dev->MainLoop();
        QCOMPARE(sentCount(), 3);
        dev->now += 2;
        dev->MainLoop();
        QCOMPARE(sentCount(), 4);
        QCOMPARE(channel->sent[3], withCrc("010300030001"));
        // The unanswered register 3 ends without any error.
        QCOMPARE(errors->count(), 0);
    }

    void guardTimeFromServiceIni()
    {
        QFile ini(FServiceDir.filePath(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Time-out 500 and guard 120; the guard is read at Connect.
        ini.write("[SERVICE]\r\nModbusTimeout=500\r\nModbusGuardTime=120\r\n");
        ini.close();
        connectDevice();
        QCOMPARE(dev->GuardTime(), quint32(120));
        QVERIFY(ini.remove());
        // Connecting again without the file restores the default, a guard equal to the time-out.
        dev->Connect();
        QCOMPARE(dev->GuardTime(), dev->Timeout());
    }

    // A line that never falls silent ends the request in error 4 with the
    // cause, instead of holding it (and the window) for ever.
    void busyLineEndsInNoReply()
    {
        // With a 60 s gap set and a byte just delivered, the test expects the request never to be
        // written before its time-out ends it.
        channel->gap = std::chrono::seconds(60);
        connectDevice();
        channel->deliver(QByteArray::fromHex("ff"));
        dev->ReadHoldingRegs(1, 1);
        settle();
        QVERIFY(channel->sent.isEmpty());
        dev->now += dev->Timeout() + 1;
        dev->MainLoop();
        QVERIFY(channel->sent.isEmpty());
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
        // The error's cause text must contain the device's own phrase for this case.
        QVERIFY2(dev->LastErrorCause().contains(QStringLiteral("cały czas trwa transmisja")),
                 qPrintable(dev->LastErrorCause()));
        QCOMPARE(dev->GetState(), S::msIdle);
    }

    // The far end closed the link while nothing was asked: the next request
    // learns it at once.
    void linkClosedWhileIdleFailsTheNextRequest()
    {
        connectDevice();
        // The far end closes with no request pending; nothing is reported yet.
        channel->dropLink();
        settle();
        QCOMPARE(errors->count(), 0);
        dev->ReadHoldingRegs(1, 1);
        settle();
        QCOMPARE(errors->count(), 1);
        // The next request learns of the closed link: code 16, one OnDisconnect, state msNone and
        // no frame written.
        QCOMPARE(errors->at(0).at(0).toInt(), 16);
        QCOMPARE(disconnects->count(), 1);
        QCOMPARE(dev->GetState(), S::msNone);
        QVERIFY(channel->sent.isEmpty());
        // Afterwards requests are ignored again until the next Connect.
        dev->ReadHoldingRegs(1, 1);
        settle();
        QCOMPARE(errors->count(), 1);
    }

    void requestsTooLargeForOneFrameSendNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("128 registers") << 0;
        QTest::newRow("256 coils") << 1;
    }
    void requestsTooLargeForOneFrameSendNothing()
    {
        QFETCH(int, kind);
        connectDevice();
        // 128 registers or 256 coils: the test expects error 4 before any byte is sent, with the
        // device left idle.
        if (kind == 0)
            dev->WriteMultiRegs(1, QList<quint16>(128, 1));
        else
            dev->WriteMultiCoils(1, 256, false, QList<bool>(256, true));
        settle();
        QVERIFY(channel->sent.isEmpty());
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
        QCOMPARE(dev->GetState(), S::msIdle);
    }

    // An exception code that is not reported does not restart the wait.
    void otherExceptionCodesDoNotExtendTheWait()
    {
        connectDevice();
        dev->setMaxRepeat(0);
        dev->ReadHoldingRegs(1, 1);
        settle();
        dev->now += dev->Timeout() - 10;
        // Exception code 0b, not one reported as a refusal, arrives 10 ms before the time-out and
        // brings no error.
        channel->deliver(withCrc("01830b"));
        settle();
        QCOMPARE(errors->count(), 0);
        // The exception's arrival counts for the guard, no more.
        dev->now += 11;
        // This tick, one ms past the time-out, starts the guard; one guard later error 4 follows,
        // so the exception neither ended nor stretched the wait.
        dev->MainLoop();
        dev->now += dev->GuardTime();
        dev->MainLoop();
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
    }

    void fileRecordReplyStoppingShortTimesOut()
    {
        connectDevice();
        dev->setMaxRepeat(0);
        QSignalSpy records(dev.get(), &TModbusDevice::OnReadFileRecord);
        // Forty registers are 80 bytes; with the reference type that makes 81 in the sub-response
        // and, with its length byte, 82 in all.
        dev->ReadFileRecord(1, 2500, 40);
        settle();
        // Eight bytes mark a file-record reply complete, but it promises 82.
        channel->deliver(QByteArray::fromHex("0114525106000102"));
        settle();
        // Without re-sends the short reply simply ends in error 4 at expiry.
        expire();
        QCOMPARE(records.count(), 0);
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 4);
    }

    void fileRecordReplyDeliversItsArguments()
    {
        connectDevice();
        QSignalSpy records(dev.get(), &TModbusDevice::OnReadFileRecord);
        dev->ReadFileRecord(2, 17, 2);
        settle();
        // File 2, record 17, length 2 go out as reference type 06, file 0002, record 0011, length
        // 0002, behind a byte count of 07.
        QCOMPARE(channel->sent, QList<QByteArray>{withCrc("01140706000200110002")});
        channel->deliver(withCrc("0114060506aabbccdd"));
        settle();
        QCOMPARE(records.count(), 1);
        // The three arguments after the first repeat what was asked, not values read from the
        // reply.
        QCOMPARE(records[0][1].value<quint16>(), quint16(2));
        QCOMPARE(records[0][2].value<quint16>(), quint16(17));
        QCOMPARE(records[0][3].value<quint16>(), quint16(2));
        // The last argument is the reply after its overall length byte 06: sub-response length 05,
        // reference type 06 and the four data bytes.
        QCOMPARE(records[0][4].toByteArray(), QByteArray::fromHex("0506aabbccdd"));
    }

    void openFailureReportsError1()
    {
        // A failed open reports error 1, leaves the state msNone and emits no OnConnect.
        channel->openMode = FakeChannel::OpenMode::Fail;
        dev->Connect();
        settle();
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 1);
        QCOMPARE(dev->GetState(), S::msNone);
        QCOMPARE(connects->count(), 0);
    }

    void unknownPortNumberIsError0()
    {
        // A device without the fake channel, set to port number 0.
        TModbusDevice serial;
        QSignalSpy failed(&serial, &TModbusDevice::OnError);
        serial.setComNumber(0);
        serial.Connect();
        // QTRY_COMPARE runs the event loop until the error has been emitted; the state is then
        // msDone, not msNone.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed[0][0].toInt(), 0);
        QCOMPARE(serial.GetState(), S::msDone);
        QVERIFY(!serial.Connected());
    }

    void interfaceNoneOpensWithoutConnecting()
    {
        dev->setInterfaceType(TModbusInterface::mbiNone);
        dev->Connect();
        settle();
        // With mbiNone the channel is opened once, but OnConnect never fires and Connected stays
        // false.
        QCOMPARE(channel->openCalls, 1);
        QCOMPARE(connects->count(), 0);
        QVERIFY(!dev->Connected());
    }

    // Disconnect asked for from the connect handler, while the opening
    // sequence still runs, or before it ran at all.
    void disconnectDuringInit_data()
    {
        QTest::addColumn<bool>("fromHandler");
        QTest::newRow("from OnConnect") << true;
        QTest::newRow("before the first tick") << false;
    }
    void disconnectDuringInit()
    {
        QFETCH(bool, fromHandler);
        // In one row the device's own OnConnect is wired to Disconnect, so the close happens
        // inside the handler; in the other Disconnect comes before any event is processed.
        if (fromHandler)
            connect(dev.get(), &TModbusDevice::OnConnect, dev.get(), &TModbusDevice::Disconnect);
        dev->Connect();
        if (!fromHandler)
            dev->Disconnect();
        settle();
        // Either way exactly one OnDisconnect, the link closed and no error.
        QCOMPARE(disconnects->count(), 1);
        QCOMPARE(dev->GetState(), S::msNone);
        QVERIFY(!channel->linkOpen);
        QVERIFY(!dev->Connected());
        QCOMPARE(errors->count(), 0);
    }

    void disconnectWhileConnectingLater()
    {
        // With the channel's Later open mode the device still reaches msIdle after settling;
        // Disconnect must then close the channel exactly once.
        channel->openMode = FakeChannel::OpenMode::Later;
        dev->Connect();
        settle();
        QCOMPARE(dev->GetState(), S::msIdle);
        dev->Disconnect();
        settle();
        QCOMPARE(disconnects->count(), 1);
        QCOMPARE(channel->closeCalls, 1);
    }

    void forceDisconnectThenConnect()
    {
        connectDevice();
        dev->ReadHoldingRegs(1, 1);
        settle();
        // ForceDisconnect during a pending read closes the link and sets msNone, but emits no
        // OnDisconnect.
        dev->ForceDisconnect();
        settle();
        QCOMPARE(disconnects->count(), 0);
        QCOMPARE(dev->GetState(), S::msNone);
        QVERIFY(!channel->linkOpen);
        QVERIFY(!dev->Connected());

        // A second Connect works normally and the next read is answered, so nothing of the dropped
        // request lingers.
        connectDevice();
        QCOMPARE(connects->count(), 2);
        QSignalSpy regs(dev.get(), &TModbusDevice::OnReadHoldingRegs);
        channel->responder = [](const QByteArray &) { return withCrc("0103020001"); };
        dev->ReadHoldingRegs(1, 1);
        QTRY_COMPARE(regs.count(), 1);
        QCOMPARE(errors->count(), 0);
    }

    void connectOnOpenLinkReportsItAgain()
    {
        connectDevice();
        // Connect on a link already open emits OnConnect again and keeps the device connected.
        dev->Connect();
        settle();
        QCOMPARE(connects->count(), 2);
        QVERIFY(dev->Connected());
    }

    // The far end closes while a reply is awaited: one error, a closed link, no hang.
    void linkDroppedMidRequest()
    {
        connectDevice();
        dev->ReadHoldingRegs(1, 27);
        settle();
        // Dropping the link mid-request: one error 16, one OnDisconnect, state msNone.
        channel->dropLink();
        settle();
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 16);
        QCOMPARE(disconnects->count(), 1);
        QCOMPARE(dev->GetState(), S::msNone);
        QVERIFY(!dev->Connected());
    }

    void channelErrorIsSystemError_data()
    {
        QTest::addColumn<bool>("disconnectFromHandler");
        QTest::newRow("handler leaves it") << false;
        QTest::newRow("handler disconnects") << true;
    }
    void channelErrorIsSystemError()
    {
        QFETCH(bool, disconnectFromHandler);
        connectDevice();
        bool connectedInHandler = true;
        // The handler records Connected at the moment of the error; the test expects it already
        // false.
        connect(dev.get(), &TModbusDevice::OnError, this, [&] {
            connectedInHandler = dev->Connected();
            if (disconnectFromHandler)
                dev->Disconnect();
        });
        dev->ReadHoldingRegs(1, 27);
        settle();
        // A channel failure with system code 104 is reported as error 15.
        channel->fail(104);
        settle();
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->at(0).at(0).toInt(), 15);
        QVERIFY(!connectedInHandler);
        // OnDisconnect comes only when the handler itself calls Disconnect.
        QCOMPARE(disconnects->count(), disconnectFromHandler ? 1 : 0);
        QCOMPARE(dev->GetState(), S::msNone);
        // A new Connect starts afresh.
        connectDevice();
    }

    void tickIsNotStuckAfterAThrowingHandler()
    {
        connectDevice();
        // The reply handler throws.
        connect(dev.get(), &TModbusDevice::OnReadHoldingRegs, this, [] { throw std::runtime_error("handler"); });
        dev->ReadHoldingRegs(1, 1);
        settle();
        channel->deliver(withCrc("0103020001"));
        // MainLoop is called directly so the exception reaches the test instead of passing through
        // the Qt event loop, which does not support exceptions thrown from handlers.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, dev->MainLoop());
        // The next request is still sent, so the throw left nothing that blocks later ticks.
        dev->ReadInputRegs(1, 1);
        settle();
        QCOMPARE(channel->sent.size(), 2);
    }

    void serialGapHoldsTheNextFrameBack()
    {
        channel->gap = std::chrono::milliseconds(40);
        connectDevice();
        QElapsedTimer sinceReply;
        connect(dev.get(), &TModbusDevice::OnReadHoldingRegs, this, [&] {
            sinceReply.start();
            // The handler issues the next read at once; the timer starts as the reply is taken.
            dev->ReadHoldingRegs(1, 1);
        });
        dev->ReadHoldingRegs(1, 1);
        settle();
        channel->deliver(withCrc("0103020001"));
        QTRY_COMPARE(channel->sent.size(), 2);
        // With a 40 ms gap the second frame may leave only about 40 ms after the reply; the check
        // allows one ms of slack.
        QVERIFY2(sinceReply.elapsed() >= 39, qPrintable(QString::number(sinceReply.elapsed())));
    }

    void timeoutFromServiceIniAtConnect()
    {
        QFile ini(FServiceDir.filePath(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[SERVICE]\r\nModbusTimeout=500\r\n");
        ini.close();
        // A value set in code holds until Connect.
        dev->setTimeout(50);
        QCOMPARE(dev->Timeout(), quint32(50));
        connectDevice();
        // Connect reads 500 from the file, overriding the 50 set before.
        QCOMPARE(dev->Timeout(), quint32(500));
        QVERIFY(ini.remove());
        dev->Connect();
        // Without the file the next Connect returns to the default 3000, not to the 50 set
        // earlier.
        QCOMPARE(dev->Timeout(), quint32(3000));
    }

    void logsWhenSwitchedOn()
    {
        QFile ini(FServiceDir.filePath(QStringLiteral("service.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[SERVICE]\r\nServiceDebug=1\r\nPortServiceDebug=1\r\n");
        ini.close();
        // The guard removes the file on any exit, including a failed check that returns early.
        const auto removeIni = qScopeGuard([&ini] { ini.remove(); });
        // The switches are read when the component is made.
        cleanup();
        init();
        QTemporaryDir logs;
        dev->setLogFolder(logs.path());
        // Port 3 appears in the log file names and in each line as COM_03.
        dev->setComNumber(3);
        connectDevice();
        dev->ReadHoldingRegs(1, 1);
        settle();
        channel->deliver(withCrc("0103020001"));
        settle();

        // Returns the text of the first file under the log folder, subfolders included, whose name
        // matches the pattern, or an empty string if none matches or it cannot be opened.
        const auto readLog = [&logs](const QString &pattern) {
            QDirIterator it(logs.path(), {pattern}, QDir::Files, QDirIterator::Subdirectories);
            if (!it.hasNext())
                return QString();
            QFile file(it.next());
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString comm = readLog(QStringLiteral("communication_modbus* PORTCOM_03.log"));
        QStringList expected{"Łączenie...",
                             "Version: 1.26",
                             "Status: Nasłuch",
                             "Otwieranie portu...",
                             "Zestawiono połączenie RS485",
                             "Status: ReadHoldingRegs",
                             "Status: Oczekiwanie na ReadHoldingRegs...",
                             "Status: Nasłuch"};
        qsizetype at = 0;
        for (const QString &line : expected) {
            // Each expected line is searched from where the previous one was found, so they must
            // appear in this order, each behind :COM_03:1:.
            at = comm.indexOf(QStringLiteral(":COM_03:1:") + line, at);
            QVERIFY2(at >= 0, qPrintable(line));
        }
        const QString port = readLog(QStringLiteral("port_modbus* PORTCOM_03.log"));
        // The port log shows the sent bytes in square brackets and the received ones in angle
        // brackets.
        QVERIFY(port.contains(QStringLiteral("[01][03][00][00][00][01]")));
        QVERIFY(port.contains(QStringLiteral("<01><03><02><00><01>")));
    }

    void ethIpIsNormalised_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "10.0.0.7"
                               << "10.0.0.7";
        QTest::newRow("leading zeros") << "010.000.000.007"
                                       << "10.0.0.7";
        QTest::newRow("host name") << "device.local"
                                   << "device.local";
        QTest::newRow("above 255 kept") << "300.1.1.1"
                                        << "300.1.1.1";
        QTest::newRow("too few parts") << "10.0.7"
                                       << "10.0.7";
    }
    void ethIpIsNormalised()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        // Only a well-formed dotted quad loses its leading zeros; a host name, a part above 255 or
        // too few parts are stored as given.
        dev->setEthIP(given);
        QCOMPARE(dev->EthIP(), stored);
    }
};

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// a class declared in this file.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
