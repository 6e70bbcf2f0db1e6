#pragma once

#include "modbus/channel.h"

#include <QSerialPort>

// The serial port (USB virtual port or RS-485): 8 data bits by default, the
// given parity, one stop bit, no flow control.
class SerialChannel : public ModbusChannel
{
    Q_OBJECT
public:
    explicit SerialChannel(QObject *parent = nullptr);
    ~SerialChannel() override;

    void setDevice(const QString &device)
    {
        FDevice = device;
        FPort.setPortName(device);
    }
    // The device as given (a path such as /dev/ttyUSB0), empty when none.
    QString device() const { return FDevice; }
    void setLineSettings(qint32 baudRate, QSerialPort::DataBits dataBits, QSerialPort::Parity parity);

    bool open() override;
    void close() override;
    bool isOpen() const override { return FPort.isOpen(); }
    bool write(const QByteArray &bytes) override;
    std::chrono::microseconds silentInterval() const override;
    void takePending() override;

    // 3.5 character times of 11 bits at the given speed; a fixed 1750 us
    // above 19200 b/s, as the RTU line rules say.
    static std::chrono::microseconds silentIntervalFor(qint32 baudRate);

private:
    void readAvailable();
    void portError(QSerialPort::SerialPortError error);

    QSerialPort FPort;
    QString FDevice;
    qint32 FBaudRate = 9600;
    QSerialPort::DataBits FDataBits = QSerialPort::Data8;
    QSerialPort::Parity FParity = QSerialPort::NoParity;
};
