/*
 * Runs a bus scan as a chain of callbacks on its own TModbusDevice. start builds the plan of line
 * settings and addresses. nextProbe picks the next probe, taking repeats with a longer wait before
 * new probes, and openLine reconnects whenever the line setting changes. sendProbe then issues one
 * identification read. Each answer, exception, silence or stray frame comes back through the
 * device's signals and leads either to the next probe or to finish. FRunning gates every handler,
 * because a handler of probing or found may cancel the scan while it is still being reported.
 */
#include "app/busscan.h"

#include <QTimer>

#include <algorithm>

#include "app/blockrequests.h"
#include "app/linesettings.h"
#include "app/scantexts.h"
#include "app/sequencertexts.h"
#include "device/identification.h"
#include "modbus/framefinder.h"

namespace
{

// A late answer names the address it came from: one of the last few probed.
constexpr int kRecentProbes = 4;
// A probe whose answer came late is asked again with this many times the
// allowance.
constexpr int kPatience = 4;

// These failures concern the port or the connection itself, so no later probe on the same link
// could succeed and the whole scan ends.
bool IsLinkFailure(int code)
{
    switch (code) {
    case ModbusError::PortUnavailable:
    case ModbusError::PortOpenFailed:
    case ModbusError::SystemError:
    case ModbusError::ConnectionLost:
        return true;
    default:
        return false;
    }
}

// Exception codes as the engine reports them, back to the device's code.
int ExceptionOf(int code)
{
    // Every other code gives 0, which failed treats as no answer at all; Exception3 gives 3 and is
    // recorded as a non-controller at that address.
    switch (code) {
    case ModbusError::Exception1:
        return 1;
    case ModbusError::Exception2:
        return 2;
    case ModbusError::Exception3:
        return 3;
    case ModbusError::ReadException4:
        return 4;
    default:
        return 0;
    }
}

} // namespace

TBusScan::TBusScan(QObject *parent) : QObject(parent)
{
    connect(&FDevice, &TModbusDevice::OnConnect, this, &TBusScan::connected);
    connect(&FDevice, &TModbusDevice::OnReadInputRegs, this,
            [this](quint8, quint16, quint16, const QByteArray &data) { identification(data); });
    connect(&FDevice, &TModbusDevice::OnError, this, &TBusScan::failed);
    connect(&FDevice, &TModbusDevice::traffic, this, &TBusScan::traffic);
}

TBusScan::~TBusScan()
{
    // Cleared before the link is closed, so that any signal raised while it closes is ignored by
    // the handlers.
    FRunning = false;
    FDevice.disconnect(this);
    FDevice.ForceDisconnect();
}

bool TBusScan::start(const TScanTarget &target, const TScanOptions &options)
{
    if (FRunning)
        return false;
    FTarget = target;
    FOptions = options;
    // A negative allowance becomes 0, and a large one is capped at MaxAllowanceMs.
    FOptions.allowanceMs = std::clamp(options.allowanceMs, 0, ScanPlan::MaxAllowanceMs);
    QList<TScanLine> lines;
    if (target.serial()) {
        // An empty speed or frame list in the options means every speed or frame of LineSettings.
        // A TCP target gets a single default line, since it has no speed or frame.
        const QList<int> allSpeeds(std::begin(LineSettings::Speeds), std::end(LineSettings::Speeds));
        lines = ScanPlan::LineOrder(options.speeds.isEmpty() ? allSpeeds : options.speeds,
                                    options.frames.isEmpty() ? LineSettings::Frames : options.frames);
    } else {
        lines << TScanLine{};
    }
    FPlan = ScanPlan::Plan(lines, options.firstAddress, options.lastAddress);
    if (FPlan.probes.isEmpty())
        return false;
    // All per-scan state is reset before nextProbe, which reads it.
    FResults.clear();
    FEnd = TScanEnd::seDone;
    FEndText.clear();
    FNext = 0;
    FOpenLine = -1;
    FAgain.clear();
    FRecent.clear();
    FExtraProbes = 0;
    FPhysicalDone = std::chrono::microseconds(0);
    FRunning = true;
    FClock.start();
    nextProbe();
    return true;
}

void TBusScan::cancel()
{
    if (FRunning)
        finish(TScanEnd::seCancelled, ScanText::EndCancelled);
}

int TBusScan::allowanceOf(bool patient) const
{
    // A patient try waits four times the allowance, at least 4 ms and at most MaxAllowanceMs. An
    // allowance of 0 gives 4 ms when patient and 0 otherwise.
    const int allowance = std::max(FOptions.allowanceMs, 1);
    return patient ? std::min(allowance * kPatience, ScanPlan::MaxAllowanceMs) : FOptions.allowanceMs;
}

