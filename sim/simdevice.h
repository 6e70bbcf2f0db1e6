#pragma once

// The simulated controller: its registers, the write guard, the commands,
// the clock and the live readings. Transport-free: it takes a request PDU and
// gives the reply PDU, so it can be tested without sockets.

#include "sim/profilering.h"
#include "sim/simregisters.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace qzm::sim
{

struct DeviceSettings {
    std::uint32_t firmware = 0x010300; // major << 16 | minor << 8 | patch
    std::uint16_t unlockValue = kDefaultUnlockValue;
    std::uint16_t confirmValue = kDefaultConfirmValue;
    int modbusAddr = 1;        // register 14 at start and after factory settings
    std::uint32_t serialNumber = 1234567; // with the prefix 21: 021-1234567
    int autoconfigMs = 300;    // time spent on each output by the auto-configuration
    int lockTimeoutMs = 10000; // the guard closes again after this long without a request; 0: never
};

// Time sources, replaceable in tests. steadyMs counts milliseconds from any
// origin; wallNow gives the computer's local time.
struct SimClock {
    std::function<qint64()> steadyMs;
    std::function<QDateTime()> wallNow;
};

// "a.b.c" with each part 0..255 into the register form; 0 when invalid.
std::uint32_t ParseFirmwareVersion(const QString &text);
QString FirmwareVersionText(std::uint32_t version);
int ProfileRecordRegsFor(std::uint32_t firmware);

// One line of the write log for a write request PDU (function codes 5, 6, 15,
// 16, 0x66); empty for other requests. A non-zero exception code is appended
// as " EXCEPTION <code>".
QString WriteLogLine(const QByteArray &pdu, int exceptionCode);

class SimDevice
{
public:
    struct Reply {
        QByteArray pdu;        // reply PDU (function code onwards)
        bool restart = false;  // a reset was commanded: the link drops after the reply
        int exceptionCode = 0; // non-zero when the reply is an exception
    };

    SimDevice(const DeviceSettings &settings, const ProfileRing &ring, SimClock clock = {});

    Reply handle(const QByteArray &pdu);
    // The link to the master closed: the write guard closes.
    void linkClosed();

    bool isUnlocked() const { return unlocked_; }
    // Register values as a read would return them now.
    std::uint16_t holding(int reg);
    std::uint16_t input(int reg);
    bool outputOn(int output) const { return outputs_[output - 1].on; }
    const ProfileRing &ring() const { return ring_; }
    const DeviceSettings &settings() const { return settings_; }
    QDateTime deviceTime() const;

private:
    struct Output {
        bool on = false;
        qint64 changedMs = 0;
        double workSeconds = 0; // on-time since the counter was last cleared, on top of workHours
        int workHours = 0;
        int onCount = 0;
    };

    Reply readCoils(const QByteArray &pdu);
    Reply readRegisters(const QByteArray &pdu, bool holdingRegs);
    Reply writeCoils(const QByteArray &pdu);
    Reply writeRegisters(const QByteArray &pdu);
    Reply writeSpecial(const QByteArray &pdu);
    Reply readFileRecord(const QByteArray &pdu);

    std::array<std::uint16_t, kHoldingMax + 1> holdingView(qint64 nowMs) const;
    int storeHolding(int start, const QList<std::uint16_t> &values, bool *restart);
    int checkHolding(const std::array<std::uint16_t, kHoldingMax + 1> &image, int first, int last) const;
    void applyCommands(int first, int last, bool *restart);
    void loadFactoryConfig();
    void setOutput(int index, bool on, qint64 nowMs);
    void clearEnergy();
    int autoConfigOutput(qint64 nowMs) const;
    void followAutoConfig(qint64 nowMs);

    void advance(qint64 nowMs);
    void controlStep(qint64 nowMs);
    void fillInputs(qint64 nowMs);
    std::array<double, 3> compensation() const;

    qint64 nowMs() const;
    QDateTime naiveWallNow() const;

    DeviceSettings settings_;
    ProfileRing ring_;
    SimClock clock_;
    QElapsedTimer steady_;

    std::array<std::uint16_t, kHoldingMax + 1> holding_{};
    std::array<std::uint16_t, kInputMax + 1> input_{};
    std::array<Output, kOutputCount> outputs_{};

    bool unlocked_ = false;
    qint64 lastRequestMs_ = 0;
    qint64 clockOffsetSecs_ = 0; // device clock minus the computer's local time
    qint64 autoConfigStartMs_ = -1;

    qint64 lastAdvanceMs_ = 0;
    qint64 nextControlMs_ = 0;
    double p15_ = 0;
    std::array<double, 6> energyWh_{}; // EPP, EPM, EQ1..EQ4
    std::array<std::uint16_t, 5> lastSync_{};
};

} // namespace qzm::sim
