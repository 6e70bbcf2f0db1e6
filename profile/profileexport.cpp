/*
 * Writes a profile list as CSV text or as an xlsx workbook; either result is saved whole through
 * SaveFileAtomically. Both paths shift times by the summer-time rule through TSummerTime, which
 * works out the change dates once per year. Wherever a value is no number or date, both fall back
 * to the table's cell text. CSV rows are built in a stack buffer by small digit writers. The
 * workbook goes through libxlsxwriter into a work file, whose bytes are read back and saved; a
 * stop callback is polled every 1024 rows and once after closing.
 */
#include "profile/profileexport.h"

#include <QFile>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

#include <xlsxwriter.h>

#include "device/atomicsave.h"
#include "device/workfile.h"
#include "profile/profileformat.h"
#include "profile/profilepower.h"
#include "profile/profiletable.h"
#include "profile/profiletexts.h"

namespace
{

constexpr char CsvSeparator = ';';
constexpr char LineEnd[] = "\r\n";
// The mark tells spreadsheet programs that the file is UTF-8, so non-ASCII letters in the titles
// read correctly.
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Before 1900-03-01 spreadsheets count a day that never was: such times
// stay text.
constexpr double FirstSafeSerial = 61;

bool isPower(int column)
{
    return column >= ProfileColFirstPower && column < ProfileColFirstPower + ProfilePowerCount;
}

bool isHarmonic(int column)
{
    return column >= ProfileColFirstHarmonic && column < ProfileColFirstHarmonic + ProfileHarmonicCount;
}

bool isSensorMessage(qint16 temperature)
{
    return temperature == ProfileTempSensorCrc || temperature == ProfileTempNoSensor;
}

// --- the shown time ----------------------------------------------------------
//
// The table's ToSummerTime of every entry, without a QDateTime per entry:
// the change dates are worked out once a year.

struct TShown {
    int year, month, day, hour, minute;
};

class TSummerTime
{
public:
    // Empty for a stamp that is no date (the slow path shows those).
    std::optional<TShown> shown(quint32 stamp)
    {
        // Stamps that form no date, the erased 0xFFFFFFFF included, get no shown time. The callers
        // then write the table's text instead.
        if (!IsProfileDTValid(stamp))
            return std::nullopt;
        const TProfileDTParts p = DecodeProfileDT(stamp);
        TShown t{p.Year, p.Month, p.Day, p.Hour, p.Minute};
        // The change keys are recomputed only when the year differs from the last one, so a sorted
        // profile pays this about once per year.
        if (t.year != year)
            setYear(t.year);
        // key orders month, day, hour and minute the same way as the times they stand for, so one
        // integer range test replaces a date comparison. A day is always below 32, so days never
        // spill into the next month.
        const int k = key(t.month, t.day, t.hour, t.minute);
        if (k >= start && k < end) {
            // This matches addSecs(3600): 23:xx rolls over to 00:xx of the next day, so 2024-06-30
            // 23:15 shows as 2024-07-01 00:15.
            if (t.hour < 23) {
                ++t.hour;
            } else {
                const QDate next = QDate(t.year, t.month, t.day).addDays(1);
                t = {next.year(), next.month(), next.day(), 0, t.minute};
            }
        }
        return t;
    }

private:
    static int key(int month, int day, int hour, int minute) { return ((month * 32 + day) * 24 + hour) * 60 + minute; }
    static int lastSunday(int y, int month)
    {
        const QDate last(y, month, QDate(y, month, 1).daysInMonth());
        // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so % 7 gives the days past Sunday. A
        // Sunday 31st subtracts 0; a Monday 31st gives 30.
        return last.day() - last.dayOfWeek() % 7;
    }
    void setYear(int y)
    {
        year = y;
        start = key(3, lastSunday(y, 3), 2, 0);
        end = key(10, lastSunday(y, 10), 2, 0);
    }

