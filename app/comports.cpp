/*
 * Builds the port lists of the connection panel. systemPortNames collects the numbers of
 * enumerated serial devices and of pinned devices whose file exists. GetSystemComPorts takes those
 * names, or those of a source installed for tests, extracts the numbers, sorts them and formats
 * each one as "COM n". The remaining helpers read a number back from such a text and choose the
 * list index to select.
 */
#include "app/comports.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

#include "modbus/serialportnames.h"

namespace ComPorts
{

namespace
{

TSystemPortSource &installedSource()
{
    // One source for the whole program; while it holds no function, the system's names are used.
    static TSystemPortSource source;
    return source;
}

const QString kComPrefix = QStringLiteral("COM");
const QString kListPrefix = QStringLiteral("COM ");

} // namespace

void setSystemPortSource(TSystemPortSource source)
{
    installedSource() = std::move(source);
}

QStringList systemPortNames()
{
    QList<int> numbers;
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const int n = SerialPortNames::numberForDevice(info.systemLocation());
        // Devices without a number are skipped, as is a second device mapping to a number already
        // taken.
        if (n > 0 && !numbers.contains(n))
            numbers.append(n);
    }
    // Pseudo-terminals and other pinned devices are not enumerated by the
    // system; they count as present when the device file exists.
    const auto pinned = SerialPortNames::pinnedPorts();
    for (auto it = pinned.constBegin(); it != pinned.constEnd(); ++it) {
        if (!numbers.contains(it.key()) && QFileInfo::exists(it.value()))
            numbers.append(it.key());
    }
    for (int n : numbers)
        names.append(kComPrefix + QString::number(n));
    return names;
}

QStringList GetSystemComPorts()
{
    const QStringList entries = installedSource() ? installedSource()() : systemPortNames();
    QList<int> numbers;
    for (const QString &entry : entries) {
        // Only "COM" is removed, so any text around it stays: "COM3" and "COM 12 " give 3 and 12,
        // while "USB-COM3" does not parse and is skipped.
        const qsizetype at = entry.indexOf(kComPrefix);
        if (at < 0)
            continue;
        QString rest = entry;
        rest.remove(at, kComPrefix.size());
        bool ok = false;
        const int n = rest.trimmed().toInt(&ok);
        // Only numbers the serial layer can open.
        if (ok && n >= 1)
            numbers.append(n);
    }
    // Sorting keeps duplicates: COM3, COM1, COM3 gives COM 1, COM 3, COM 3.
    std::stable_sort(numbers.begin(), numbers.end());
    QStringList list;
    for (int n : numbers)
        list.append(kListPrefix + QString::number(n));
    return list;
}

QStringList GetComPortList(int count)
{
    if (count <= 0)
        return GetSystemComPorts();
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(kListPrefix + QString::number(i));
    return list;
}

int GetComNumber(const QString &selectedText)
{
    QString text = selectedText;
    // The first four characters are dropped whenever "COM " occurs anywhere in the text: "COM 7"
    // gives 7, and a bare "7" also gives 7.
    if (text.contains(kListPrefix))
        text.remove(0, kListPrefix.size());
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n >= 1 && n <= 65535 ? n : -1;
}

QString CopyBefore(const QString &text, const QString &delimiter)
{
    const qsizetype at = text.indexOf(delimiter);
    return at < 0 ? QString() : text.left(at);
}

int IndexToSelect(const QStringList &items, const QString &text, int fallback)
{
    const qsizetype at = items.indexOf(text);
    if (at >= 0)
        return int(at);
    // With three items, a fallback of 2 selects the third item, while a fallback of 3 or -1 gives
    // -1.
    return fallback >= 0 && items.size() > fallback ? fallback : -1;
}

} // namespace ComPorts
