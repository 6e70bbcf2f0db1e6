#include "modbus/channelserial.h"
#include "modbus/serialparity.h"

#include "modbus/pendingbytes.h"

#include <QFileInfo>

namespace
{

ModbusChannel::Failure FailureOf(QSerialPort::SerialPortError error, const QString &device, const QString &text)
{
    // Whatever the port says, a device file that has gone means the adapter has.
    if (!device.isEmpty() && !QFileInfo::exists(device))
        return {TLinkFailure::SerialMissing, {}};
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::ResourceError: // the device vanished: adapter unplugged
        return {TLinkFailure::SerialMissing, {}};
    case QSerialPort::PermissionError: {
        // Refused both when another program holds the port and when this
        // user may not open it; only the second has a fix of its own.
        const QFileInfo info(device);
        if (info.exists() && !(info.isReadable() && info.isWritable()))
            return {TLinkFailure::SerialPermission, info.group()};
        return {TLinkFailure::SerialBusy, {}};
    }
    default:
        return {TLinkFailure::Other, text};
    }
}

} // namespace

SerialChannel::SerialChannel(QObject *parent) : ModbusChannel(parent)
{
    connect(&FPort, &QSerialPort::readyRead, this, &SerialChannel::readAvailable);
    connect(&FPort, &QSerialPort::errorOccurred, this, &SerialChannel::portError);
}

SerialChannel::~SerialChannel()
{
    // No signals from a port torn down with us.
    FPort.disconnect(this);
    if (FPort.isOpen())
        FPort.close();
}

void SerialChannel::setLineSettings(qint32 baudRate, QSerialPort::DataBits dataBits, QSerialPort::Parity parity)
{
    FBaudRate = baudRate;
    FDataBits = dataBits;
    FParity = parity;
}

bool SerialChannel::open()
{
    // Reopening runs the whole sequence again, so that a changed speed or
    // parity takes effect and the caller hears about the open port once more.
    if (FPort.isOpen())
        FPort.close();
    FPort.clearError();
    // Applied by open(), which fails when the device refuses one of them.
    FPort.setBaudRate(FBaudRate);
    FPort.setDataBits(FDataBits);
    FPort.setParity(FParity);
    FPort.setStopBits(QSerialPort::OneStop);
    FPort.setFlowControl(QSerialPort::NoFlowControl);
    if (!FPort.open(QIODevice::ReadWrite)) {
        FFailure = FailureOf(FPort.error(), FDevice, FPort.errorString());
        return false;
    }
    ApplySerialParity(FPort.handle(), FParity);
    // Whatever a previous user of the line left behind is not a reply.
    FPort.clear(QSerialPort::AllDirections);
    emit opened();
    return true;
}

void SerialChannel::close()
{
    if (FPort.isOpen())
        FPort.close();
}

bool SerialChannel::write(const QByteArray &bytes)
{
    if (!FPort.isOpen())
        return false;
    return FPort.write(bytes) == bytes.size();
}

std::chrono::microseconds SerialChannel::silentIntervalFor(qint32 baudRate)
{
    if (baudRate <= 0 || baudRate > 19200)
        return std::chrono::microseconds(1750);
    // 3.5 characters of 11 bits, rounded up to whole microseconds.
    return std::chrono::microseconds((35LL * 11 * 1000000 + 10LL * baudRate - 1) / (10LL * baudRate));
}

std::chrono::microseconds SerialChannel::silentInterval() const
{
    return silentIntervalFor(FBaudRate);
}

void SerialChannel::takePending()
{
    if (!FPort.isOpen())
        return;
    // A look that finds nothing raises TimeoutError, which portError() ignores.
    if (SystemHoldsBytes(qintptr(FPort.handle())))
        FPort.waitForReadyRead(0);
    // A port that failed meanwhile has been closed and reported.
    if (FPort.isOpen() && FPort.bytesAvailable() > 0)
        readAvailable();
}

void SerialChannel::readAvailable()
{
    const QByteArray bytes = FPort.readAll();
    if (!bytes.isEmpty())
        emit bytesArrived(bytes);
}

void SerialChannel::portError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::UnknownError:
        break;
    default:
        // Open failures are reported by open(); the rest is not fatal.
        return;
    }
    if (!FPort.isOpen())
        return;
    const QString text = FPort.errorString();
    FFailure = FailureOf(error, FDevice, text);
    // A vanished device (cable pulled) must be closed before anything else.
    FPort.close();
    emit errorOccurred(int(error), text);
}
