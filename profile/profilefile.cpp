#include "profile/profilefile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "profile/profileformat.h"
#include "profile/profiletable.h"
#include "profile/profiletexts.h"
#include "profile/windows1250.h"

namespace
{

constexpr char LineEnd[] = "\r\n";
constexpr QChar FieldSeparator = u';';
// The title that marks the layout with the multiplier column.
const QString MultiplierTitle = QStringLiteral("Mnożnik");
const QString TemperatureTitle = QStringLiteral("Temperatura [ºC]");

// Longer lines cannot be entries; they end the reading like any bad line.
constexpr qint64 MaxLineBytes = 64 * 1024;

// --- parsing helpers --------------------------------------------------------

// Blanks and control characters, as the program's Trim takes them.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView trimmed(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// The text before the first `delimiter`, removed from `text` with the
// delimiter; empty when there is no delimiter.
std::optional<QStringView> takeBefore(QStringView &text, QChar delimiter)
{
    const qsizetype pos = text.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    const QStringView part = text.left(pos);
    text = text.mid(pos + 1);
    return part;
}

// ASCII copy for std::from_chars; empty when the text holds anything else.
std::optional<std::string> toAscii(QStringView s)
{
    std::string out;
    out.reserve(size_t(s.size()));
    for (QChar c : s) {
        if (c.unicode() == 0 || c.unicode() >= 0x80)
            return std::nullopt;
        out.push_back(char(c.unicode()));
    }
    return out;
}

// A decimal 32-bit integer with an optional sign, nothing else.
std::optional<qint32> parseInt(QStringView s)
{
    auto ascii = toAscii(s);
    if (!ascii || ascii->empty())
        return std::nullopt;
    const char *first = ascii->data();
    const char *last = first + ascii->size();
    if (*first == '+')
        ++first;
    qint32 value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc() || ptr != last || first == last)
        return std::nullopt;
    return value;
}

// A finite number with '.' as decimal separator, optional sign and exponent.
std::optional<double> parseFloat(QStringView s)
{
    auto ascii = toAscii(s);
    if (!ascii || ascii->empty())
        return std::nullopt;
    const char *first = ascii->data();
    const char *last = first + ascii->size();
    if (*first == '+')
        ++first;
    if (first == last || *first == '+')
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Nearest integer, ties to even, kept as its low 16 bits.
std::optional<quint16> roundToWord(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value);
    // Beyond the 64-bit range the rounding itself fails.
    if (r < -9.2e18 || r > 9.2e18)
        return std::nullopt;
    return quint16(quint64(qint64(r)) & 0xFFFF);
}

std::optional<quint16> intField(QStringView text)
{
    const auto v = parseInt(trimmed(text));
    if (!v)
        return std::nullopt;
    return quint16(quint32(*v) & 0xFFFF);
}

std::optional<quint16> tenthsField(QStringView text)
{
    const auto v = parseFloat(trimmed(text));
    if (!v)
        return std::nullopt;
    return roundToWord(*v * 10);
}

// Date parts may carry leading blanks, as the integer reader of the files
// always accepted.
std::optional<int> datePart(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    return parseInt(text);
}

std::optional<QDateTime> dateTimeFromParts(QStringView &text, std::optional<QChar> separator)
{
    const auto yearText = takeBefore(text, u'-');
    if (!yearText)
        return std::nullopt;
    const auto monthText = takeBefore(text, u'-');
    if (!monthText)
        return std::nullopt;
    const auto dayText = takeBefore(text, u' ');
    if (!dayText)
        return std::nullopt;
    const auto hourText = takeBefore(text, u':');
    if (!hourText)
        return std::nullopt;
    std::optional<int> minute;
    if (separator) {
        const auto minuteText = takeBefore(text, *separator);
        if (!minuteText)
            return std::nullopt;
        minute = datePart(*minuteText);
    } else {
        minute = parseInt(trimmed(text));
        text = {};
    }
    const auto year = datePart(*yearText);
    const auto month = datePart(*monthText);
    const auto day = datePart(*dayText);
    const auto hour = datePart(*hourText);
    if (!year || !month || !day || !hour || !minute)
        return std::nullopt;
    return MakeProfileDateTime(*year, *month, *day, *hour, *minute);
}

