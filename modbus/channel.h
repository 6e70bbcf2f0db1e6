#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "modbus/linkfailure.h"

#include <chrono>

// One transport of the Modbus engine: the serial port, the TCP socket, or a
// fake in tests. The engine's request machine talks only to this interface,
// so it exists once whatever carries the frames.
class ModbusChannel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts opening. Returns false when the channel cannot be opened at all.
    // A channel that is usable at once emits opened() before returning; one
    // that connects later emits it from the event loop. Opening a channel that
    // is already open reports it as opened again.
    virtual bool open() = 0;
    // Closes the channel; emits neither closed() nor errorOccurred().
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues the bytes for sending; returns false when the channel refused them.
    virtual bool write(const QByteArray &bytes) = 0;
    // Silence the line needs after the last received byte before the next
    // frame may start (the RTU inter-frame gap on a serial line, none on TCP).
    virtual std::chrono::microseconds silentInterval() const { return std::chrono::microseconds(0); }
    // Hands over at once, through bytesArrived(), whatever the system
    // already holds for this channel (socket or serial driver buffers) and
    // the event loop has not delivered yet; nothing when it holds nothing.
    virtual void takePending() {}

    // Why the last open() or errorOccurred() failed, for the operator.
    struct Failure {
        TLinkFailure kind = TLinkFailure::Other;
        QString detail;
    };
    Failure lastFailure() const { return FFailure; }

protected:
    Failure FFailure;

signals:
    void opened();
    void bytesArrived(const QByteArray &bytes);
    // The far end or the system ended the link.
    void closed();
    // A failure that ended the link; the channel is closed when this arrives.
    void errorOccurred(int code, const QString &text);
};
