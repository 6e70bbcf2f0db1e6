#include "profile/profilefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "device/atomicsave.h"
#include "profile/profileformat.h"
#include "profile/profilepower.h"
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

// Fixed-point text ("-12.345", "7") of up to 15 digits in all.
struct Fixed {
    bool negative;
    quint64 mantissa; // the digits without the point
    int decimals;
};

Q_ALWAYS_INLINE std::optional<Fixed> parseFixedAscii(const char *first, const char *last)
{
    const bool negative = first != last && *first == '-';
    if (negative)
        ++first;
    quint64 mantissa = 0;
    int digits = 0;
    int decimals = 0;
    const char *p = first;
    for (; p != last && unsigned(*p - '0') < 10; ++p, ++digits)
        mantissa = mantissa * 10 + unsigned(*p - '0');
    if (digits == 0)
        return std::nullopt;
    if (p != last && *p == '.') {
        ++p;
        for (; p != last && unsigned(*p - '0') < 10; ++p, ++decimals)
            mantissa = mantissa * 10 + unsigned(*p - '0');
        if (decimals == 0)
            return std::nullopt;
    }
    if (p != last || digits + decimals > 15)
        return std::nullopt;
    return Fixed{negative, mantissa, decimals};
}

// The text after an optional '+' (a second sign but '-' is refused).
Q_ALWAYS_INLINE std::optional<Fixed> parseFixedAscii(std::string_view s)
{
    const char *first = s.data();
    const char *last = first + s.size();
    if (first != last && *first == '+')
        ++first;
    return parseFixedAscii(first, last);
}

constexpr quint64 Pow10[] = {1,
                             10,
                             100,
                             1000,
                             10000,
                             100000,
                             1000000,
                             10000000,
                             100000000,
                             1000000000,
                             10000000000,
                             100000000000,
                             1000000000000,
                             10000000000000,
                             100000000000000,
                             1000000000000000};

// Up to 15 digits fit a double exactly, and so does 10^decimals, so one
// correctly rounded division gives the very double from_chars gives.
double toDouble(const Fixed &f)
{
    const double value = double(f.mantissa) / double(Pow10[f.decimals]);
    return f.negative ? -value : value;
}

// The value times 10^scale as rounding its double times 10^scale gives it,
// computed without doubles: with decimals <= scale and a result below 2^50
// the double's relative error (two roundings, under 2^-52) stays under a
// quarter, so the rounding lands on the exact integer. Empty otherwise.
Q_ALWAYS_INLINE std::optional<qint64> scaledExactly(const Fixed &f, int scale)
{
    if (f.decimals > scale)
        return std::nullopt;
    const quint64 factor = Pow10[scale - f.decimals];
    const quint64 m = f.mantissa;
    // m < 2^50 / factor without a division: m * factor cannot overflow, as
    // m < 10^15 and factor <= 10^3.
    constexpr quint64 Limit = quint64(1) << 50;
    if (scale > 3 || m * factor >= Limit)
        return std::nullopt;
    const auto v = qint64(m * factor);
    return f.negative ? -v : v;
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
    if (const auto fixed = parseFixedAscii(first, last))
        return toDouble(*fixed);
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
    // rint rounds as nearbyint does, without saving the FPU state around it.
    const double r = std::rint(value);
    // Beyond the 64-bit range the rounding itself fails.
    if (r < -9.2e18 || r > 9.2e18)
        return std::nullopt;
    return quint16(quint64(qint64(r)) & 0xFFFF);
}

template <typename Char> Q_ALWAYS_INLINE std::optional<quint16> intField(TextView<Char> text)
{
    const auto v = parseInt(trimmed(text));
    if (!v)
        return std::nullopt;
    return quint16(quint32(*v) & 0xFFFF);
}

template <typename Char> std::optional<Fixed> parseFixed(TextView<Char> s)
{
    return withAscii(s, [](std::string_view a) { return parseFixedAscii(a); });
}

