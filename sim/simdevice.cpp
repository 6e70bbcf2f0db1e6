/*
 * Simulates the controller's answers to Modbus PDUs. handle first advances a simulated network to
 * the present, then dispatches by function code. State kept across calls includes the holding
 * registers, the outputs' states and counters, the energy counters, a filtered active power and a
 * clock offset. It also keeps an unlock guard that every write needs. advance integrates energy in
 * 2-second control steps and runs controlStep for each one that is due, and that step switches
 * compensation stages and alarm outputs. fillInputs derives the input registers on demand.
 * Register writes are validated on a full image before they are committed and their commands run.
 */
#include "sim/simdevice.h"

#include "sim/networkmodel.h"
#include "sim/rtuframe.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace qzm::sim
{

namespace
{

// Control steps run every 2 s of steady time. advance runs each step that falls due between its
// previous call and now.
constexpr qint64 kControlIntervalMs = 2000;
// After more than this many catch-up steps in one call the schedule jumps to now, so a long pause
// does not replay every missed step.
constexpr int kMaxCatchUpSteps = 100;
// Time constant of the first-order filter behind p15_. An interval of dt pulls it by 1 -
// exp(-dt/450 s) towards the present active power, which is about 0.44 % for one 2 s step.
constexpr double kP15TauSeconds = 450.0;
// Larger counts in a request are answered with an illegal-value exception. The write limits keep
// the data within a one-byte byte count: 123 registers or 1968 coils both make 246 bytes.
constexpr int kMaxReadRegs = 125;
constexpr int kMaxWriteRegs = 123;
constexpr int kMaxReadCoils = 2000;
constexpr int kMaxWriteCoils = 1968;
constexpr std::uint16_t kCoilOn = 0xFF00;
constexpr std::uint16_t kCoilOff = 0x0000;
// Uses ParseFirmwareVersion's packing, so this is 1.0.0.
constexpr std::uint32_t kFirmware100 = 0x010000;

constexpr std::uint16_t kSNPrefix = 21;
constexpr std::uint16_t kProductionDate[3] = {2021, 10, 6};
constexpr int kRtcCorrection = 0;

// Energy counters at start, in 0.1 kWh / kvarh: EPP, EPM, EQ1..EQ4.
constexpr double kInitialEnergy[6] = {1234567, 1234, 456789, 12, 34, 23456};

// An output's mode followed by its five parameters, in the order of the output's registers.
struct OutputDefault {
    int mode, p1, p2, p3, p4, p5;
};
// Six three-phase capacitor stages, two single-phase ones, a reactor on L3,
// one output off, a power guard at 100 kW and a compensation-error alarm.
constexpr OutputDefault kFactoryOutputs[kOutputCount] = {
    {7, 60, 20, 20, 10, -25},  {7, 60, 20, 20, 10, -50},  {7, 60, 20, 20, 10, -100}, {7, 60, 20, 20, 10, -100},
    {7, 60, 20, 20, 10, -150}, {7, 60, 20, 20, 10, -200}, {1, 60, 20, 20, 10, -20},  {2, 60, 20, 20, 10, -20},
    {3, 60, 20, 20, 10, 15},   {0, 0, 0, 0, 0, 0},        {8, 10, 10, 10, 10, 100},  {12, 10, 10, 10, 10, 0},
};

// Inclusive bounds. With isSigned the word is read as int16 before comparing, so 0xFFFF counts as
// -1 rather than 65535.
struct Range {
    int min;
    int max;
    bool isSigned = false;
};

int AsInt(std::uint16_t v, bool isSigned)
{
    return isSigned ? int(std::int16_t(v)) : int(v);
}

// Single-phase stages are the modes StageL1 to StageL3, and mode - StageL1 serves as their phase
// index.
bool IsStage(int mode)
{
    return (mode >= om::StageL1 && mode <= om::StageL3) || mode == om::StageThreePhase;
}

// Outputs lie back to back, OutputSize registers each, starting at hr::Outputs.
int OutputReg(int index, int offset)
{
    return hr::Outputs + hr::OutputSize * index + offset;
}

// High word first, in the register after `reg` for the low word.
void Put32(std::array<std::uint16_t, kInputMax + 1> &regs, int reg, std::uint32_t value)
{
    regs[reg] = std::uint16_t(value >> 16);
    regs[reg + 1] = std::uint16_t(value & 0xFFFF);
}

// Rounds to the nearest integer, then saturates. For example, -3e9 becomes the int32 minimum and
// is stored as 0x80000000.
std::uint32_t Signed32(double v)
{
    const double r = std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0);
    return std::uint32_t(std::int32_t(r));
}

std::uint32_t Unsigned32(double v)
{
    return std::uint32_t(std::clamp(std::nearbyint(v), 0.0, 4294967295.0));
}

std::uint16_t Signed16(double v)
{
    return std::uint16_t(std::int16_t(std::clamp(std::nearbyint(v), -32768.0, 32767.0)));
}

std::uint16_t Unsigned16(double v)
{
    return std::uint16_t(std::clamp(std::nearbyint(v), 0.0, 65535.0));
}

// Starts from the month's last day and steps back until dayOfWeek reports Sunday (7).
QDate LastSunday(int year, int month)
{
    QDate d(year, month, QDate(year, month, 1).daysInMonth());
    while (d.dayOfWeek() != 7)
        d = d.addDays(-1);
    return d;
}

// Summer time runs from 02:00 on the last Sunday of March, inclusive, to 02:00 on the last Sunday
// of October, exclusive. Both bounds are in t's own time spec.
bool IsSummerPeriod(const QDateTime &t)
{
    const int y = t.date().year();
    const QDateTime from(LastSunday(y, 3), QTime(2, 0), t.timeSpec());
    const QDateTime to(LastSunday(y, 10), QTime(2, 0), t.timeSpec());
    return from <= t && t < to;
}

// Carries the exception code next to the PDU so that callers can log it.
SimDevice::Reply Exception(std::uint8_t function, int code)
{
    return {ExceptionPdu(function, std::uint8_t(code)), false, code};
}

} // namespace

