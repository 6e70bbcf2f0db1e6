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