template <typename Char> Q_ALWAYS_INLINE std::optional<quint16> tenthsField(TextView<Char> text)
{
    text = trimmed(text);
    if (const auto fixed = parseFixed(text)) {
        if (const auto tenths = scaledExactly(*fixed, 1))
            return quint16(quint64(*tenths) & 0xFFFF);
    }
    const auto v = parseFloat(text);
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

// The first ';' in [p, end), or end. Bytes are searched eight at a time: a
// byte-wise loop was the loader's hottest spot.
template <typename Char> const Char *findSeparator(const Char *p, const Char *end)
{
    if constexpr (std::is_same_v<Char, char> && std::endian::native == std::endian::little) {
        constexpr quint64 Ones = 0x0101010101010101ULL;
        for (; end - p >= 8; p += 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            const quint64 x = word ^ (Ones * quint8(';'));
            // The lowest set high bit marks the first byte equal to ';'.
            if (const quint64 hit = (x - Ones) & ~x & (Ones << 7))
                return p + (std::countr_zero(hit) >> 3);
        }
    }
    while (p != end && *p != Char(';'))
        ++p;
    return p;
}

// Cuts `count` fields, each ended by ';', off the front of `text`; false
// when there are fewer.
template <typename Char> bool splitFields(TextView<Char> &text, TextView<Char> *fields, int count)
{
    const Char *p = text.data();
    const Char *const end = p + text.size();
    for (int i = 0; i < count; ++i) {
        const Char *q = findSeparator(p, end);
        if (q == end)
            return false;
        fields[i] = TextView<Char>(p, size_t(q - p));
        p = q + 1;
    }
    text = TextView<Char>(p, size_t(end - p));
    return true;
}

// Why a line is not an entry: the field that is not what its column holds
// (0 is the date), the wrong number of fields, or the multiplier 0.
struct LineFault {
    enum Kind { None, FieldCount, Field, MultiplierZero } kind = None;
    int field = 0;
};

template <typename Char> bool hasSeparator(TextView<Char> text)
{
    return text.find(Char(';')) != TextView<Char>::npos;
}

template <typename Char>
std::optional<TProfile> parseLine(TextView<Char> line, bool isMultiplierInProfile, LineFault *fault = nullptr)
{
    constexpr Char Sep = Char(';');
    const auto fail = [fault](LineFault::Kind kind, int field = 0) -> std::optional<TProfile> {
        if (fault)
            *fault = {kind, field};
        return std::nullopt;
    };
    TProfile entry{};
    TextView<Char> rest = line;
    const auto parts = dateParts(rest, std::optional<Char>(Sep));
    const auto stamp = parts ? toStamp(*parts) : std::nullopt;
    if (!stamp)
        return fail(hasSeparator(line) ? LineFault::Field : LineFault::FieldCount, 0);
    entry.DateTime = *stamp;

    // The fields up to the last one, cut in one pass; powers are converted
    // last, once the multiplier is known.
    constexpr int Cut = ProfilePowerCount + 1 + ProfileHarmonicCount + 2;
    TextView<Char> fields[Cut + 1];
    const int count = isMultiplierInProfile ? Cut + 1 : Cut;
    if (!splitFields(rest, fields, count))
        return fail(LineFault::FieldCount);
    // The last field takes the rest of the line: another ';' there is one
    // field too many.
    if (hasSeparator(rest))
        return fail(LineFault::FieldCount);
    int column = 1 + ProfilePowerCount;
    const TextView<Char> *field = fields + ProfilePowerCount;

    const auto outputs = intField(*field++);
    if (!outputs)
        return fail(LineFault::Field, column);
    entry.AttachedOutputs = *outputs;
    ++column;

    for (quint16 &harmonic : entry.HarmonicDistortion) {
        const auto value = tenthsField(*field++);
        if (!value)
            return fail(LineFault::Field, column);
        harmonic = *value;
        ++column;
    }

    const auto temperature = intField(*field++);
    if (!temperature)
        return fail(LineFault::Field, column);
    const auto errors = intField(*field++);
    if (!errors)
        return fail(LineFault::Field, column + 1);
    entry.Temperature = qint16(*temperature);
    entry.Errors = *errors;
    column += 2;

    if (isMultiplierInProfile) {
        const auto status = intField(*field++);
        if (!status)
            return fail(LineFault::Field, column);
        const auto multiplier = tenthsField(rest);
        if (!multiplier)
            return fail(LineFault::Field, column + 1);
        // Powers are stored divided by the multiplier: 0 leaves nothing to
        // divide by, so the line says nothing of its powers.
        if (*multiplier == 0)
            return fail(LineFault::MultiplierZero, column + 1);
        entry.Status = *status;
        entry.Multiplier = *multiplier;
    } else {
        const auto status = intField(rest);
        if (!status)
            return fail(LineFault::Field, column);
        entry.Status = *status;
        entry.Multiplier = ProfileDefaultMultiplier;
    }

    std::array<quint16, ProfilePowerCount> powers{};
    // With the usual multiplier 10 the divisor is exactly 1. A power of two
    // divides exactly as its reciprocal multiplies, and a division is slow.
    const double divisor = entry.Multiplier * 0.1;
    const bool unitDivisor = divisor == 1.0;
    int exponent = 0;
    const bool powerOfTwo = std::frexp(divisor, &exponent) == 0.5;
    const double reciprocal = powerOfTwo ? 1.0 / divisor : 0.0;
    for (int i = 0; i < ProfilePowerCount; ++i) {
        const auto text = trimmed(fields[i]);
        if (unitDivisor) {
            const auto fixed = parseFixed(text);
            if (const auto thousandths = fixed ? scaledExactly(*fixed, 3) : std::nullopt) {
                powers[i] = quint16(quint64(*thousandths) & 0xFFFF);
                continue;
            }
        }
        const auto value = parseFloat(text);
        const auto raw =
            value ? roundToWord(powerOfTwo ? *value * 1000 * reciprocal : *value * 1000 / divisor) : std::nullopt;
        if (!raw)
            return fail(LineFault::Field, 1 + i);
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

// Writers below store whole words where a field is shorter, so the buffer
// needs this much room past the longest line; the bytes past a field are
// overwritten by the next one or lie past the line's end. Fixed-size copies
// compile to single stores; the byte loops they replace became library calls.
constexpr int WordSlack = 16;
constexpr char Spaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Decimal digits of a value, at least one.
int digitCount(quint32 value)
{
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// `value` right-aligned in at least `width` (at most 8) characters.
char *putInt(char *p, int value, int width)
{
    char buf[WordSlack] = {};
    const auto length = int(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
    if (length < width) {
        std::memcpy(p, Spaces, sizeof Spaces);
        p += width - length;
    }
    std::memcpy(p, buf, sizeof buf);
    return p + length;
}

// A non-negative `scaled` / 10^Decimals in fixed notation, right-aligned in
// at least `width` (at most 8) characters, as "%*.*f" prints it.
template <int Decimals> char *putFixed(char *p, quint32 scaled, int width)
{
    const int length = digitCount(scaled / quint32(Pow10[Decimals])) + 1 + Decimals;
    if (length < width) {
        std::memcpy(p, Spaces, sizeof Spaces);
        p += width - length;
    }
    char *q = p + length;
    for (int i = 0; i < Decimals; ++i) {
        *--q = char('0' + scaled % 10);
        scaled /= 10;
    }
    *--q = '.';
    do {
        *--q = char('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    return p + length;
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

// One entry line without line end, written at `p` (room for MaxEntryLine
// characters, past the longest line's WordSlack); returns the end.
char *putLine(char *p, const TProfile &entry)
{
    constexpr char Sep = ';';
    p = putStamp(p, entry.DateTime);
    *p++ = Sep;
    for (quint16 raw : ProfilePowers(entry)) {
        p = PutProfilePower(p, ProfilePowerTenThousandths(raw, entry.Multiplier), 6, '.');
        *p++ = Sep;
    }
    p = putInt(p, entry.AttachedOutputs, 1);
    *p++ = Sep;
    // raw * 0.1 is never near a rounding boundary of one decimal.
    for (quint16 raw : entry.HarmonicDistortion) {
        p = putFixed<1>(p, raw, 6);
        *p++ = Sep;
    }
    p = putInt(p, entry.Temperature, 5);
    *p++ = Sep;
    p = putInt(p, entry.Errors, 1);
    *p++ = Sep;
    p = putInt(p, entry.Status, 1);
    *p++ = Sep;
    return putFixed<1>(p, entry.Multiplier, 6);
}

void appendLine(QByteArray &out, const TProfile &entry)
{
    char buf[MaxEntryLine];
    out.append(buf, putLine(buf, entry) - buf);
}

// --- reading helpers --------------------------------------------------------

// Lines of a file without their CR LF (or LF) ends; fails on a line longer
// than MaxLineBytes or on a read error. The file is read in large blocks and
// lines are cut out of them: a read call per line cost more than parsing.
class LineReader
{
public:
    explicit LineReader(QFile &file) : file(file), buffer(BlockBytes) {}

    enum Stop { AtEnd, TooLong, ReadError };

    // False at the end of the file or when the line cannot be read (stopped()
    // says which). The view lives until the next call.
    bool next(std::string_view &line)
    {
        // A line with its '\n' takes at most this many bytes.
        constexpr size_t Limit = MaxLineBytes + 1;
        for (;;) {
            const size_t available = end - begin;
            const char *first = buffer.data() + begin;
            if (const auto *lf = static_cast<const char *>(std::memchr(first, '\n', std::min(available, Limit)))) {
                begin += size_t(lf - first) + 1;
                line = withoutCr(std::string_view(first, size_t(lf - first)));
                return true;
            }
            if (available >= Limit) {
                stop = TooLong;
                return false;
            }
            if (atEnd) {
                if (available == 0)
                    return false;
                begin = end;
                line = withoutCr(std::string_view(first, available));
                return true;
            }
            if (!fill()) {
                stop = ReadError;
                return false;
            }
        }
    }
    bool next(QByteArray &line)
    {
        std::string_view view;
        if (!next(view))
            return false;
        line = QByteArray(view.data(), qsizetype(view.size()));
        return true;
    }
    Stop stopped() const { return stop; }
    QString errorString() const { return file.errorString(); }

private:
    static constexpr size_t BlockBytes = 1024 * 1024;
    static_assert(BlockBytes > 2 * (MaxLineBytes + 1));

    static std::string_view withoutCr(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }

    // Keeps the unread bytes and appends the next block; false on a read error.
    bool fill()
    {
        if (begin > 0) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        const qint64 n = file.read(buffer.data() + end, qint64(buffer.size() - end));
        if (n < 0)
            return false;
        if (n == 0)
            atEnd = true;
        end += size_t(n);
        return true;
    }

    QFile &file;
    std::vector<char> buffer;
    size_t begin = 0;
    size_t end = 0;
    bool atEnd = false;
    Stop stop = AtEnd;
};

bool isAscii(std::string_view bytes)
{
    const char *p = bytes.data();
    const char *last = p + bytes.size();
    for (; last - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; p != last; ++p) {
        if (quint8(*p) >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(const QByteArray &bytes)
{
    return isAscii(std::string_view(bytes.constData(), size_t(bytes.size())));
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString ProfileFileHeader(const QString &serial)
{
    QStringList titles;
    for (const TProfileColumn &col : ProfileColumns())
        titles.append(col.title);
    // The file names two columns differently from the table.
    titles[ProfileColTemperature] = TemperatureTitle;
    titles[ProfileColMultiplier] = MultiplierTitle;
    // The device the entries came from, behind the last column, where a
    // reader that knows only the columns passes over it.
    if (!serial.isEmpty())
        titles.append(ProfileTexts::SerialTitlePrefix + serial);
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

QString DefaultProfileFileName(const QString &serial, const QDate &date, const QString &mark)
{
    const QString who = serial.isEmpty() ? QStringLiteral("profil") : serial;
    return who + u'_' + date.toString(QStringLiteral("yyyy-MM-dd")) + mark + u'.' + ProfileTexts::FileExtension;
}

// Names beside a file keep its folder as it was typed.
QString PartialProfileFileName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString folder = fileName.chopped(info.fileName().size());
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return folder + base + ProfileTexts::PartialMark + u'.' + ProfileTexts::FileExtension;
}

QString CompletedProfileFileName(const QString &partialFileName)
{
    const QFileInfo info(partialFileName);
    const QString base = info.completeBaseName();
    if (!base.endsWith(ProfileTexts::PartialMark) || base.size() == ProfileTexts::PartialMark.size())
        return partialFileName;
    const QString folder = partialFileName.chopped(info.fileName().size());
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return folder + base.chopped(ProfileTexts::PartialMark.size()) + suffix;
}

bool SaveProfileFile(const QString &fileName, const TProfileFileData &data, QString *errorString)
{
    QByteArray head;
    appendDateTime(head, data.lastProfileDT);
    head += LineEnd;
    head += ToWindows1250(ProfileFileHeader(data.serial));
    head += LineEnd;

    TAtomicFile file(fileName);
    // The lines go out in blocks of 1 MiB: one buffer for the whole file
    // cost more in fresh pages than the formatting itself.
    constexpr qsizetype BlockBytes = 1024 * 1024;
    std::vector<char> block(BlockBytes);
    char *const first = block.data();
    char *p = first;
    const auto flush = [&] {
        const bool written = file.write(first, p - first);
        p = first;
        return written;
    };
    const QList<TProfile> &profile = data.entries;
    bool ok = file.open() && file.write(head);
    for (qsizetype i = 0; ok && i < profile.size(); ++i) {
        if (first + BlockBytes - p < MaxEntryLine + 2 && !flush()) {
            ok = false;
            break;
        }
        p = putLine(p, profile[i]);
        *p++ = '\r';
        *p++ = '\n';
    }
    ok = ok && (p == first || flush()) && file.commit();
    if (!ok && errorString)
        *errorString = file.reason();
    return ok;
}

bool SaveProfile(const QString &fileName, const QList<TProfile> &profile, const QDateTime &lastProfileDT,
                 QString *errorString)
{
    return SaveProfileFile(fileName, {profile, lastProfileDT, true, {}}, errorString);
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

QString ProfileLineProblem(QStringView line, bool isMultiplierInProfile)
{
    LineFault fault;
    if (parseLine(utf16(line), isMultiplierInProfile, &fault))
        return {};
    const QList<QStringView> fields = line.split(FieldSeparator);
    const auto expected = isMultiplierInProfile ? ProfileColumnCount : ProfileColumnCount - 1;
    switch (fault.kind) {
    case LineFault::FieldCount:
        return ProfileTexts::LineFieldCount.arg(fields.size()).arg(expected);
    case LineFault::MultiplierZero:
        return ProfileTexts::LineMultiplierZero;
    default:
        break;
    }
    QString title = ProfileFileHeader().split(FieldSeparator).value(fault.field);
    if (!isMultiplierInProfile && fault.field == ProfileColStatus)
        title = ProfileColumns()[ProfileColStatus].title;
    const QStringView shown = fields.value(fault.field).trimmed();
    constexpr qsizetype MaxShown = 40;
    const QString value = shown.size() > MaxShown ? shown.first(MaxShown).toString() + QChar(0x2026) : shown.toString();
    return ProfileTexts::LineBadField.arg(title, value);
}

QString ProfileLoadMessage(const TProfileLoadProblem &problem)
{
    if (problem.reason.isEmpty())
        return ProfileTexts::LoadFailed;
    const QString where = problem.line > 0 ? ProfileTexts::LoadProblemAtLine.arg(problem.line).arg(problem.reason)
                                           : ProfileTexts::LoadProblem.arg(problem.reason);
    return ProfileTexts::LoadFailed + QStringLiteral("\r\n") + where;
}

std::optional<TProfileFileData> ReadProfileFile(const QString &fileName, TProfileLoadProblem *problem)
{
    const auto refuse = [problem](int line, const QString &reason) -> std::optional<TProfileFileData> {
        if (problem)
            *problem = {line, reason};
        return std::nullopt;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(0, file.errorString());

    TProfileFileData data;
    data.withMultiplier = false;
    LineReader reader(file);
    int number = 0;
    // Why the reader stopped before the end, for the line it could not give.
    const auto unreadable = [&](int line) {
        return refuse(line, reader.stopped() == LineReader::TooLong ? ProfileTexts::LineTooLong.arg(MaxLineBytes)
                                                                    : ProfileTexts::ReadError.arg(reader.errorString()));
    };

    QByteArray bytes;
    if (!reader.next(bytes)) {
        if (reader.stopped() != LineReader::AtEnd)
            return unreadable(1);
        return refuse(1, ProfileTexts::FileEmpty);
    }
    number = 1;
    bool utf8 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        utf8 = true;
        bytes.remove(0, 3);
    }
    const QString firstLine = FromWindows1250(bytes);
    const auto last = StrToProfileDateTime(firstLine);
    if (!last)
        return refuse(1, ProfileTexts::FirstLineNotADate.arg(firstLine.left(40)));
    data.lastProfileDT = *last;

    // A file that ends after its first line holds no entries.
    if (!reader.next(bytes))
        return reader.stopped() == LineReader::AtEnd ? std::optional(data) : unreadable(2);
    number = 2;
    // Files are Windows-1250; a header that is valid UTF-8 with letters
    // beyond ASCII can only be UTF-8, as a text editor may have saved it.
    utf8 = utf8 || (!isAscii(bytes) && isValidUtf8(bytes));
    auto decode = [utf8](const QByteArray &b) { return utf8 ? QString::fromUtf8(b) : FromWindows1250(b); };
    const QString header = decode(bytes);
    const QStringList titles = header.split(FieldSeparator);
    if (titles.first().trimmed() != ProfileColumns()[ProfileColDateTime].title)
        return refuse(2, ProfileTexts::NoHeader.arg(ProfileColumns()[ProfileColDateTime].title));
    data.withMultiplier = header.contains(MultiplierTitle);
    if (const QString lastTitle = titles.last().trimmed(); lastTitle.startsWith(ProfileTexts::SerialTitlePrefix))
        data.serial = lastTitle.mid(ProfileTexts::SerialTitlePrefix.size()).trimmed();

    // Entry lines are some 300 bytes; growing a list of tens of thousands
    // copies it each time.
    data.entries.reserve(qsizetype(std::min<qint64>(file.size() / 256 + 1, 1 << 20)));

    std::string_view line;
    while (reader.next(line)) {
        ++number;
        // Entry lines are ASCII, the same in either code page.
        const bool ascii = isAscii(line);
        std::optional<TProfile> entry = ascii ? parseLine(line, data.withMultiplier) : std::nullopt;
        if (!entry) {
            const QString text = ascii ? QString::fromLatin1(line.data(), qsizetype(line.size()))
                                       : decode(QByteArray(line.data(), qsizetype(line.size())));
            // Empty lines, and lines of blanks only, stand between entries.
            if (QStringView(text).trimmed().isEmpty())
                continue;
            if (!ascii)
                entry = LineToProfile(text, data.withMultiplier);
            if (!entry)
                return refuse(number, ProfileLineProblem(text, data.withMultiplier));
        }
        data.entries.append(*entry);
    }
    if (reader.stopped() != LineReader::AtEnd)
        return unreadable(number + 1);
    return data;
}

bool LoadProfile(const QString &fileName, QList<TProfile> &profile, QDateTime &lastProfileDT,
                 bool &isMultiplierInProfile, QString *message)
{
    if (fileName.isEmpty())
        return true;
    TProfileLoadProblem problem;
    auto data = ReadProfileFile(fileName, &problem);
    if (!data) {
        if (message)
            *message = ProfileLoadMessage(problem);
        return false;
    }
    profile = std::move(data->entries);
    lastProfileDT = data->lastProfileDT;
    isMultiplierInProfile = data->withMultiplier;
    return true;
}