TScanProgress TBusScan::progress() const
{
    TScanProgress p;
    // Repeats enlarge the total. done counts the plan's probes taken plus the repeats added, less
    // those still queued: 10 taken, 2 added and 1 queued gives 11 done out of the plan size plus
    // 2.
    p.total = FPlan.probes.size() + FExtraProbes;
    p.done = FNext + FExtraProbes - FAgain.size();
    p.address = FProbe.address;
    p.line = FPlan.lines.value(FProbe.line);
    p.found = int(FResults.size());
    // What the silent probes left need, at the pace measured so far.
    const auto physical = ScanPlan::TimeLeft(FPlan, FNext, FOptions.allowanceMs);
    double pace = 1.0;
    // The pace is real elapsed time divided by the waits summed so far, kept between 1 and 5. With
    // 3 s elapsed for 2 s of waits the pace is 1.5, so 10 s of waits left shows as 15 s.
    if (FPhysicalDone.count() > 0)
        pace = std::clamp(double(FClock.nsecsElapsed()) / 1000.0 / double(FPhysicalDone.count()), 1.0, 5.0);
    p.left = std::chrono::milliseconds(qint64(double(physical.count()) * pace / 1000.0 + 0.5));
    return p;
}

void TBusScan::openLine(int line)
{
    const TScanLine &l = FPlan.lines.at(line);
    FOpenLine = line;
    FRecent.clear();
    // Lets connected() ignore any OnConnect that does not belong to this opening.
    FConnecting = true;
    if (FTarget.serial()) {
        FDevice.setInterfaceType(TModbusInterface::mbiRS485);
        FDevice.setComNumber(FTarget.comNumber);
        FDevice.setComSpeed(l.speed);
        FDevice.setParity(LineSettings::ParityOfFrame(l.frame));
    } else {
        FDevice.setInterfaceType(TModbusInterface::mbiEthernet);
        FDevice.setEthIP(FTarget.ethIP);
        FDevice.setEthPort(quint16(FTarget.ethPort));
    }
    FDevice.Connect();
}

void TBusScan::connected()
{
    if (!FRunning || !FConnecting)
        return;
    FConnecting = false;
    sendProbe();
}

void TBusScan::nextProbe()
{
    if (!FRunning)
        return;
    // Repeats go before new probes, so a late answer is asked again while its line is still open.
    if (!FAgain.isEmpty()) {
        FProbe = FAgain.takeFirst();
        FPatient = true;
    } else if (FNext < FPlan.probes.size()) {
        FProbe = FPlan.probes.at(FNext++);
        FPatient = false;
    } else {
        // Only controllers count in the end text; devices that answered with an exception do not.
        const int controllers = int(std::count_if(FResults.cbegin(), FResults.cend(),
                                                  [](const TScanFound &f) { return f.controller; }));
        finish(TScanEnd::seDone, controllers > 0 ? ScanText::EndFoundCount.arg(controllers) : ScanText::EndNothing);
        return;
    }
    if (FProbe.line != FOpenLine) {
        // A late answer of the line before cannot be asked again now.
        FAgain.clear();
        // The probe is sent from connected() once the line is open, not here.
        openLine(FProbe.line);
        return;
    }
    sendProbe();
}

void TBusScan::sendProbe()
{
    // Progress is reported before sending. A handler may cancel, so FRunning is checked again.
    emit probing(progress());
    if (!FRunning)
        return;
    const TScanLine &line = FPlan.lines.at(FProbe.line);
    const int allowance = allowanceOf(FPatient);
    // No re-send and no guard: silence is the usual answer here, and a late
    // answer is recognised below by the address it carries.
    FDevice.setMaxRepeat(0);
    FDevice.setGuardTime(0);
    FDevice.setReplyStartTimeout(ScanPlan::AnswerStartWait(line, allowance));
    // The timeout is AnswerWait's count divided by 1000 and rounded up: a count of 12345 gives 13.
    FDevice.setTimeout(quint32((ScanPlan::AnswerWait(line, allowance).count() + 999) / 1000));
    FDevice.setDeviceID(quint8(FProbe.address));
    // Stays false until the traffic signal reports the request going out; failed relies on this to
    // tell a busy line from a silent address.
    FSent = false;
    FReceived.clear();
    // Keeps the last four addresses probed, newest first and without duplicates, so
    // examineReceived can recognise a late answer from any of them.
    FRecent.removeAll(FProbe.address);
    FRecent.prepend(FProbe.address);
    FRecent = FRecent.mid(0, kRecentProbes);
    // The wait is summed at the normal allowance even for a patient try, so repeats show only as a
    // slower pace.
    FPhysicalDone += ScanPlan::AnswerStartWait(line, FOptions.allowanceMs);
    BlockRequests::read(&FDevice, Blocks::Online6);
}