// --- writing helpers --------------------------------------------------------

void appendDateTime(QByteArray &out, const QDateTime &dateTime)
{
    AppendDateTime(out, dateTime.isValid() ? dateTime : ProfileZeroDateTime());
}

// An entry line is plain ASCII, so it is built as bytes.
QByteArray lineBytes(const TProfile &entry)
{
    constexpr char Sep = ';';
    QByteArray line;
    line.reserve(256);
    appendDateTime(line, ProfileDTToDateTime(entry.DateTime));
    line += Sep;
    const double factor = entry.Multiplier * 0.1 * 0.001;
    for (quint16 raw : ProfilePowers(entry)) {
        AppendFixed(line, raw * factor, 6, 3);
        line += Sep;
    }
    AppendInt(line, entry.AttachedOutputs);
    line += Sep;
    for (quint16 raw : entry.HarmonicDistortion) {
        AppendFixed(line, raw * 0.1, 6, 1);
        line += Sep;
    }
    AppendInt(line, entry.Temperature, 5);
    line += Sep;
    AppendInt(line, entry.Errors);
    line += Sep;
    AppendInt(line, entry.Status);
    line += Sep;
    AppendFixed(line, entry.Multiplier * 0.1, 6, 1);
    return line;
}

// --- reading helpers --------------------------------------------------------

// Lines of a file without their CR LF (or LF) ends; fails on a line longer
// than MaxLineBytes or on a read error.
class LineReader
{
public:
    explicit LineReader(QFile &file) : file(file) {}

    // False at the end of the file or when the line cannot be read.
    bool next(QByteArray &line)
    {
        if (file.atEnd())
            return false;
        line = file.readLine(MaxLineBytes + 2);
        if (line.isEmpty() && !file.atEnd())
            return false;
        if (line.endsWith('\n'))
            line.chop(1);
        else if (!file.atEnd())
            return false; // too long
        if (line.endsWith('\r'))
            line.chop(1);
        return true;
    }

private:
    QFile &file;
};

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return true;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString ProfileFileHeader()
{
    QStringList titles;
    for (const TProfileColumn &col : ProfileColumns())
        titles.append(col.title);
    // The file names two columns differently from the table.
    titles[ProfileColTemperature] = TemperatureTitle;
    titles[ProfileColMultiplier] = MultiplierTitle;
    return titles.join(FieldSeparator);
}

QString ProfileToLine(const TProfile &entry)
{
    return QString::fromLatin1(lineBytes(entry));
}

QString ProfileFileNameWithExtension(const QString &fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    if (fileName.indexOf(u'.', slash + 1) >= 0)
        return fileName;
    return fileName + u'.' + ProfileTexts::FileExtension;
}

bool SaveProfile(const QString &fileName, const QList<TProfile> &profile, const QDateTime &lastProfileDT,
                 QString *errorString)
{
    QByteArray bytes;
    bytes.reserve((profile.size() + 2) * 256);
    appendDateTime(bytes, lastProfileDT);
    bytes += LineEnd;
    bytes += ToWindows1250(ProfileFileHeader());
    bytes += LineEnd;
    for (const TProfile &entry : profile) {
        bytes += lineBytes(entry);
        bytes += LineEnd;
    }

    QSaveFile file(fileName);
    // Unbuffered: a write that fails on a full disk is reported here and not
    // lost in commit(), which would then replace the file with an empty one.
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() &&
                    file.commit();
    if (!ok && errorString)
        *errorString = file.errorString();
    return ok;
}

std::optional<QDateTime> StrToProfileDateTime(QStringView text)
{
    return dateTimeFromParts(text, std::nullopt);
}

std::optional<QDateTime> StrToProfileDateTime(QStringView &text, QChar separator)
{
    QStringView rest = text;
    auto result = dateTimeFromParts(rest, separator);
    if (result)
        text = rest;
    return result;
}

