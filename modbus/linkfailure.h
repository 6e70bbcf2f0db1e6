#pragma once

#include <QString>

// Why a link could not be opened, was lost or could not carry a request: the
// one line that follows an error message, in the operator's words, with the
// link it concerns (host:port or the serial port) and, where there is one,
// the fix.
enum class TLinkFailure {
    ConnectionRefused,
    HostUnreachable,
    ConnectTimeout,
    AddressInvalid,
    PeerClosed,
    SerialMissing,
    SerialBusy,
    SerialPermission,
    LineBusy,
    Other,
};

// `target` names the link; `detail` is the group that owns the device for
// SerialPermission, the system's own text for Other.
QString LinkFailureText(TLinkFailure failure, const QString &target, const QString &detail = {});

// Serial ports: "COM 100 (/dev/ttyUSB0)"; "COM 100" while no device stands for it.
QString SerialTarget(int comNumber, const QString &device);
// TCP: "192.168.1.10:502".
QString TcpTarget(const QString &host, quint16 port);

// A device that did not answer at all (every try timed out): which device
// on which line was asked, and what to check, in the operator's words.
struct TSilentDevice {
    enum TLine { slUsb, slRs485, slTcp };
    TLine line = slRs485;
    QString target; // SerialTarget or TcpTarget
    int address = 1;
    int speed = 0;  // b/s (serial lines)
    QString frame;  // "8E1" (serial lines)
};
QString NoAnswerText(const TSilentDevice &device);
