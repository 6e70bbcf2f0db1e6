// The settings file beside the program, and the INI reader under it, fed any
// text: every value read lies in its range, and closing the program (the
// values written into the same file) then starting it again reads the same
// values back.
//
// Input: a mode byte, then the file. Mode 1 also writes one key chosen from
// the input and reads it back.

#include "fuzzcheck.h"

#include "app/appsettings.h"
#include "modbus/inifile.h"

#include <QFile>

#include <cmath>

namespace
{

bool inRange(const std::optional<int> &v, int low, int high)
{
    return !v || (*v >= low && *v <= high);
}

void checkRanges(const TStoredSettings &s)
{
    FUZZ_CHECK(inRange(s.interfaceIndex, 0, 2));
    FUZZ_CHECK(inRange(s.address, 1, 255));
    FUZZ_CHECK(inRange(s.speedIndex, 0, 5));
    FUZZ_CHECK(inRange(s.frameIndex, 0, 4));
    FUZZ_CHECK(inRange(s.tcpPort, 1, 65535));
    FUZZ_CHECK(std::isfinite(s.multiplier) && s.multiplier > 0);
    FUZZ_CHECK(s.comPort == s.comPort.trimmed() && s.ipAddress == s.ipAddress.trimmed());
}

// A missing optional is written as 0, which reads back as missing, except
// for the indexes where 0 is a value of its own.
std::optional<int> afterWrite(const std::optional<int> &v, bool zeroValid)
{
    return v ? v : (zeroValid ? std::optional<int>(0) : std::nullopt);
}

void checkSame(const TStoredSettings &a, const TStoredSettings &b)
{
    FUZZ_CHECK(a.detectCom == b.detectCom);
    FUZZ_CHECK(a.comPort == b.comPort);
    FUZZ_CHECK(afterWrite(a.interfaceIndex, true) == b.interfaceIndex);
    FUZZ_CHECK(a.address == b.address);
    FUZZ_CHECK(afterWrite(a.speedIndex, true) == b.speedIndex);
    FUZZ_CHECK(afterWrite(a.frameIndex, true) == b.frameIndex);
    FUZZ_CHECK(a.ipAddress == b.ipAddress);
    FUZZ_CHECK(a.tcpPort == b.tcpPort);
    FUZZ_CHECK(a.thresholdPower == b.thresholdPower);
    // Written with 15 significant digits.
    FUZZ_CHECK(std::abs(a.multiplier - b.multiplier) <= 1e-14 * std::abs(a.multiplier));
}

// A name the INI format can carry: one line, no '=' or brackets, not a
// comment, nothing to trim.
QString nameFrom(const QByteArray &bytes)
{
    QString s;
    for (char c : bytes) {
        if (c > ' ' && c < 0x7F && c != '=' && c != '[' && c != ']' && c != ';' && c != '#')
            s += QLatin1Char(c);
    }
    return s.isEmpty() ? QStringLiteral("k") : s;
}

// A value read back as written: one line, nothing to trim, no enclosing quotes.
QString valueFrom(const QByteArray &bytes)
{
    QString s;
    for (char c : bytes) {
        if (c >= ' ' && c < 0x7F)
            s += QLatin1Char(c);
    }
    // Until nothing is left to trim or strip (a value of quotes only, or one
    // that ends in a blank once its quote is gone).
    for (;;) {
        s = s.trimmed();
        if (s.size() < 2 || (s.front() != u'"' && s.front() != u'\'') || s.back() != s.front())
            return s;
        s.chop(1);
    }
}

void checkWriteRead(TIniFile &ini, qzm::fuzz::Input &in)
{
    const QString section = nameFrom(in.take(in.byte() % 8));
    const QString key = nameFrom(in.take(in.byte() % 8));
    const QString value = valueFrom(in.take(in.byte() % 16));

    // Everything else keeps its value.
    QList<std::tuple<QString, QString, QString>> others;
    for (const QString &s : ini.sections())
        for (const QString &k : ini.keys(s))
            if (s.compare(section, Qt::CaseInsensitive) != 0 || k.compare(key, Qt::CaseInsensitive) != 0)
                others.append({s, k, ini.readString(s, k)});

    ini.writeString(section, key, value);
    FUZZ_CHECK(ini.readString(section, key) == value);
    for (const auto &[s, k, v] : others)
        FUZZ_CHECK(ini.readString(s, k) == v);

    // The text form carries it too.
    TIniFile again;
    again.setText(ini.text());
    FUZZ_CHECK(again.readString(section, key) == value);
}

} // namespace

QZM_FUZZ_TARGET(settings)
{
    qzm::fuzz::Input in(data, size);
    const quint8 mode = in.byte();
    const QByteArray file = in.take(in.byte() * 16);
    const QString path = qzm::fuzz::ScratchDir() + "/QZMCfg.ini";
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size());
    }

    TIniFile ini(path);
    // What the text form carries reads back the same: sections, keys, values.
    // (The lines themselves may change: a last line ending in CR gets a line
    // break and reads as CR LF next time, which only trimming ever sees.)
    TIniFile copy;
    copy.setText(ini.text());
    FUZZ_CHECK(copy.sections() == ini.sections());
    for (const QString &section : ini.sections()) {
        FUZZ_CHECK(copy.keys(section) == ini.keys(section));
        for (const QString &key : ini.keys(section))
            FUZZ_CHECK(copy.readString(section, key) == ini.readString(section, key));
    }

    const TStoredSettings first = AppSettings::read(ini);
    checkRanges(first);
    for (auto [number, device] : AppSettings::pinnedPorts(ini).asKeyValueRange())
        FUZZ_CHECK(number >= 1 && number <= 65535 && !device.isEmpty());

    // Closing writes into the same file; the next start reads the same.
    FUZZ_CHECK(AppSettings::save(path, first));
    TIniFile reopened(path);
    FUZZ_CHECK(AppSettings::hasMainSection(reopened));
    const TStoredSettings second = AppSettings::read(reopened);
    checkSame(first, second);

    if (mode & 1)
        checkWriteRead(reopened, in);
    return 0;
}
