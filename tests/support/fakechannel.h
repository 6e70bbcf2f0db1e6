#pragma once

#include "modbus/channel.h"

#include <QList>
#include <QTimer>

#include <functional>
#include <utility>

// A channel that records what the engine sends and lets a test play the
// device: open at once or later, deliver bytes in any chunks, drop the link.
class FakeChannel : public ModbusChannel
{
public:
    enum class OpenMode { AtOnce, Later, Fail };

    using ModbusChannel::ModbusChannel;

    bool open() override
    {
        ++openCalls;
        if (openMode == OpenMode::Fail)
            return false;
        if (openMode == OpenMode::AtOnce) {
            linkOpen = true;
            emit opened();
        }
        return true;
    }
    void close() override
    {
        ++closeCalls;
        linkOpen = false;
    }
    bool isOpen() const override { return linkOpen; }
    bool write(const QByteArray &bytes) override
    {
        if (!linkOpen)
            return false;
        sent << bytes;
        if (responder) {
            // Answer from the event loop, as a device on a wire would.
            QTimer::singleShot(0, this, [this, bytes] {
                if (linkOpen && responder)
                    deliver(responder(bytes));
            });
        }
        return true;
    }
    std::chrono::microseconds silentInterval() const override { return gap; }
    // Bytes the system holds come only when asked for.
    void takePending() override
    {
        ++pendingLooks;
        deliver(std::exchange(pending, QByteArray()));
    }

    void finishOpening()
    {
        linkOpen = true;
        emit opened();
    }
    void deliver(const QByteArray &bytes)
    {
        if (!bytes.isEmpty())
            emit bytesArrived(bytes);
    }
    void dropLink()
    {
        linkOpen = false;
        emit closed();
    }
    void fail(int code)
    {
        linkOpen = false;
        emit errorOccurred(code, QStringLiteral("fake failure"));
    }

    OpenMode openMode = OpenMode::AtOnce;
    std::chrono::microseconds gap{0};
    // Given each frame sent, returns the bytes the device answers (may be empty).
    std::function<QByteArray(const QByteArray &)> responder;
    QList<QByteArray> sent;
    // Received by the system, not yet announced: handed over by takePending().
    QByteArray pending;
    int pendingLooks = 0;
    int openCalls = 0;
    int closeCalls = 0;
    bool linkOpen = false;
};
