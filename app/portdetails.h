#pragma once

#include <QList>
#include <QString>

#include <functional>

// What a "COM n" item of the port list stands for, so that the operator can
// tell the adapters apart: the device, the adapter's description and serial
// number as the system reports them, and whether this user may open it.
struct TPortDetails {
    int number = 0;
    QString device;       // what QSerialPort opens, e.g. /dev/ttyUSB0
    QString description;  // e.g. "FT232R USB UART"; empty when the system tells none
    QString serialNumber; // the adapter's own, empty when none
    bool exists = false;
    bool accessible = false; // this user may read and write the device
    QString group;           // the device's group: the one to join when not accessible
};

namespace PortDetails
{

// Whether this user may open a device for reading and writing; replaceable
// so that tests (run as root) can present a refused device.
using TAccessCheck = std::function<bool(const QString &device)>;
void setAccessCheck(TAccessCheck check);

TPortDetails forNumber(int comNumber);

// The ports of the list as detected now (ComPorts::GetSystemComPorts()).
QList<TPortDetails> present();

// One line for the window: "/dev/ttyUSB0 — FT232R USB UART", with a note
// when the device is missing or this user may not open it.
QString summary(const TPortDetails &port);

} // namespace PortDetails
