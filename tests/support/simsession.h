#pragma once

// The device session of a test without a window: qzm-sim, the Modbus
// component, a host that records what it is shown, and the sequencer, with
// the connection panel pointed at the simulator.
//
//   SimSession s;
//   QVERIFY(s.start({"--ring", "100"}));
//   QVERIFY(s.run([&] { return s.seq.readProfile(pkFull, 0); }));

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "app/sequencer.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "support/simprocess.h"
#include "support/testhost.h"

class SimSession : public QObject
{
public:
    SimProcess sim;
    TModbusDevice device;
    TestHost host;
    TSequencer seq{&device, &host};
    // Operations that have ended (the link closed, the controls unlocked).
    int ended = 0;

    SimSession()
    {
        QObject::connect(&seq, &TSequencer::operationEnded, this, [this] { ++ended; });
    }

    // Starts the simulator on a free TCP port and points the host at it.
    bool start(const QStringList &args = {})
    {
        if (!sim.start(args))
            return false;
        useTcpPort(sim.port);
        return true;
    }

    // Points the host at a TCP port on this machine (a proxy in front of the
    // simulator, say).
    void useTcpPort(int port)
    {
        host.settings.interface = itEthernet;
        host.settings.ethIP = QStringLiteral("127.0.0.1");
        host.settings.ethPort = port;
        host.settings.modbusAddress = 1;
    }

    // Starts one operation and waits until it has ended and the link is
    // idle; false when it did not start or did not end in time.
    bool run(const std::function<bool()> &start, int ms = 60000)
    {
        const int before = ended;
        return start() && waitEnded(before, ms);
    }

    // Waits for the end of an operation started elsewhere (a button).
    bool waitEnded(int before, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (ended <= before && !deadline.hasExpired())
            QTest::qWait(5);
        return ended > before && seq.isIdle();
    }
};

// A reply time-out for the engine's next Connect (and so its guard time),
// from a service.ini of its own; the program's own options come back when it
// goes.
class ServiceTimeout
{
public:
    explicit ServiceTimeout(int ms)
    {
        QFile ini(dir.filePath(QStringLiteral("service.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[SERVICE]\r\nModbusTimeout=%1\r\n").arg(ms).toLatin1());
        ini.close();
        TServiceConf::SetFolder(dir.path());
    }
    ~ServiceTimeout() { TServiceConf::SetFolder(QString()); }

private:
    QTemporaryDir dir;
};