// Accepts exactly three dot-separated parts of 0 to 255 each and packs them into bits 23..16,
// 15..8 and 7..0, so "1.3.0" becomes 0x010300. Any other text gives 0.
std::uint32_t ParseFirmwareVersion(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return 0;
    std::uint32_t v = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok);
        if (!ok || n > 255)
            return 0;
        v = (v << 8) | n;
    }
    return v;
}

QString FirmwareVersionText(std::uint32_t version)
{
    return QStringLiteral("%1.%2.%3").arg((version >> 16) & 0xFF).arg((version >> 8) & 0xFF).arg(version & 0xFF);
}

int ProfileRecordRegsFor(std::uint32_t firmware)
{
    // Only 1.3.0 entries carry the multiplier word.
    return firmware == 0x010300 ? kProfileRecordRegs : kProfileRecordRegsOld;
}

// Gives the function as two digits, then the 1-based address, then the written values. A coil
// value of 0xFF00 or 0 prints as 1 or 0, and anything else prints raw. Functions that do not
// write, and PDUs under 5 bytes, give an empty string.
QString WriteLogLine(const QByteArray &pdu, int exceptionCode)
{
    if (pdu.size() < 5)
        return {};
    const int function = std::uint8_t(pdu[0]);
    const int address = Word(pdu, 1) + 1;
    QStringList fields{QStringLiteral("%1").arg(function, 2, 10, QLatin1Char('0')), QString::number(address)};
    switch (function) {
    case fcWriteSingleReg:
    case fcWriteSingleSpecialReg:
        fields << QString::number(Word(pdu, 3));
        break;
    case fcWriteSingleCoil: {
        const std::uint16_t v = Word(pdu, 3);
        fields << QString::number(v == kCoilOn ? 1 : v == kCoilOff ? 0 : v);
        break;
    }
    case fcWriteMultiRegs: {
        // The count is clamped to the words actually present behind the 6-byte head.
        const int count = std::min<int>(Word(pdu, 3), (int(pdu.size()) - 6) / 2);
        for (int i = 0; i < count; ++i)
            fields << QString::number(Word(pdu, 6 + 2 * i));
        break;
    }
    case fcWriteMultiCoils: {
        // Bits of each data byte are read least significant first.
        const int count = std::min<int>(Word(pdu, 3), (int(pdu.size()) - 6) * 8);
        for (int i = 0; i < count; ++i)
            fields << QString::number((std::uint8_t(pdu[6 + i / 8]) >> (i % 8)) & 1);
        break;
    }
    default:
        return {};
    }
    if (exceptionCode != 0)
        fields << QStringLiteral("EXCEPTION") << QString::number(exceptionCode);
    return fields.join(QLatin1Char(' '));
}

// The factory configuration is loaded first and AutoTimeChange is set after it. Because
// loadFactoryConfig never writes that register, a later factory reset keeps its value. Each output
// starts with staggered counters: output i has 100 + 37i switchings and 500 + 11i hours.
SimDevice::SimDevice(const DeviceSettings &settings, const ProfileRing &ring, SimClock clock)
    : settings_(settings), ring_(ring), clock_(std::move(clock))
{
    steady_.start();
    loadFactoryConfig();
    holding_[hr::AutoTimeChange] = 1;
    for (int i = 0; i < 6; ++i)
        energyWh_[i] = kInitialEnergy[i] * 100.0;
    const qint64 now = nowMs();
    for (int i = 0; i < kOutputCount; ++i) {
        outputs_[i].onCount = 100 + 37 * i;
        outputs_[i].workHours = 500 + 11 * i;
        outputs_[i].changedMs = now;
    }
    lastAdvanceMs_ = now;
    nextControlMs_ = now;
    lastRequestMs_ = now;
    p15_ = 0;
    // Seeds the filtered power with the total load power at network time 0, so the filter does not
    // climb from zero.
    for (double p : NetworkAt(0).loadP)
        p15_ += p;
    const QDateTime t = deviceTime();
    lastSync_ = {std::uint16_t(t.date().year()), std::uint16_t(t.date().month()), std::uint16_t(t.date().day()),
                 std::uint16_t(t.time().hour()), std::uint16_t(t.time().minute())};
}

qint64 SimDevice::nowMs() const
{
    // An injected steady clock wins; otherwise the milliseconds since construction.
    return clock_.steadyMs ? clock_.steadyMs() : steady_.elapsed();
}

