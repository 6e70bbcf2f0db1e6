#include "profile/profilefile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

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
//
// One parser for both texts (UTF-16) and raw file lines (bytes): entry lines
// are ASCII, so the loader parses them straight from the bytes without
// decoding them first.

template <typename Char> using TextView = std::basic_string_view<Char>;

template <typename Char> unsigned code(Char c)
{
    return std::make_unsigned_t<Char>(c);
}

// Blanks and control characters, as the program's Trim takes them.
template <typename Char> bool isBlank(Char c)
{
    return code(c) <= 0x20;
}

template <typename Char> TextView<Char> trimmed(TextView<Char> s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The text before the first `delimiter`, removed from `text` with the
// delimiter; empty when there is no delimiter.
template <typename Char> std::optional<TextView<Char>> takeBefore(TextView<Char> &text, Char delimiter)
{
    const size_t pos = text.find(delimiter);
    if (pos == TextView<Char>::npos)
        return std::nullopt;
    const TextView<Char> part = text.substr(0, pos);
    text.remove_prefix(pos + 1);
    return part;
}

// Calls `parse` with the text as ASCII chars; fails when the text holds
// anything else. Bytes go as they are: NUL and bytes above 0x7F stop
// std::from_chars, so they fail the same way.
template <typename Char, typename Parse>
auto withAscii(TextView<Char> s, Parse parse) -> decltype(parse(std::string_view()))
{
    if constexpr (std::is_same_v<Char, char>) {
        return parse(s);
    } else {
        std::string ascii;
        ascii.reserve(s.size());
        for (Char c : s) {
            if (code(c) == 0 || code(c) >= 0x80)
                return std::nullopt;
            ascii.push_back(char(c));
        }
        return parse(std::string_view(ascii));
    }
}

// A decimal 32-bit integer with an optional sign, nothing else.
std::optional<qint32> parseIntAscii(std::string_view s)
{
    const char *first = s.data();
    const char *last = first + s.size();
    if (first != last && *first == '+')
        ++first;
    qint32 value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, 10);
    if (ec != std::errc() || ptr != last || first == last)
        return std::nullopt;
    return value;
}

// A finite number with '.' as decimal separator, optional sign and exponent.
std::optional<double> parseFloatAscii(std::string_view s)
{
    const char *first = s.data();
    const char *last = first + s.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '+')
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

template <typename Char> std::optional<qint32> parseInt(TextView<Char> s)
{
    return withAscii(s, parseIntAscii);
}