    int year = -1;
    int start = 0, end = 0;
};

// Days since 1899-12-30 (spreadsheet dates) of the Julian day 0.
constexpr qint64 SerialJulianDay = 2415019;

// --- CSV rows ------------------------------------------------------------------

char *putDigits(char *p, unsigned value, int digits)
{
    // Fills exactly `digits` places from the right, padded with zeros. Higher digits of a larger
    // value are dropped, so 2024 with 2 digits writes "24".
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    return p + digits;
}

char *putUnsigned(char *p, quint64 value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    // A 64-bit value has at most 20 digits, so it always fits the 24-byte buffer.
    return std::copy(buf, res.ptr, p);
}

// `scaled` / 10^decimals with the chosen separator.
char *putFixed(char *p, quint64 scaled, int decimals, char decimal)
{
    // For example 123 with one decimal and ',' gives "12,3", and 5 gives "0,5".
    quint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    p = putUnsigned(p, scaled / unit);
    *p++ = decimal;
    return putDigits(p, unsigned(scaled % unit), decimals);
}

char *putFlags(char *p, quint16 mask, int bits, const char *letters)
{
    for (int i = 0; i < bits; ++i)
        *p++ = (mask & (1u << i)) ? (letters ? letters[i] : 'x') : '-';
    return p;
}

void appendCsvRow(QByteArray &out, const TProfile &entry, char decimal, TSummerTime &summer)
{
    // The letter tables are converted once per process; putFlags reads letters[i] for each of the
    // 6 error bits and 14 status bits.
    static const QByteArray errorLetters = ProfileTexts::ErrorLetters.toLatin1();
    static const QByteArray statusLetters = ProfileTexts::StatusLetters.toLatin1();
    char buf[512];
    char *p = buf;
    if (const auto t = summer.shown(entry.DateTime)) {
        p = putDigits(p, unsigned(t->year), 4);
        *p++ = '-';
        p = putDigits(p, unsigned(t->month), 2);
        *p++ = '-';
        p = putDigits(p, unsigned(t->day), 2);
        *p++ = ' ';
        p = putDigits(p, unsigned(t->hour), 2);
        *p++ = ':';
        p = putDigits(p, unsigned(t->minute), 2);
    } else {
        // A stamp with no date gets the same text the table shows in its time column.
        const QByteArray text = ProfileCellText(entry, ProfileColDateTime).toUtf8();
        p = std::copy(text.begin(), text.end(), p);
    }
    for (quint16 raw : ProfilePowers(entry)) {
        *p++ = CsvSeparator;
        // The 12 powers go in register order, each scaled by the entry's own Multiplier.
        p = PutProfilePower(p, ProfilePowerTenThousandths(raw, entry.Multiplier), 1, decimal);
    }
    *p++ = CsvSeparator;
    p = putFlags(p, entry.AttachedOutputs, ProfileOutputBits, nullptr);
    // raw * 0.1 is never near a rounding boundary of one decimal.
    for (quint16 harmonic : entry.HarmonicDistortion) {
        *p++ = CsvSeparator;
        p = putFixed(p, harmonic, 1, decimal);
    }
    *p++ = CsvSeparator;
    if (isSensorMessage(entry.Temperature)) {
        const QByteArray text = ProfileCellText(entry, ProfileColTemperature).toUtf8();
        p = std::copy(text.begin(), text.end(), p);
    } else {
        // A 16-bit value needs at most 6 characters ("-32768"), well within the 8 allowed.
        const auto res = std::to_chars(p, p + 8, int(entry.Temperature));
        p = res.ptr;
    }
    *p++ = CsvSeparator;
    p = putFlags(p, entry.Errors, ProfileErrorBits, errorLetters.constData());
    *p++ = CsvSeparator;
    p = putFlags(p, entry.Status, ProfileStatusBits, statusLetters.constData());
    *p++ = CsvSeparator;
    // The Multiplier is in tenths, so 10 is written as "1.0" or "1,0".
    p = putFixed(p, entry.Multiplier, 1, decimal);
    *p++ = '\r';
    *p++ = '\n';
    out.append(buf, p - buf);
}

// --- workbook ----------------------------------------------------------------

// Widths in characters of the default font: the title or the widest text the
// column can show, whichever is longer.
double columnWidth(int column)
{
    // For example, a title of 10 characters with samples of at most 8 gives a width of 13.
    qsizetype chars = ProfileColumns()[column].title.size();
    for (const QString &sample : ProfileColumnSamples(column))
        chars = std::max(chars, sample.trimmed().size());
    return double(chars) + 3;
}

struct TWorkbook {
    lxw_workbook *book = nullptr;
    ~TWorkbook()
    {
        // Only reached when closing failed half-way; the library frees it all.
        if (book)
            lxw_workbook_free(book);
    }
};

double serialDate(const TProfile &entry, TSummerTime &summer)
{
    const auto t = summer.shown(entry.DateTime);
    if (!t)
        return NaN; // the zero date-time: before any date a spreadsheet counts right
    // Julian day minus 2415019 gives the days since 1899-12-30. So 1900-03-01 is serial 61 and
    // 2024-01-01 is 45292.
    const qint64 day = QDate(t->year, t->month, t->day).toJulianDay() - SerialJulianDay;
    // The time of day is a fraction of the day, so 12:00 adds 0.5.
    const double serial = double(day) + (t->hour * 60 + t->minute) / 1440.0;
    return serial >= FirstSafeSerial ? serial : NaN;
}

} // namespace

