/*
 * Translates between port numbers and device names. A process-wide map of pinned ports is
 * consulted before the fixed number ranges. setPinnedPorts fills the map, and parsePortArgument
 * adds to it when it meets an unknown device, so later lookups of that device or number find it.
 */
#include "modbus/serialportnames.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace SerialPortNames {

namespace {

QMap<int, QString> &pins()
{
    // Function-local static: it is built on first use, so it exists before any setter runs, and
    // every function here shares it.
    static QMap<int, QString> map;
    return map;
}

struct Range {
    int first;
    int last;
    const char *prefix;
};

// The number rule for systems without COM names.
constexpr Range kRanges[] = {
    {1, 99, "/dev/ttyS"},
    {100, 199, "/dev/ttyUSB"},
    {200, 299, "/dev/ttyACM"},
};

QString normalisedPath(const QString &device)
{
    if (device.startsWith(QLatin1Char('/')))
        return device;
    return QStringLiteral("/dev/") + device;
}

} // namespace

void setPinnedPorts(const QMap<int, QString> &pinned)
{
    pins() = pinned;
}

QMap<int, QString> pinnedPorts()
{
    return pins();
}

QString deviceForNumber(int comNumber)
{
    const auto it = pins().constFind(comNumber);
    if (it != pins().constEnd())
        return it.value();
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    for (const Range &r : kRanges) {
        // For instance 101 falls in the second range and gives /dev/ttyUSB1; a number outside all
        // ranges gives an empty string.
        if (comNumber >= r.first && comNumber <= r.last)
            return QString::fromLatin1(r.prefix) + QString::number(comNumber - r.first);
    }
    return QString();
#endif
}

int numberForDevice(const QString &device)
{
    if (device.isEmpty())
        return 0;
    const QString path = normalisedPath(device);
    for (auto it = pins().constBegin(); it != pins().constEnd(); ++it) {
        // Both the raw and the normalised forms are compared, so "ttyUSB0" finds a pin stored as
        // "/dev/ttyUSB0" and the other way round.
        if (it.value() == device || normalisedPath(it.value()) == path)
            return it.key();
    }
#ifdef Q_OS_WIN
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(device);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
#else
    for (const Range &r : kRanges) {
        const QString prefix = QString::fromLatin1(r.prefix);
        if (!path.startsWith(prefix))
            continue;
        bool ok = false;
        const int k = path.mid(prefix.size()).toInt(&ok);
        // The suffix must fit its range: /dev/ttyS99 gives 1 + 99 = 100, which is past 99, so that
        // device has no number.
        if (ok && k >= 0 && r.first + k <= r.last)
            return r.first + k;
    }
    return 0;
#endif
}

int parsePortArgument(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*(?:COM\\s*)?(\\d+)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = number.match(text);
    if (m.hasMatch())
        return m.captured(1).toInt();
    if (text.trimmed().isEmpty())
        return 0;
    int n = numberForDevice(text.trimmed());
    if (n > 0)
        return n;
    // Numbers from 300 upward lie outside every range, so such a pin never shadows a rule device.
    // The first number not yet pinned is taken.
    n = 300;
    while (pins().contains(n))
        ++n;
    pins().insert(n, text.trimmed());
    return n;
}

} // namespace SerialPortNames