void TBusScan::identification(const QByteArray &data)
{
    if (!FRunning)
        return;
    TOnline online{};
    StoreReply(online, Blocks::Online6, data);
    TScanFound f;
    f.address = FProbe.address;
    f.line = FPlan.lines.at(FProbe.line);
    f.serialNumber = SerialNumberDigits(online.SNPrefix, online.SN);
    f.firmware = FwVersionToStr(online.FirmwareVersion);
    FResults << f;
    emit found(f);
    // A handler of found may have cancelled the scan.
    if (!FRunning)
        return;
    // Without the all option, the first controller found ends the scan.
    if (!FOptions.all) {
        finish(TScanEnd::seFound, ScanText::EndFoundFirst);
        return;
    }
    nextProbe();
}

void TBusScan::failed(int code)
{
    if (!FRunning)
        return;
    if (IsLinkFailure(code)) {
        finish(TScanEnd::seLinkFailed, SeqText::errorMessage(code, FDevice.LastErrorCause()));
        return;
    }
    // NoReply before the request went out means the engine never got to send, so the scan ends as
    // a busy line rather than moving on to the next address.
    if (code == ModbusError::NoReply && !FSent) {
        finish(TScanEnd::seLineBusy, ScanText::EndLineBusy);
        return;
    }
    if (const int exception = ExceptionOf(code)) {
        TScanFound f;
        f.address = FProbe.address;
        f.line = FPlan.lines.at(FProbe.line);
        f.controller = false;
        f.exceptionCode = exception;
        FResults << f;
        emit found(f);
        if (!FRunning)
            return;
    }
    // Anything else (silence, a damaged answer): nobody at this address on
    // this line.
    nextProbe();
}

void TBusScan::traffic(const QByteArray &bytes, bool sent)
{
    if (!FRunning)
        return;
    if (sent) {
        // Bytes received before this send are examined first; the buffer then starts afresh for
        // the new request's answer.
        examineReceived();
        FSent = true;
        FRequest = bytes;
        FReceived.clear();
        return;
    }
    FReceived += bytes;
    examineReceived();
}

// Frames nobody asked for: a late answer of a probe before, asked again with
// more patience, or another master's traffic, which ends the scan.
void TBusScan::examineReceived()
{
    if (!FRunning || FReceived.isEmpty())
        return;
    const qzm::modbus::TFoundFrames found = qzm::modbus::FindFrames(FReceived);
    // Only the bytes consumed by whole frames are dropped; a partial frame stays for the next
    // call.
    FReceived.remove(0, found.consumed);
    for (const QByteArray &frame : found.frames) {
        const int unit = std::uint8_t(frame[0]);
        // The top bit marks an exception reply, so masking it lets an exception to the
        // identification read count as function 4 too.
        const int function = std::uint8_t(frame[1]) & 0x7F;
        // Our own request, echoed by an adapter that hears itself.
        if (frame == FRequest)
            continue;
        // An identification reply has ReplyBytes bytes; an exception reply has 5 (address,
        // function, code and a two-byte CRC).
        const bool identificationShape = function == 4 && (frame.size() == ScanPlan::ReplyBytes() || frame.size() == 5);
        if (identificationShape && unit == FProbe.address)
            continue; // the answer itself: the engine takes it
        if (identificationShape && FRecent.contains(unit)) {
            // Each late address is queued at most once on a line, and FExtraProbes grows with it
            // so that the progress total includes the repeat.
            const TScanProbe again{FOpenLine, unit};
            if (!FAgain.contains(again)) {
                FAgain << again;
                ++FExtraProbes;
            }
            continue;
        }
        // Any other frame means another station is talking. The scan stops and shows the frame in
        // hex.
        finish(TScanEnd::seOtherMaster, ScanText::EndOtherMaster.arg(QString::fromLatin1(frame.toHex(' '))));
        return;
    }
}

void TBusScan::finish(TScanEnd end, const QString &text)
{
    // The link closes at once, but finished is emitted from the event loop, so a receiver may
    // delete this object while no code of it is running.
    FRunning = false;
    FConnecting = false;
    FEnd = end;
    FEndText = text;
    FDevice.ForceDisconnect();
    QTimer::singleShot(0, this, [this, end] { emit finished(end); });
}
