// service.ini of any content through the service-option readers: the reply
// time-out is never negative, and a plain decimal value is read as exactly
// that number (or the default when out of range); the switches are on only
// for the value 1.
//
// Input: a mode byte, then the file (mode 0) or the value of one key of an
// otherwise well-formed file (mode 1).

#include "fuzzcheck.h"

#include "modbus/serviceoptions.h"

#include <QDir>
#include <QFile>

#include <charconv>
#include <limits>
#include <string>

namespace
{

const QString &folder()
{
    static const QString dir = [] {
        const QString d = qzm::fuzz::ScratchDir() + "/service";
        QDir().mkpath(d);
        TServiceConf::SetFolder(d);
        return d;
    }();
    return dir;
}

void writeFile(const QByteArray &bytes)
{
    QFile f(TServiceConf::FileName());
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
}

// The value as a plain decimal with an optional minus, blanks around it;
// nothing when it is anything else.
std::optional<long long> plainDecimal(const QByteArray &value)
{
    std::string s = value.trimmed().toStdString();
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(std::isdigit(static_cast<unsigned char>(s[i])) || (i == 0 && s[i] == '-' && s.size() > 1)))
            return std::nullopt;
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

QZM_FUZZ_TARGET(serviceini)
{
    folder();
    qzm::fuzz::Input in(data, size);
    const quint8 mode = in.byte();
    QByteArray value;
    const char *keys[] = {"ModbusTimeout", "ServiceDebug", "PortServiceDebug", "UnlockValue", "ConfirmValue"};
    const char *key = keys[(mode >> 1) % 5];
    if (mode & 1) {
        value = in.rest();
        // One line: the value ends at the first line break.
        value.truncate(qMin(value.indexOf('\n') < 0 ? value.size() : value.indexOf('\n'),
                            value.indexOf('\r') < 0 ? value.size() : value.indexOf('\r')));
        writeFile(QByteArray("[Service]\r\n") + key + '=' + value + "\r\n");
    } else {
        writeFile(in.rest());
    }

    const int timeout = TServiceConf::ModbusTimeout();
    const bool debug = TServiceConf::ServiceDebug();
    const bool portDebug = TServiceConf::PortServiceDebug();
    const quint16 unlock = TServiceConf::UnlockValue();
    const quint16 confirm = TServiceConf::ConfirmValue();
    FUZZ_CHECK(timeout >= 0);
    // Nothing is cached, nothing depends on anything but the file.
    FUZZ_CHECK(TServiceConf::ModbusTimeout() == timeout && TServiceConf::ServiceDebug() == debug &&
               TServiceConf::PortServiceDebug() == portDebug && TServiceConf::UnlockValue() == unlock &&
               TServiceConf::ConfirmValue() == confirm);

    if (!(mode & 1))
        return 0;
    const auto number = plainDecimal(value);
    const QByteArray k(key);
    if (k == "ModbusTimeout") {
        if (number)
            FUZZ_CHECK(timeout == (*number >= 0 && *number <= std::numeric_limits<int>::max()
                                       ? int(*number)
                                       : TServiceConf::kDefaultModbusTimeout));
        else if (value.trimmed().isEmpty())
            FUZZ_CHECK(timeout == TServiceConf::kDefaultModbusTimeout);
    } else if (k == "ServiceDebug") {
        if (number)
            FUZZ_CHECK(debug == (*number == 1));
    } else if (k == "PortServiceDebug") {
        if (number)
            FUZZ_CHECK(portDebug == (*number == 1));
    } else if (number) {
        const quint16 fallback =
            k == "UnlockValue" ? TServiceConf::kDefaultUnlockValue : TServiceConf::kDefaultConfirmValue;
        const quint16 got = k == "UnlockValue" ? unlock : confirm;
        FUZZ_CHECK(got == (*number >= 0 && *number <= 0xFFFF ? quint16(*number) : fallback));
    }
    return 0;
}
