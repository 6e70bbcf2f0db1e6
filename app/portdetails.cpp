/*
 * Describes the port behind each COM number: its device path, whether it exists and is accessible,
 * and the adapter's description and serial number. The serial information comes from matching
 * QSerialPortInfo entries by canonical path. present does this for every listed port, and summary
 * makes a one-line text from the result.
 */
#include "app/portdetails.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include "app/comports.h"
#include "modbus/serialportnames.h"

namespace PortDetails
{

namespace
{

TAccessCheck &installedCheck()
{
    // Empty until setAccessCheck installs a test; while it is empty, the file-permission test is
    // used.
    static TAccessCheck check;
    return check;
}

// Same test as the serial channel makes when an open is refused.
bool fileAccessible(const QString &device)
{
    const QFileInfo info(device);
    return info.isReadable() && info.isWritable();
}

QString canonical(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty for a missing file, so the given path is kept instead.
    return c.isEmpty() ? path : c;
}

} // namespace

void setAccessCheck(TAccessCheck check)
{
    installedCheck() = std::move(check);
}

TPortDetails forNumber(int comNumber)
{
    TPortDetails d;
    d.number = comNumber;
    d.device = SerialPortNames::deviceForNumber(comNumber);
    const QFileInfo file(d.device);
    d.exists = file.exists();
    // A missing device returns with only the number and device set.
    if (!d.exists)
        return d;
    d.group = file.group();
    d.accessible = installedCheck() ? installedCheck()(d.device) : fileAccessible(d.device);
    // A pinned /dev/serial/by-id link names the same adapter as its target.
    const QString target = canonical(d.device);
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        // Comparing canonical paths lets a by-id link match its target; the first match wins, and
        // with none the description stays empty.
        if (canonical(info.systemLocation()) == target) {
            d.description = info.description();
            d.serialNumber = info.serialNumber();
            break;
        }
    }
    return d;
}

QList<TPortDetails> present()
{
    QList<TPortDetails> list;
    for (const QString &item : ComPorts::GetSystemComPorts())
        list.append(forNumber(ComPorts::GetComNumber(item)));
    return list;
}

QString summary(const TPortDetails &port)
{
    QString text = port.device;
    if (!port.description.isEmpty())
        text += QStringLiteral(" — ") + port.description;
    if (!port.exists)
        text += QStringLiteral(" (brak urządzenia)");
    else if (!port.accessible)
        text += QStringLiteral(" (brak uprawnień: grupa „%1”)").arg(port.group);
    return text;
}

} // namespace PortDetails