QChar DefaultCsvDecimal(const QLocale &locale)
{
    // Any decimal point other than a comma falls back to the dot.
    return locale.decimalPoint() == QLatin1String(",") ? QLatin1Char(',') : QLatin1Char('.');
}

QByteArray ProfileToCsv(const QList<TProfile> &profile, QChar decimal)
{
    // Any QChar other than ',' is written as '.'.
    const char sep = decimal == QLatin1Char(',') ? ',' : '.';
    QByteArray out;
    // Reserves roughly 200 bytes per row, plus room for the mark and the title line; the array
    // still grows past this if needed.
    out.reserve((profile.size() + 2) * 200);
    out += Utf8Bom;
    QStringList titles;
    for (const TProfileColumn &column : ProfileColumns())
        titles << column.title;
    out += titles.join(QLatin1Char(CsvSeparator)).toUtf8();
    out += LineEnd;
    TSummerTime summer;
    for (const TProfile &entry : profile)
        appendCsvRow(out, entry, sep, summer);
    return out;
}

bool ExportProfileCsv(const QString &fileName, const QList<TProfile> &profile, QChar decimal, QString *reason)
{
    return SaveFileAtomically(fileName, ProfileToCsv(profile, decimal), reason);
}

double ProfileCellNumber(const TProfile &entry, int column)
{
    if (isPower(column)) {
        // The exact product in ten-thousandths: the table's text is this
        // value to three places.
        const quint64 product = quint64(ProfilePowers(entry)[column - ProfileColFirstPower]) * entry.Multiplier;
        // For example, raw 1234 with Multiplier 10 gives 12340 ten-thousandths, which is 1.234.
        return double(product) / 10000.0;
    }
    if (isHarmonic(column))
        return entry.HarmonicDistortion[column - ProfileColFirstHarmonic] / 10.0;
    if (column == ProfileColTemperature)
        return isSensorMessage(entry.Temperature) ? NaN : double(entry.Temperature);
    if (column == ProfileColMultiplier)
        return entry.Multiplier / 10.0;
    // The date and flag columns are no numbers; NaN sends them to text.
    return NaN;
}

double ProfileCellSerialDate(const TProfile &entry)
{
    // A fresh TSummerTime works out the change dates on every call; the export loops keep one for
    // the whole list.
    TSummerTime summer;
    return serialDate(entry, summer);
}

