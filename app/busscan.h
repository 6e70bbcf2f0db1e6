#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

#include "app/machinestate.h"
#include "app/scanplan.h"
#include "modbus/modbusdevice.h"

// Where the scan looks: a serial port (USB or RS-485 adapter) or a TCP host.
struct TScanTarget {
    TInterfaceType interface = itRS485;
    int comNumber = 0;
    QString ethIP;
    int ethPort = 502;

    bool serial() const { return interface != itEthernet; }
};

// One device that answered.
struct TScanFound {
    int address = 0;
    TScanLine line;
    // The identification came back; false: a device answered the read with
    // an exception, so it is something else on the bus.
    bool controller = true;
    int exceptionCode = 0;
    QString serialNumber; // "021-1234567"
    QString firmware;     // "1.3.0"
};

struct TScanProgress {
    qsizetype done = 0;
    qsizetype total = 0;
    int address = 0;
    TScanLine line;
    std::chrono::milliseconds left{0};
    int found = 0;
};

enum class TScanEnd : quint8 {
    seDone,        // everything tried
    seFound,       // stopped at the first controller
    seCancelled,
    seOtherMaster, // a frame nobody asked for: another master works the line
    seLineBusy,    // the line never fell silent, nothing could be sent
    seLinkFailed,  // the port or the connection failed
};

// Looks for controllers: each probe reads the identification (never a
// write) at one address and line setting, with a wait derived from the
// line time, no re-sends and no guard, in the order of ScanPlan. Widget
// free: the window's dialog, qzm-cli and the tests drive the same object.
// The scan has its own engine, so it never meets the operations' handlers.
class TBusScan : public QObject
{
    Q_OBJECT
public:
    explicit TBusScan(QObject *parent = nullptr);
    ~TBusScan() override;

    // False when a scan runs or there is nothing to try.
    bool start(const TScanTarget &target, const TScanOptions &options);
    // Stops at once: the link is closed before this returns and nothing more
    // is sent; finished(seCancelled) follows from the event loop.
    void cancel();
    bool isRunning() const { return FRunning; }

    const QList<TScanFound> &results() const { return FResults; }
    TScanEnd end() const { return FEnd; }
    // The operator's words for how it ended.
    QString endText() const { return FEndText; }
    const TScanPlan &plan() const { return FPlan; }
    // The engine the probes go through (its traffic for a view; tests may
    // give it a channel of their own).
    TModbusDevice &device() { return FDevice; }

signals:
    void probing(const TScanProgress &progress);
    void found(const TScanFound &result);
    // From the event loop, so a handler may delete the scan.
    void finished(TScanEnd end);

private:
    void connected();
    void nextProbe();
    void sendProbe();
    void openLine(int line);
    void identification(const QByteArray &data);
    void failed(int code);
    void traffic(const QByteArray &bytes, bool sent);
    void examineReceived();
    void finish(TScanEnd end, const QString &text);
    int allowanceOf(bool patient) const;
    TScanProgress progress() const;

    TModbusDevice FDevice;
    TScanTarget FTarget;
    TScanOptions FOptions;
    TScanPlan FPlan;
    bool FRunning = false;
    TScanEnd FEnd = TScanEnd::seDone;
    QString FEndText;
    QList<TScanFound> FResults;

    qsizetype FNext = 0; // next probe of the plan
    int FOpenLine = -1;  // line the port is open with
    bool FConnecting = false;
    // The probe on the line: its address, whether it is a second, patient
    // try, and whether its request has gone out.
    TScanProbe FProbe;
    bool FPatient = false;
    bool FSent = false;
    QByteArray FRequest;
    QByteArray FReceived;
    // Addresses probed on this line whose answer may still come late, and
    // those to ask again with a longer wait.
    QList<int> FRecent;
    QList<TScanProbe> FAgain;
    qsizetype FExtraProbes = 0;
    QElapsedTimer FClock;
    std::chrono::microseconds FPhysicalDone{0};
};