// The wall time's fields are relabelled as UTC without conversion. Arithmetic on the device time
// then sees no local zone shifts.
QDateTime SimDevice::naiveWallNow() const
{
    const QDateTime local = clock_.wallNow ? clock_.wallNow() : QDateTime::currentDateTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime SimDevice::deviceTime() const
{
    // clockOffsetSecs_ is set by the last clock write in storeHolding.
    return naiveWallNow().addSecs(clockOffsetSecs_);
}

void SimDevice::loadFactoryConfig()
{
    // Hysteresis defaults to 0 on 1.0.0 and to 200 on later firmware.
    const bool firstFirmware = settings_.firmware == kFirmware100;
    holding_[hr::Tg] = 300;
    holding_[hr::Cos] = 958;
    holding_[hr::Hysteresis] = firstFirmware ? 0 : 200;
    holding_[hr::CurrentMultiplier] = 10;
    holding_[hr::RatedVoltage] = 400;
    holding_[hr::ModbusAddr] = std::uint16_t(settings_.modbusAddr);
    holding_[hr::RS485Speed] = 3; // 19200 b/s
    holding_[hr::RS485Frame] = 0; // 8N1
    holding_[hr::Mode] = 0;
    holding_[hr::Language] = 0;
    holding_[hr::DisplayMode] = 1; // screens cycle
    holding_[hr::DisplayParam] = 5;
    holding_[hr::BacklightTime] = 60;
    // 0x010200 is 1.2.0, so from that version on the power guard's first two parameters start at
    // 0.
    const bool guardWithoutAlarmDelays = settings_.firmware >= 0x010200;
    for (int i = 0; i < kOutputCount; ++i) {
        OutputDefault d = kFactoryOutputs[i];
        if (d.mode == om::PowerGuard && guardWithoutAlarmDelays)
            d.p1 = d.p2 = 0;
        const int values[hr::OutputSize] = {d.mode, d.p1, d.p2, d.p3, d.p4, d.p5};
        for (int k = 0; k < hr::OutputSize; ++k)
            holding_[OutputReg(i, k)] = std::uint16_t(std::int16_t(values[k]));
    }
}

SimDevice::Reply SimDevice::handle(const QByteArray &pdu)
{
    const qint64 now = nowMs();
    // The guard expires when more than lockTimeoutMs passed since the previous request, and 0
    // turns this off. The check must come before lastRequestMs_ is refreshed, or the gap would be
    // lost.
    if (unlocked_ && settings_.lockTimeoutMs > 0 && now - lastRequestMs_ > settings_.lockTimeoutMs)
        unlocked_ = false;
    lastRequestMs_ = now;
    // Advancing before dispatch lets every read and write see the state at this moment.
    advance(now);
    if (pdu.isEmpty())
        return {};
    const std::uint8_t function = std::uint8_t(pdu[0]);
    switch (function) {
    case fcReadCoils:
        return readCoils(pdu);
    case fcReadHoldingRegs:
    case fcReadInputRegs:
        return readRegisters(pdu, function == fcReadHoldingRegs);
    case fcWriteSingleCoil:
    case fcWriteMultiCoils:
        return writeCoils(pdu);
    case fcWriteSingleReg:
    case fcWriteMultiRegs:
        return writeRegisters(pdu);
    case fcWriteSingleSpecialReg:
        return writeSpecial(pdu);
    case fcReadFileRecord:
        return readFileRecord(pdu);
    default:
        return Exception(function, exIllegalFunction);
    }
}

void SimDevice::linkClosed()
{
    unlocked_ = false;
}

std::array<std::uint16_t, kHoldingMax + 1> SimDevice::holdingView(qint64 nowMs) const
{
    // Reads and writes both start from this view. Write-only registers read as 0, AutoConfig shows
    // the output under examination (0 when none), and the clock registers come from the running
    // device time.
    auto view = holding_;
    // Keys and commands are not kept; the clock and the auto-configuration run.
    view[hr::UnlockWrite] = 0;
    for (int r = hr::WorkTimeCntr; r <= hr::Reset; ++r)
        view[r] = 0;
    view[hr::AutoConfig] = std::uint16_t(autoConfigOutput(nowMs));
    const QDateTime t = deviceTime();
    const int clock[6] = {t.date().year(), t.date().month(),  t.date().day(),
                          t.time().hour(), t.time().minute(), t.time().second()};
    for (int k = 0; k < 6; ++k)
        view[hr::Year + k] = std::uint16_t(clock[k]);
    return view;
}

std::uint16_t SimDevice::holding(int reg)
{
    // Does not advance the simulation. A register outside the map reads as 0.
    return reg >= 0 && reg <= kHoldingMax ? holdingView(nowMs())[reg] : 0;
}

// Unlike holding, this advances the simulation and recomputes every input register before picking
// one.
std::uint16_t SimDevice::input(int reg)
{
    const qint64 now = nowMs();
    advance(now);
    fillInputs(now);
    return reg >= 0 && reg <= kInputMax ? input_[reg] : 0;
}

SimDevice::Reply SimDevice::readCoils(const QByteArray &pdu)
{
    // Addresses in the PDU are 0-based and turned 1-based here. A read must end at or before the
    // last output.
    if (pdu.size() != 5)
        return Exception(fcReadCoils, exIllegalValue);
    const int start = Word(pdu, 1) + 1;
    const int count = Word(pdu, 3);
    if (count < 1 || count > kMaxReadCoils)
        return Exception(fcReadCoils, exIllegalValue);
    if (start + count - 1 > kOutputCount)
        return Exception(fcReadCoils, exIllegalAddress);
    QByteArray reply;
    reply.append(char(fcReadCoils));
    const int bytes = (count + 7) / 8;
    reply.append(char(bytes));
    QByteArray bits(bytes, '\0');
    // Coil bits fill each byte least significant first. With outputs 1 and 3 on, a read of 3 coils
    // from the first returns the byte 0x05.
    for (int i = 0; i < count; ++i)
        if (outputs_[start - 1 + i].on)
            bits[i / 8] = char(std::uint8_t(bits[i / 8]) | (1u << (i % 8)));
    reply.append(bits);
    return {reply};
}

// handle already advanced the simulation. The requested range must lie entirely inside one mapped
// block, or the address is illegal.
SimDevice::Reply SimDevice::readRegisters(const QByteArray &pdu, bool holdingRegs)
{
    const std::uint8_t function = std::uint8_t(pdu[0]);
    if (pdu.size() != 5)
        return Exception(function, exIllegalValue);
    const int start = Word(pdu, 1) + 1;
    const int count = Word(pdu, 3);
    if (count < 1 || count > kMaxReadRegs)
        return Exception(function, exIllegalValue);
    const auto inside = [&](const RegisterBlock &b) { return b.contains(start, count); };
    const bool mapped = holdingRegs ? std::any_of(kHoldingBlocks.begin(), kHoldingBlocks.end(), inside)
                                    : std::any_of(kInputBlocks.begin(), kInputBlocks.end(), inside);
    if (!mapped)
        return Exception(function, exIllegalAddress);
    const qint64 now = nowMs();
    // Input registers are recomputed for input reads only. Holding reads get a fresh view, and
    // input reads get an unused empty array.
    if (!holdingRegs)
        fillInputs(now);
    const auto view = holdingRegs ? holdingView(now) : std::array<std::uint16_t, kHoldingMax + 1>{};
    QByteArray reply;
    reply.append(char(function));
    reply.append(char(2 * count));
    for (int r = start; r < start + count; ++r)
        AppendWord(reply, holdingRegs ? view[r] : input_[r]);
    return {reply};
}

SimDevice::Reply SimDevice::writeCoils(const QByteArray &pdu)
{
    const std::uint8_t function = std::uint8_t(pdu[0]);
    // Checks run in this order: format, then address, then the unlock guard, then the mode. So a
    // malformed request is refused even while locked.
    if (pdu.size() < 5)
        return Exception(function, exIllegalValue);
    const int start = Word(pdu, 1) + 1;
    QList<bool> states;
    if (function == fcWriteSingleCoil) {
        const std::uint16_t v = Word(pdu, 3);
        if (pdu.size() != 5 || (v != kCoilOn && v != kCoilOff))
            return Exception(function, exIllegalValue);
        states << (v == kCoilOn);
    } else {
        const int count = Word(pdu, 3);
        // The byte count must be the coil count rounded up to bytes, and the PDU exactly that
        // long: 10 coils need 2 bytes and an 8-byte PDU.
        if (pdu.size() < 6 || count < 1 || count > kMaxWriteCoils || std::uint8_t(pdu[5]) != (count + 7) / 8 ||
            pdu.size() != 6 + (count + 7) / 8)
            return Exception(function, exIllegalValue);
        for (int i = 0; i < count; ++i)
            states << bool((std::uint8_t(pdu[6 + i / 8]) >> (i % 8)) & 1);
    }
    if (start + int(states.size()) - 1 > kOutputCount)
        return Exception(function, exIllegalAddress);
    if (!unlocked_)
        return Exception(function, exDeviceFailure);
    // In automatic mode the controller drives the outputs itself: the
    // request comes in the wrong state.
    if (holding_[hr::Mode] == 0)
        return Exception(function, exIllegalFunction);
    const qint64 now = nowMs();
    for (int i = 0; i < states.size(); ++i)
        setOutput(start - 1 + i, states[i], now);
    // The reply echoes function, address and the value or count.
    return {pdu.left(5)};
}

SimDevice::Reply SimDevice::writeRegisters(const QByteArray &pdu)
{
    const std::uint8_t function = std::uint8_t(pdu[0]);
    if (pdu.size() < 5)
        return Exception(function, exIllegalValue);
    const int start = Word(pdu, 1) + 1;
    QList<std::uint16_t> values;
    // A single write becomes a list of one, so both forms share the block check and storeHolding.
    if (function == fcWriteSingleReg) {
        if (pdu.size() != 5)
            return Exception(function, exIllegalValue);
        values << Word(pdu, 3);
    } else {
        const int count = Word(pdu, 3);
        if (pdu.size() < 6 || count < 1 || count > kMaxWriteRegs || std::uint8_t(pdu[5]) != 2 * count ||
            pdu.size() != 6 + 2 * count)
            return Exception(function, exIllegalValue);
        for (int i = 0; i < count; ++i)
            values << Word(pdu, 6 + 2 * i);
    }
    const int count = int(values.size());
    const bool mapped = std::any_of(kHoldingBlocks.begin(), kHoldingBlocks.end(),
                                    [&](const RegisterBlock &b) { return b.contains(start, count); });
    if (!mapped)
        return Exception(function, exIllegalAddress);
    bool restart = false;
    if (const int ex = storeHolding(start, values, &restart))
        return Exception(function, ex);
    Reply reply{pdu.left(5)};
    // Set when the write touched the Reset register.
    reply.restart = restart;
    return reply;
}

SimDevice::Reply SimDevice::writeSpecial(const QByteArray &pdu)
{
    // The factory function: answered like a single write, nothing kept.
    if (pdu.size() != 5)
        return Exception(fcWriteSingleSpecialReg, exIllegalValue);
    // Only the unlock guard and the length are checked, and the request comes back whole.
    if (!unlocked_)
        return Exception(fcWriteSingleSpecialReg, exDeviceFailure);
    return {pdu};
}

SimDevice::Reply SimDevice::readFileRecord(const QByteArray &pdu)
{
    // One sub-request: byte count 7, reference type, file, record, length.
    if (pdu.size() != 9 || std::uint8_t(pdu[1]) != 7)
        return Exception(fcReadFileRecord, exIllegalValue);
    const int referenceType = std::uint8_t(pdu[2]);
    const int file = Word(pdu, 3);
    const int record = Word(pdu, 5);
    const int length = Word(pdu, 7);
    if (length < 1)
        return Exception(fcReadFileRecord, exIllegalValue);
    if (referenceType != kFileRecordReferenceType || file < 1 || record >= kProfileRecordsPerFile ||
        length > ring_.recordRegs())
        return Exception(fcReadFileRecord, exIllegalAddress);
    // The slot is (file - 1) × kProfileRecordsPerFile + record. It is computed in 64 bits because
    // file can reach 65535.
    const qint64 slot = qint64(file - 1) * kProfileRecordsPerFile + record;
    if (slot >= ring_.slotCount())
        return Exception(fcReadFileRecord, exIllegalAddress);
    const QList<std::uint16_t> regs = ring_.record(int(slot));
    QByteArray reply;
    reply.append(char(fcReadFileRecord));
    // For 40 registers this gives 82 (sub-response length, reference type and data) and 81
    // (reference type and data).
    reply.append(char(2 + 2 * length)); // response data length
    reply.append(char(1 + 2 * length)); // sub-response length
    reply.append(char(referenceType));
    // Only the first `length` registers of the record are sent.
    for (int i = 0; i < length; ++i)
        AppendWord(reply, regs[i]);
    return {reply};
}

// Returns 0 or an exception code. A wrong value in the unlock register closes the guard even if it
// was open. A correct key alone returns success with the guard open, and it stays open even if the
// rest of the same write is then refused.
int SimDevice::storeHolding(int start, const QList<std::uint16_t> &values, bool *restart)
{
    const int last = start + int(values.size()) - 1;
    int first = start;
    if (start == hr::UnlockWrite) {
        // Only the key may go into register 1; anything else closes the guard.
        if (values[0] != settings_.unlockValue) {
            unlocked_ = false;
            return exDeviceFailure;
        }
        unlocked_ = true;
        first = start + 1;
    }
    if (first > last)
        return 0;
    if (!unlocked_)
        return exDeviceFailure;

    // The clock runs: a write of some of its registers keeps the others.
    auto image = holdingView(nowMs());
    for (int r = first; r <= last; ++r)
        image[r] = values[r - start];
    // The image is checked before it is committed, so a refused write changes no register.
    if (const int ex = checkHolding(image, first, last))
        return ex;

    // Read before the commit, because cos carries no sign: a tg derived from a new cos keeps the
    // sign of the old tg.
    const int previousTg = AsInt(holding_[hr::Tg], true);
    holding_ = image;
    const auto touched = [&](int reg) { return first <= reg && reg <= last; };
    // The device keeps tg and cos consistent whichever of the two it got.
    if (touched(hr::Tg) && !touched(hr::Cos)) {
        const double t = AsInt(holding_[hr::Tg], true) / 1000.0;
        // tg 300 gives 1000/sqrt(1.09), about 957.8, stored as 958.
        holding_[hr::Cos] = Unsigned16(1000.0 * std::sqrt(1.0 / (t * t + 1.0)));
    } else if (touched(hr::Cos) && !touched(hr::Tg)) {
        const double c = holding_[hr::Cos] / 1000.0;
        // cos 958 gives sqrt(1 - 0.9178)/0.958, about 0.299, stored as 299, or -299 when tg was
        // negative. Cos is at least 707 here, so c is never 0.
        const double t = std::sqrt(1.0 - c * c) / c;
        holding_[hr::Tg] = Signed16((previousTg < 0 ? -1000.0 : 1000.0) * t);
    }
    // Any write that overlaps Year..Second moves the clock. The offset is the distance from the
    // naive wall time to the written time.
    if (first <= hr::Second && last >= hr::Year) {
        const QDateTime set(QDate(image[hr::Year], image[hr::Month], image[hr::Day]),
                            QTime(image[hr::Hour], image[hr::Minute], image[hr::Second]), Qt::UTC);
        clockOffsetSecs_ = naiveWallNow().secsTo(set);
        lastSync_ = {image[hr::Year], image[hr::Month], image[hr::Day], image[hr::Hour], image[hr::Minute]};
    }
    // Runs after the commit, so commands see the new registers.
    applyCommands(first, last, restart);
    return 0;
}

// Only the registers first..last are checked, against ranges that can depend on other registers of
// the image. DisplayParam's range, for example, follows DisplayMode whether or not that was
// written too. Registers without a range take any value.
int SimDevice::checkHolding(const std::array<std::uint16_t, kHoldingMax + 1> &image, int first, int last) const
{
    const bool firstFirmware = settings_.firmware == kFirmware100;
    const auto rangeOf = [&](int reg) -> std::optional<Range> {
        switch (reg) {
        case hr::Tg:
            return Range{-1000, 1000, true};
        case hr::Cos:
            return Range{707, 1000};
        case hr::Hysteresis:
            return firstFirmware ? Range{-100, 100, true} : Range{0, 1000, true};
        case hr::CurrentMultiplier:
            return Range{10, 10000};
        case hr::RatedVoltage:
            return Range{100, 500};
        case hr::Year:
            return Range{2000, 2099};
        case hr::Month:
            return Range{1, 12};
        case hr::Day:
            return Range{1, 31};
        case hr::Hour:
            return Range{0, 23};
        case hr::Minute:
        case hr::Second:
            return Range{0, 59};
        case hr::AutoTimeChange:
        case hr::Mode:
        case hr::AutoConfig:
        case hr::Language:
        case hr::DisplayMode:
            return Range{0, 1};
        case hr::ModbusAddr:
            return Range{1, 247};
        case hr::RS485Speed:
            return Range{0, 5};
        case hr::RS485Frame:
            return Range{0, 4};
        case hr::WorkTimeCntr:
        case hr::OnCntr:
            // One bit per output, so any combination of outputs is allowed.
            return Range{0, (1 << kOutputCount) - 1};
        case hr::DisplayParam:
            return image[hr::DisplayMode] == 0 ? Range{0, 2} : Range{1, 100};
        case hr::BacklightTime:
            return Range{0, 250};
        default:
            break;
        }
        // Registers of the outputs are told apart by their offset within the output.
        if (reg >= hr::Outputs) {
            const int offset = (reg - hr::Outputs) % hr::OutputSize;
            if (offset == hr::OutMode)
                return Range{0, om::Highest};
            if (offset == hr::OutParam5)
                return Range{-32000, 32000, true};
            return Range{0, 999};
        }
        return std::nullopt;
    };
    for (int r = first; r <= last; ++r) {
        const std::uint16_t v = image[r];
        // The energy clear takes 0 or the confirm value. Factory settings and reset take only the
        // confirm value.
        if (r == hr::EnergyCntr) {
            if (v != 0 && v != settings_.confirmValue)
                return exIllegalValue;
            continue;
        }
        if (r == hr::FactorySettings || r == hr::Reset) {
            if (v != settings_.confirmValue)
                return exIllegalValue;
            continue;
        }
        const auto range = rangeOf(r);
        if (range && (AsInt(v, range->isSigned) < range->min || AsInt(v, range->isSigned) > range->max))
            return exIllegalValue;
    }
    // Fields can pass their ranges yet still form no date, such as day 31 in month 4.
    if (first <= hr::Second && last >= hr::Year && !QDate::isValid(image[hr::Year], image[hr::Month], image[hr::Day]))
        return exIllegalValue;
    return 0;
}

void SimDevice::applyCommands(int first, int last, bool *restart)
{
    const qint64 now = nowMs();
    const auto touched = [&](int reg) { return first <= reg && reg <= last; };
    // Writing 1 starts a run and switches the first stage at once, and writing 0 stops the run.
    if (touched(hr::AutoConfig)) {
        if (holding_[hr::AutoConfig] == 1) {
            autoConfigStartMs_ = now;
            followAutoConfig(now);
        } else {
            autoConfigStartMs_ = -1;
        }
    }
    for (int i = 0; i < kOutputCount; ++i) {
        // Each set bit clears one output's counter, so 0b101 clears outputs 1 and 3.
        if (touched(hr::WorkTimeCntr) && (holding_[hr::WorkTimeCntr] >> i) & 1) {
            outputs_[i].workHours = 0;
            outputs_[i].workSeconds = 0;
        }
        if (touched(hr::OnCntr) && (holding_[hr::OnCntr] >> i) & 1)
            outputs_[i].onCount = 0;
    }
    if (touched(hr::EnergyCntr) && holding_[hr::EnergyCntr] == settings_.confirmValue)
        clearEnergy();
    // This also resets the Modbus address to the configured one, before a reset in the same write
    // is handled.
    if (touched(hr::FactorySettings))
        loadFactoryConfig();
    if (touched(hr::Reset)) {
        // A restart: outputs drop, a running auto-configuration ends, the guard closes.
        *restart = true;
        unlocked_ = false;
        autoConfigStartMs_ = -1;
        for (int i = 0; i < kOutputCount; ++i)
            setOutput(i, false, now);
    }
    // The command registers are cleared so that a command is not kept; this relies on
    // AutoConfig..Reset lying together.
    for (int r = hr::AutoConfig; r <= hr::Reset; ++r)
        holding_[r] = 0;
}

void SimDevice::clearEnergy()
{
    energyWh_.fill(0.0);
}

void SimDevice::setOutput(int index, bool on, qint64 nowMs)
{
    Output &o = outputs_[index];
    // Only a real change counts. changedMs feeds the since-switch and discharge counters.
    if (o.on == on)
        return;
    o.on = on;
    o.changedMs = nowMs;
    // The switch counter wraps at 16 bits like its register.
    if (on)
        o.onCount = (o.onCount + 1) & 0xFFFF;
}

int SimDevice::autoConfigOutput(qint64 nowMs) const
{
    if (autoConfigStartMs_ < 0)
        return 0;
    // Each output gets autoconfigMs, at least 1 ms. With 5000 ms, 12 s after the start gives
    // 12000/5000 + 1 = 3. Past the last output the result is 0, which ends the run.
    const qint64 step = std::max(settings_.autoconfigMs, 1);
    const qint64 output = (nowMs - autoConfigStartMs_) / step + 1;
    return output > kOutputCount ? 0 : int(output);
}

std::array<double, 3> SimDevice::compensation() const
{
    // Reactive power in var per phase from switched-on stages. Capacitor stages have negative
    // parameters and lower q: -25 gives -2500 var, and a three-phase stage spreads that as -833.3
    // var per phase.
    std::array<double, 3> q{};
    for (int i = 0; i < kOutputCount; ++i) {
        const int mode = holding_[OutputReg(i, hr::OutMode)];
        if (!outputs_[i].on || !IsStage(mode))
            continue;
        const double var = AsInt(holding_[OutputReg(i, hr::OutParam5)], true) * 100.0; // kvar x10 -> var
        if (mode == om::StageThreePhase)
            for (double &phase : q)
                phase += var / 3.0;
        else
            q[mode - om::StageL1] += var;
    }
    return q;
}

void SimDevice::advance(qint64 nowMs)
{
    // Integrate piecewise so that each control step sees the state before it.
    int steps = 0;
    // Each pass integrates up to the next control time or now, whichever comes first, with the
    // network taken at the end of that span. It then runs the step if one is due.
    for (;;) {
        const qint64 end = std::min(nowMs, nextControlMs_);
        if (end > lastAdvanceMs_) {
            const double dt = (end - lastAdvanceMs_) / 1000.0;
            const NetworkState net = NetworkAt(end / 1000.0);
            const auto comp = compensation();
            double p = 0, q = 0;
            for (int ph = 0; ph < 3; ++ph) {
                p += net.loadP[ph];
                q += net.loadQ[ph] + comp[ph];
            }
            const double hours = dt / 3600.0;
            // Active energy goes to index 0 when p ≥ 0 and to index 1 otherwise. Reactive energy
            // goes to 2 to 5 by quadrant: (p≥0, q≥0) to 2, (p<0, q≥0) to 3, (p<0, q<0) to 4, and
            // (p≥0, q<0) to 5.
            energyWh_[p >= 0 ? 0 : 1] += std::abs(p) * hours;
            const int quadrant = p >= 0 ? (q >= 0 ? 2 : 5) : (q >= 0 ? 3 : 4);
            energyWh_[quadrant] += std::abs(q) * hours;
            p15_ += (1.0 - std::exp(-dt / kP15TauSeconds)) * (p - p15_);
            for (Output &o : outputs_)
                if (o.on)
                    o.workSeconds += dt;
            lastAdvanceMs_ = end;
        }
        if (nowMs < nextControlMs_)
            break;
        controlStep(nextControlMs_);
        nextControlMs_ += kControlIntervalMs;
        // Once too many steps have run, the next one moves to now plus one interval. The loop then
        // integrates to now and stops.
        if (++steps > kMaxCatchUpSteps)
            nextControlMs_ = nowMs + kControlIntervalMs;
    }
    // Keeps the stage under examination in step with now, even between control steps.
    followAutoConfig(nowMs);
}

void SimDevice::followAutoConfig(qint64 nowMs)
{
    // Auto-configuration switches one stage after the other on to measure it.
    if (autoConfigStartMs_ < 0)
        return;
    const int examined = autoConfigOutput(nowMs);
    // Non-stage outputs are left alone. When the run ends (examined 0), every stage is switched
    // off.
    for (int i = 0; i < kOutputCount; ++i)
        if (IsStage(holding_[OutputReg(i, hr::OutMode)]))
            setOutput(i, i + 1 == examined, nowMs);
    if (examined == 0)
        autoConfigStartMs_ = -1;
}

void SimDevice::controlStep(qint64 atMs)
{
    // Both compensation and alarm outputs stand still in manual mode or during auto-configuration.
    if (holding_[hr::Mode] != 0 || autoConfigStartMs_ >= 0)
        return;
    const NetworkState net = NetworkAt(atMs / 1000.0);
    const auto comp = compensation();
    double p = 0, q = 0;
    for (int ph = 0; ph < 3; ++ph) {
        p += net.loadP[ph];
        q += net.loadQ[ph] + comp[ph];
    }
    // Compensation: one stage per step towards the target tg, within half
    // the smallest stage so that it does not hunt.
    const double target = AsInt(holding_[hr::Tg], true) / 1000.0 * p;
    const double error = q - target;
    double smallest = 0;
    for (int i = 0; i < kOutputCount; ++i) {
        const double var = std::abs(AsInt(holding_[OutputReg(i, hr::OutParam5)], true) * 100.0);
        if (IsStage(holding_[OutputReg(i, hr::OutMode)]) && var > 0 && (smallest == 0 || var < smallest))
            smallest = var;
    }
    const double band = smallest / 2.0;
    if (std::abs(error) > band) {
        int best = -1;
        double bestChange = 0;
        for (int i = 0; i < kOutputCount; ++i) {
            if (!IsStage(holding_[OutputReg(i, hr::OutMode)]))
                continue;
            const double var = AsInt(holding_[OutputReg(i, hr::OutParam5)], true) * 100.0;
            const double change = outputs_[i].on ? -var : var; // effect on q of switching it
            // A switch must move q towards the target without passing it by more than the band.
            if (change * error >= 0 || std::abs(change) > std::abs(error) + band)
                continue;
            // Of the allowed switches, the one that moves q the most wins.
            if (std::abs(change) > std::abs(bestChange)) {
                best = i;
                bestChange = change;
            }
        }
        if (best >= 0)
            setOutput(best, !outputs_[best].on, atMs);
    }
    // Alarm outputs follow their thresholds.
    double thdU = 0, thdI = 0, uMax = 0, uMin = 1e9;
    for (int ph = 0; ph < 3; ++ph) {
        thdU = std::max(thdU, Thd(net.voltageHarmonics[ph]) * 100.0);
        thdI = std::max(thdI, Thd(net.currentHarmonics[ph]) * 100.0);
        uMax = std::max(uMax, net.voltage[ph]);
        uMin = std::min(uMin, net.voltage[ph]);
    }
    for (int i = 0; i < kOutputCount; ++i) {
        const int mode = holding_[OutputReg(i, hr::OutMode)];
        const double threshold = AsInt(holding_[OutputReg(i, hr::OutParam5)], true);
        switch (mode) {
        case om::PowerGuard:
            // The guard compares the filtered power in kW with the fifth parameter. The other
            // alarms compare volts, percent of THD or degrees directly with it.
            setOutput(i, p15_ / 1000.0 > threshold, atMs);
            break;
        case om::OverVoltage:
            setOutput(i, uMax > threshold, atMs);
            break;
        case om::UnderVoltage:
            setOutput(i, uMin < threshold, atMs);
            break;
        case om::THDu:
            setOutput(i, thdU > threshold, atMs);
            break;
        case om::THDi:
            setOutput(i, thdI > threshold, atMs);
            break;
        case om::OverTemperature:
            setOutput(i, net.temperature > threshold, atMs);
            break;
        default:
            break;
        }
    }
}

// Recomputes every input register from the network at nowMs and the switched stages, but does not
// advance; callers do that first. Each phase current is s/u, stored in hundredths of an ampere.
void SimDevice::fillInputs(qint64 nowMs)
{
    using std::numbers::pi;
    auto &r = input_;
    const NetworkState net = NetworkAt(nowMs / 1000.0);
    const auto comp = compensation();
    double pSum = 0, qSum = 0;
    std::complex<double> neutral;
    for (int ph = 0; ph < 3; ++ph) {
        const double p = net.loadP[ph];
        const double q = net.loadQ[ph] + comp[ph];
        const double s = std::hypot(p, q);
        const double u = net.voltage[ph];
        const double i = s / u;
        pSum += p;
        qSum += q;
        Put32(r, ir::PL1 + 2 * ph, Signed32(p));
        Put32(r, ir::QL1 + 2 * ph, Signed32(q));
        Put32(r, ir::SL1 + 2 * ph, Unsigned32(s));
        // tg reads 0 when p is 0, and cos reads 1000 when s is 0.
        r[ir::TgL1 + ph] = Signed16(p != 0 ? 1000.0 * q / p : 0.0);
        r[ir::CosL1 + ph] = Unsigned16(s != 0 ? 1000.0 * std::abs(p) / s : 1000.0);
        r[ir::UL1 + ph] = Unsigned16(100.0 * u);
        const double uNext = net.voltage[(ph + 1) % 3];
        // The line voltage between phasors 120° apart: two phases of 230 V give 230·√3, about
        // 398.4 V, stored as 39837.
        r[ir::UL1 + 3 + ph] = Unsigned16(100.0 * std::sqrt(u * u + uNext * uNext + u * uNext));
        Put32(r, ir::IL1 + 2 * ph, Signed32(100.0 * i));
        // Voltage phasors at 0, 120, 240 degrees; the current lags by phi.
        const double uAngle = 120.0 * ph;
        const double phi = std::atan2(q, p) * 180.0 / pi;
        // A current lagging by 30° on the 240° phase sits at 210° and is stored as 2100. A
        // capacitive phi of -10° on the first phase gives 10°.
        const double iAngle = std::fmod(uAngle - phi + 360.0, 360.0);
        r[ir::FiUL1 + ph] = Unsigned16(10.0 * uAngle);
        r[ir::FiUL1 + 3 + ph] = Unsigned16(std::fmod(10.0 * iAngle, 3600.0));
        // Vector sum of the phase currents, which is near 0 when the phases are balanced.
        neutral += std::polar(i, iAngle * pi / 180.0);
        // THD as a fraction times 10000, that is in hundredths of a percent.
        r[ir::THDUL1 + ph] = Unsigned16(10000.0 * Thd(net.voltageHarmonics[ph]));
        r[ir::THDUL1 + 3 + ph] = Unsigned16(10000.0 * Thd(net.currentHarmonics[ph]));
        for (int h = 0; h < ir::HarmonicCount; ++h) {
            // Each harmonic's level is the phase voltage or current times its relative share, in
            // hundredths.
            r[ir::VoltageHarmonic + ir::HarmonicCount * ph + h] = Unsigned16(100.0 * u * net.voltageHarmonics[ph][h]);
            r[ir::CurrentHarmonic + ir::HarmonicCount * ph + h] = Unsigned16(100.0 * i * net.currentHarmonics[ph][h]);
        }
    }
    const double sSum = std::hypot(pSum, qSum);
    Put32(r, ir::PL1 + 6, Signed32(pSum));
    Put32(r, ir::QL1 + 6, Signed32(qSum));
    Put32(r, ir::SL1 + 6, Unsigned32(sSum));
    r[ir::TgL1 + 3] = Signed16(pSum != 0 ? 1000.0 * qSum / pSum : 0.0);
    r[ir::CosL1 + 3] = Unsigned16(sSum != 0 ? 1000.0 * std::abs(pSum) / sSum : 1000.0);
    // The total current slot holds the magnitude of the neutral sum.
    Put32(r, ir::IL1 + 6, Signed32(100.0 * std::abs(neutral)));
    r[ir::Frequency] = Unsigned16(1000.0 * net.frequency);
    const auto [uMin, uMax] = std::minmax({net.voltage[0], net.voltage[1], net.voltage[2]});
    const double uMean = (net.voltage[0] + net.voltage[1] + net.voltage[2]) / 3.0;
    // The spread between the highest and lowest phase voltage over their mean, in hundredths of a
    // percent.
    r[ir::Asymmetry] = Unsigned16(10000.0 * (uMax - uMin) / uMean);
    r[ir::Temperature] = Signed16(10.0 * net.temperature);
    Put32(r, ir::P15, Signed32(p15_));

    // Per phase, the absolute var of all stages and of those switched on, spread like
    // compensation().
    std::array<double, 3> installed{}, switched{};
    for (int i = 0; i < kOutputCount; ++i) {
        const int mode = holding_[OutputReg(i, hr::OutMode)];
        if (!IsStage(mode))
            continue;
        const double var = std::abs(AsInt(holding_[OutputReg(i, hr::OutParam5)], true) * 100.0);
        for (int ph = 0; ph < 3; ++ph) {
            const double share = mode == om::StageThreePhase ? var / 3.0 : (mode - om::StageL1 == ph ? var : 0.0);
            installed[ph] += share;
            if (outputs_[i].on)
                switched[ph] += share;
        }
    }
    double compSum = 0, installedSum = 0, switchedSum = 0;
    for (int ph = 0; ph < 3; ++ph) {
        Put32(r, ir::AttachedQL1 + 2 * ph, Signed32(comp[ph]));
        // The switched share in percent, 0 when a phase has no stage.
        r[ir::QL1Percent + ph] = Unsigned16(installed[ph] > 0 ? 100.0 * switched[ph] / installed[ph] : 0.0);
        compSum += comp[ph];
        installedSum += installed[ph];
        switchedSum += switched[ph];
    }
    Put32(r, ir::AttachedQL1 + 6, Signed32(compSum));
    r[ir::QL1Percent + 3] = Unsigned16(installedSum > 0 ? 100.0 * switchedSum / installedSum : 0.0);
    r[ir::LastProfileAddr] = std::uint16_t(ring_.lastSlot());
    r[ir::HighestProfileAddr] = std::uint16_t(ring_.slotCount() - 1);

    for (int k = 0; k < 6; ++k)
        Put32(r, ir::EPP + 2 * k, std::uint32_t(std::floor(energyWh_[k] / 100.0)));
    for (int i = 0; i < kOutputCount; ++i) {
        const Output &o = outputs_[i];
        const int base = ir::OutputOperation + ir::OutputOperationSize * i;
        r[base] = std::uint16_t(o.onCount);
        // The stored hours plus the whole hours of integrated switched-on time.
        r[base + 1] = Unsigned16(o.workHours + std::floor(o.workSeconds / 3600.0));
        r[base + 2] = std::uint16_t(i % 4); // degradation in %
        const double since = (nowMs - o.changedMs) / 1000.0;
        const int counter = ir::OutputCounter + ir::OutputCounterSize * i;
        // Seconds since the last switch, capped at 32767.
        r[counter] = Signed16(std::min(since, 32767.0));
        const double discharge = holding_[OutputReg(i, hr::OutParam1)];
        // The remaining discharge wait while off: the first parameter in seconds minus the time
        // since switching, never below 0, and 0 while on.
        r[counter + 1] = Signed16(o.on ? 0.0 : std::max(0.0, discharge - since));
    }

    // Set only when automatic time change is on and the device time lies in the summer period.
    r[ir::SummerTime] = (holding_[hr::AutoTimeChange] != 0 && IsSummerPeriod(deviceTime())) ? 1 : 0;
    for (int k = 0; k < 5; ++k)
        r[ir::LastSyncYear + k] = lastSync_[k];
    r[ir::SNPrefix] = kSNPrefix;
    Put32(r, ir::SN, settings_.serialNumber);
    Put32(r, ir::FirmwareVersion, settings_.firmware);
    for (int k = 0; k < 3; ++k)
        r[ir::ProductionYear + k] = kProductionDate[k];
    r[ir::RTC] = kRtcCorrection;
}

} // namespace qzm::sim