bool ExportProfileXlsx(const QString &fileName, const QList<TProfile> &profile, QString *reason,
                       const std::function<bool()> &stop)
{
    // A stop counts only when a callback is given and returns true; only then is the interrupted
    // reason set.
    const auto stopped = [&] {
        if (!stop || !stop())
            return false;
        if (reason)
            *reason = SaveText::Interrupted;
        return true;
    };
    // The library writes to a name of its own; the file is then saved like
    // every other, whole or not at all.
    TWorkFile work;
    if (!work.isValid()) {
        if (reason)
            *reason = work.reason();
        return false;
    }
    const QByteArray workName = QFile::encodeName(work.path());

    lxw_workbook_options options{};
    // Rows go to disk as they are written: memory stays flat for any size.
    options.constant_memory = LXW_TRUE;
    TWorkbook wb;
    wb.book = workbook_new_opt(workName.constData(), &options);
    if (!wb.book) {
        if (reason)
            *reason = SaveText::OutOfMemory;
        return false;
    }
    lxw_workbook *book = wb.book;
    lxw_worksheet *sheet = workbook_add_worksheet(book, ProfileTexts::SheetName.toUtf8().constData());

    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    format_set_text_wrap(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_bottom(header, LXW_BORDER_THIN);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd hh:mm");
    format_set_align(date, LXW_ALIGN_LEFT);
    lxw_format *thousandths = workbook_add_format(book);
    format_set_num_format(thousandths, ProfilePowerNumberFormat().constData());
    lxw_format *tenths = workbook_add_format(book);
    format_set_num_format(tenths, "0.0");
    lxw_format *whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format *text = workbook_add_format(book);
    format_set_font_name(text, "Consolas");
    lxw_format *message = workbook_add_format(book);
    format_set_align(message, LXW_ALIGN_RIGHT);

    const QList<TProfileColumn> &columns = ProfileColumns();
    // One format per column, chosen by the column's kind, so the row loop only has to index this
    // list.
    QList<lxw_format *> formats(columns.size(), nullptr);
    for (int c = 0; c < columns.size(); ++c) {
        if (c == ProfileColDateTime)
            formats[c] = date;
        else if (isPower(c))
            formats[c] = thousandths;
        else if (isHarmonic(c) || c == ProfileColMultiplier)
            formats[c] = tenths;
        else if (c == ProfileColTemperature)
            formats[c] = whole;
        else
            formats[c] = text;
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columnWidth(c), nullptr);
    }
    // Keeps the title row and the time column in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 1);
    worksheet_set_row(sheet, 0, 30, nullptr);

    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(), header);
    // Rows count from 1 below the title row, so the first stop check comes before writing row
    // 1024.
    lxw_row_t row = 1;
    TSummerTime summer;
    for (const TProfile &entry : profile) {
        // The workbook is freed unwritten (TWorkbook).
        if (row % 1024 == 0 && stopped())
            return false;
        const double serial = serialDate(entry, summer);
        // A NaN serial (a stamp with no date, or a date before serial 61) is written as the
        // table's text, without a format.
        if (std::isnan(serial))
            worksheet_write_string(sheet, row, 0, ProfileCellText(entry, ProfileColDateTime).toUtf8().constData(),
                                   nullptr);
        else
            worksheet_write_number(sheet, row, 0, serial, date);
        for (int c = 1; c < columns.size(); ++c) {
            const double value = ProfileCellNumber(entry, c);
            // Numbers get their column's format. Of the NaN columns, temperature messages become
            // right-aligned text, and the other text goes in the fixed-width text format.
            if (!std::isnan(value))
                worksheet_write_number(sheet, row, lxw_col_t(c), value, formats[c]);
            else if (c == ProfileColTemperature)
                worksheet_write_string(sheet, row, lxw_col_t(c), ProfileCellText(entry, c).toUtf8().constData(),
                                       message);
            else
                worksheet_write_string(sheet, row, lxw_col_t(c), ProfileCellText(entry, c).toLatin1().constData(),
                                       text);
        }
        ++row;
    }

    // The letters of the flag columns, as the table window's legend has them.
    lxw_worksheet *legend = workbook_add_worksheet(book, ProfileTexts::LegendSheetName.toUtf8().constData());
    worksheet_set_column(legend, 0, 0, 60, nullptr);
    lxw_row_t line = 0;
    const auto writeLine = [&](const QString &s, lxw_format *format) {
        worksheet_write_string(legend, line++, 0, s.toUtf8().constData(), format);
    };
    writeLine(ProfileTexts::PowersInfo, header);
    // Leaves a blank row between legend blocks by only advancing the row counter.
    ++line;
    writeLine(ProfileTexts::ErrorsCaption, header);
    for (const QString &s : ProfileTexts::ErrorLegends)
        writeLine(s, nullptr);
    ++line;
    writeLine(ProfileTexts::StatusCaption, header);
    for (const QString &s : ProfileTexts::StatusLegends)
        writeLine(s, nullptr);

    lxw_doc_properties properties{};
    const QByteArray title = ProfileTexts::WorkbookTitle.toUtf8();
    properties.title = const_cast<char *>(title.constData());
    workbook_set_properties(book, &properties);

    // errno is cleared first, so the value read after a failed close comes from that close.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int closeError = errno;
    wb.book = nullptr; // closing frees it, also on failure
    if (closed != LXW_NO_ERROR) {
        // The library's own texts are English: the system's error tells.
        if (reason)
            *reason = closed == LXW_ERROR_MEMORY_MALLOC_FAILED ? SaveText::OutOfMemory
                                                               : SystemErrorText(closeError, fileName);
        return false;
    }
    // Checked again after the close, so a stop requested during it still leaves the destination
    // file untouched.
    if (stopped())
        return false;
    QByteArray written;
    // The finished workbook is read back from the work file and saved through the same atomic path
    // as the CSV.
    if (!work.read(written)) {
        if (reason)
            *reason = work.reason();
        return false;
    }
    return SaveFileAtomically(fileName, written, reason);
}