std::optional<TProfile> LineToProfile(QStringView line, bool isMultiplierInProfile)
{
    TProfile entry{};
    QStringView rest = line;
    const auto dateTime = StrToProfileDateTime(rest, FieldSeparator);
    if (!dateTime)
        return std::nullopt;
    entry.DateTime = DateTimeToProfileDT(*dateTime);

    // Powers are converted last, once the multiplier is known.
    QStringView powerTexts[ProfilePowerCount];
    for (QStringView &power : powerTexts) {
        const auto field = takeBefore(rest, FieldSeparator);
        if (!field)
            return std::nullopt;
        power = *field;
    }

    auto field = takeBefore(rest, FieldSeparator);
    const auto outputs = field ? intField(*field) : std::nullopt;
    if (!outputs)
        return std::nullopt;
    entry.AttachedOutputs = *outputs;

    for (quint16 &harmonic : entry.HarmonicDistortion) {
        field = takeBefore(rest, FieldSeparator);
        const auto value = field ? tenthsField(*field) : std::nullopt;
        if (!value)
            return std::nullopt;
        harmonic = *value;
    }

    field = takeBefore(rest, FieldSeparator);
    const auto temperature = field ? intField(*field) : std::nullopt;
    field = takeBefore(rest, FieldSeparator);
    const auto errors = field ? intField(*field) : std::nullopt;
    if (!temperature || !errors)
        return std::nullopt;
    entry.Temperature = qint16(*temperature);
    entry.Errors = *errors;

    if (isMultiplierInProfile) {
        field = takeBefore(rest, FieldSeparator);
        const auto status = field ? intField(*field) : std::nullopt;
        const auto multiplier = tenthsField(rest);
        if (!status || !multiplier)
            return std::nullopt;
        entry.Status = *status;
        entry.Multiplier = *multiplier;
    } else {
        const auto status = intField(rest);
        if (!status)
            return std::nullopt;
        entry.Status = *status;
        entry.Multiplier = ProfileDefaultMultiplier;
    }

    std::array<quint16, ProfilePowerCount> powers{};
    for (int i = 0; i < ProfilePowerCount; ++i) {
        const auto value = parseFloat(trimmed(powerTexts[i]));
        if (!value)
            return std::nullopt;
        // With multiplier 0 every power was written as 0; keep the entry
        // instead of dividing by zero.
        if (entry.Multiplier == 0) {
            powers[i] = 0;
            continue;
        }
        const auto raw = roundToWord(*value * 1000 / (entry.Multiplier * 0.1));
        if (!raw)
            return std::nullopt;
        powers[i] = *raw;
    }
    SetProfilePowers(entry, powers);
    return entry;
}

bool LoadProfile(const QString &fileName, QList<TProfile> &profile, QDateTime &lastProfileDT,
                 bool &isMultiplierInProfile)
{
    if (fileName.isEmpty())
        return true;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    profile.clear();
    isMultiplierInProfile = false;
    LineReader reader(file);

    QByteArray bytes;
    if (!reader.next(bytes))
        return true;
    bool utf8 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        utf8 = true;
        bytes.remove(0, 3);
    }
    const auto last = StrToProfileDateTime(FromWindows1250(bytes));
    if (!last)
        return true;
    lastProfileDT = *last;

    if (!reader.next(bytes))
        return true;
    // Files are Windows-1250; a header that is valid UTF-8 with letters
    // beyond ASCII can only be UTF-8, as a text editor may have saved it.
    utf8 = utf8 || (!isAscii(bytes) && isValidUtf8(bytes));
    auto decode = [utf8](const QByteArray &b) { return utf8 ? QString::fromUtf8(b) : FromWindows1250(b); };
    isMultiplierInProfile = decode(bytes).contains(MultiplierTitle);

    while (reader.next(bytes)) {
        if (bytes.isEmpty())
            continue;
        const auto entry = LineToProfile(decode(bytes), isMultiplierInProfile);
        if (!entry)
            break;
        profile.append(*entry);
    }
    return true;
}