template <typename Char> std::optional<double> parseFloat(TextView<Char> s)
{
    return withAscii(s, parseFloatAscii);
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

template <typename Char> std::optional<quint16> intField(TextView<Char> text)
{
    const auto v = parseInt(trimmed(text));
    if (!v)
        return std::nullopt;
    return quint16(quint32(*v) & 0xFFFF);
}

template <typename Char> std::optional<quint16> tenthsField(TextView<Char> text)
{
    const auto v = parseFloat(trimmed(text));
    if (!v)
        return std::nullopt;
    return roundToWord(*v * 10);
}

// Date parts may carry leading blanks, as the integer reader of the files
// always accepted.
template <typename Char> std::optional<int> datePart(TextView<Char> text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return parseInt(text);
}

struct DateParts {
    int year, month, day, hour, minute;
};

template <typename Char> std::optional<DateParts> dateParts(TextView<Char> &text, std::optional<Char> separator)
{
    const auto yearText = takeBefore(text, Char('-'));
    if (!yearText)
        return std::nullopt;
    const auto monthText = takeBefore(text, Char('-'));
    if (!monthText)
        return std::nullopt;
    const auto dayText = takeBefore(text, Char(' '));
    if (!dayText)
        return std::nullopt;
    const auto hourText = takeBefore(text, Char(':'));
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
    return DateParts{*year, *month, *day, *hour, *minute};
}

std::optional<QDateTime> toDateTime(const DateParts &p)
{
    return MakeProfileDateTime(p.year, p.month, p.day, p.hour, p.minute);
}

// The stamp of the parts, as DateTimeToProfileDT of toDateTime gives it, but
// without building a QDateTime for the years a stamp can hold.
std::optional<quint32> toStamp(const DateParts &p)
{
    if (p.year < 2000 || p.year > 2255) {
        const auto dateTime = toDateTime(p);
        if (!dateTime)
            return std::nullopt;
        return DateTimeToProfileDT(*dateTime);
    }
    if (!QDate::isValid(p.year, p.month, p.day) || !QTime::isValid(p.hour, p.minute, 0))
        return std::nullopt;
    return (quint32(p.year - 2000) << 24) | (quint32(p.month) << 18) | (quint32(p.day) << 12) | (quint32(p.hour) << 6) |
           quint32(p.minute);
}

template <typename Char> std::optional<TProfile> parseLine(TextView<Char> line, bool isMultiplierInProfile)
{
    constexpr Char Sep = Char(';');
    TProfile entry{};
    TextView<Char> rest = line;
    const auto parts = dateParts(rest, std::optional<Char>(Sep));
    const auto stamp = parts ? toStamp(*parts) : std::nullopt;
    if (!stamp)
        return std::nullopt;
    entry.DateTime = *stamp;

    // Powers are converted last, once the multiplier is known.
    TextView<Char> powerTexts[ProfilePowerCount];
    for (TextView<Char> &power : powerTexts) {
        const auto field = takeBefore(rest, Sep);
        if (!field)
            return std::nullopt;
        power = *field;
    }

    auto field = takeBefore(rest, Sep);
    const auto outputs = field ? intField(*field) : std::nullopt;
    if (!outputs)
        return std::nullopt;
    entry.AttachedOutputs = *outputs;

    for (quint16 &harmonic : entry.HarmonicDistortion) {
        field = takeBefore(rest, Sep);
        const auto value = field ? tenthsField(*field) : std::nullopt;
        if (!value)
            return std::nullopt;
        harmonic = *value;
    }

    field = takeBefore(rest, Sep);
    const auto temperature = field ? intField(*field) : std::nullopt;
    field = takeBefore(rest, Sep);
    const auto errors = field ? intField(*field) : std::nullopt;
    if (!temperature || !errors)
        return std::nullopt;
    entry.Temperature = qint16(*temperature);
    entry.Errors = *errors;

    if (isMultiplierInProfile) {
        field = takeBefore(rest, Sep);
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

std::u16string_view utf16(QStringView text)
{
    return {text.utf16(), size_t(text.size())};
}

// --- writing helpers --------------------------------------------------------

void appendDateTime(QByteArray &out, const QDateTime &dateTime)
{
    AppendDateTime(out, dateTime.isValid() ? dateTime : ProfileZeroDateTime());
}

// Entry lines are written with integer arithmetic into a stack buffer: the
// per-field double formatting dominated the saving of large profiles.

// The longest entry line is about 330 characters.
constexpr int MaxEntryLine = 512;

// `digits` decimal digits of value, zero-padded.
char *putDigits(char *p, unsigned value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    return p + digits;
}

// Text right-aligned in at least `width` characters.
char *putPadded(char *p, const char *first, const char *last, int width)
{
    const auto length = int(last - first);
    for (int i = length; i < width; ++i)
        *p++ = ' ';
    return std::copy(first, last, p);
}

char *putInt(char *p, int value, int width)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return putPadded(p, buf, res.ptr, width);
}

// A non-negative `scaled` / 10^decimals in fixed notation, as "%*.*f"
// prints it.
char *putFixed(char *p, quint64 scaled, int decimals, int width)
{
    char buf[32];
    char *first = buf + sizeof buf;
    for (int i = 0; i < decimals; ++i) {
        *--first = char('0' + scaled % 10);
        scaled /= 10;
    }
    *--first = '.';
    do {
        *--first = char('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    return putPadded(p, first, buf + sizeof buf, width);
}

// "YYYY-mm-dd hh:nn" of the stamp; the zero date-time when the stamp does
// not form a date, as ProfileDTToDateTime gives it.
char *putStamp(char *p, quint32 stamp)
{
    static const QDateTime zero = ProfileZeroDateTime();
    TProfileDTParts t{};
    if (IsProfileDTValid(stamp)) {
        t = DecodeProfileDT(stamp);
    } else {
        const QDate d = zero.date();
        const QTime h = zero.time();
        t = {quint16(d.year()), quint16(d.month()), quint16(d.day()), quint16(h.hour()), quint16(h.minute())};
    }
    p = putDigits(p, t.Year, 4);
    *p++ = '-';
    p = putDigits(p, t.Month, 2);
    *p++ = '-';
    p = putDigits(p, t.Day, 2);
    *p++ = ' ';
    p = putDigits(p, t.Hour, 2);
    *p++ = ':';
    return putDigits(p, t.Minute, 2);
}

// One entry line without line end, appended to `out`.
void appendLine(QByteArray &out, const TProfile &entry)
{
    constexpr char Sep = ';';
    char buf[MaxEntryLine];
    char *p = putStamp(buf, entry.DateTime);
    *p++ = Sep;
    const double factor = entry.Multiplier * 0.1 * 0.001;
    for (quint16 raw : ProfilePowers(entry)) {
        // raw * Multiplier is the power in ten-thousandths. The double product
        // is within a few ulps of it, so it rounds to the same thousandths,
        // except at an exact half, where the double's own error decides:
        // that case keeps the double formatting.
        const quint64 tenThousandths = quint64(raw) * entry.Multiplier;
        const unsigned last = unsigned(tenThousandths % 10);
        if (last == 5) {
            out.append(buf, p - buf);
            AppendFixed(out, raw * factor, 6, 3);
            p = buf;
        } else {
            p = putFixed(p, tenThousandths / 10 + (last > 5 ? 1 : 0), 3, 6);
        }
        *p++ = Sep;
    }
    p = putInt(p, entry.AttachedOutputs, 1);
    *p++ = Sep;
    // raw * 0.1 is never near a rounding boundary of one decimal.
    for (quint16 raw : entry.HarmonicDistortion) {
        p = putFixed(p, raw, 1, 6);
        *p++ = Sep;
    }
    p = putInt(p, entry.Temperature, 5);
    *p++ = Sep;
    p = putInt(p, entry.Errors, 1);
    *p++ = Sep;
    p = putInt(p, entry.Status, 1);
    *p++ = Sep;
    p = putFixed(p, entry.Multiplier, 1, 6);
    out.append(buf, p - buf);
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
    QByteArray line;
    appendLine(line, entry);
    return QString::fromLatin1(line);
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
        appendLine(bytes, entry);
        bytes += LineEnd;
    }

    QSaveFile file(fileName);
    // Unbuffered: a write that fails on a full disk is reported here and not
    // lost in commit(), which would then replace the file with an empty one.
    const bool ok =
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && errorString)
        *errorString = file.errorString();
    return ok;
}

std::optional<QDateTime> StrToProfileDateTime(QStringView text)
{
    auto rest = utf16(text);
    const auto parts = dateParts(rest, std::optional<char16_t>());
    return parts ? toDateTime(*parts) : std::nullopt;
}

std::optional<QDateTime> StrToProfileDateTime(QStringView &text, QChar separator)
{
    auto rest = utf16(text);
    const auto parts = dateParts(rest, std::optional<char16_t>(separator.unicode()));
    const auto result = parts ? toDateTime(*parts) : std::nullopt;
    if (result)
        text = text.last(qsizetype(rest.size()));
    return result;
}

std::optional<TProfile> LineToProfile(QStringView line, bool isMultiplierInProfile)
{
    return parseLine(utf16(line), isMultiplierInProfile);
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
        // Entry lines are ASCII, the same in either code page.
        const auto entry =
            isAscii(bytes) ? parseLine(std::string_view(bytes.constData(), size_t(bytes.size())), isMultiplierInProfile)
                           : LineToProfile(decode(bytes), isMultiplierInProfile);
        if (!entry)
            break;
        profile.append(*entry);
    }
    return true;
}
