#include "profile/profileexport.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <xlsxwriter.h>

#include "device/atomicsave.h"
#include "profile/profileformat.h"
#include "profile/profiletable.h"
#include "profile/profiletexts.h"

namespace
{

constexpr char CsvSeparator = ';';
constexpr char LineEnd[] = "\r\n";
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// 1970-01-01 in spreadsheet days; before 1900-03-01 they count a day that
// never was, so such times stay text.
constexpr double EpochSerial = 25569;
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

// The last number appended gets the chosen decimal separator.
void useDecimal(QByteArray &out, qsizetype from, char decimal)
{
    if (decimal == '.')
        return;
    const qsizetype dot = out.indexOf('.', from);
    if (dot >= 0)
        out[dot] = decimal;
}

void appendCsvRow(QByteArray &out, const TProfile &entry, char decimal)
{
    const QDateTime shown = ToSummerTime(ProfileDTToDateTime(entry.DateTime));
    if (shown.isValid())
        AppendDateTime(out, shown);
    else
        out += ProfileTexts::InvalidDate.toUtf8();
    const auto powers = ProfilePowers(entry);
    for (int i = 0; i < ProfilePowerCount; ++i) {
        out += CsvSeparator;
        const qsizetype from = out.size();
        AppendFixed(out, ProfilePowerValue(powers[i], entry.Multiplier), 1, 3);
        useDecimal(out, from, decimal);
    }
    out += CsvSeparator;
    out += OutputsToStr(entry.AttachedOutputs).toLatin1();
    for (quint16 harmonic : entry.HarmonicDistortion) {
        out += CsvSeparator;
        const qsizetype from = out.size();
        AppendFixed(out, harmonic * 0.1, 1, 1);
        useDecimal(out, from, decimal);
    }
    out += CsvSeparator;
    if (isSensorMessage(entry.Temperature))
        out += ProfileCellText(entry, ProfileColTemperature).toUtf8();
    else
        AppendInt(out, entry.Temperature);
    out += CsvSeparator;
    out += ErrorsToStr(entry.Errors).toLatin1();
    out += CsvSeparator;
    out += StatusToStr(entry.Status).toLatin1();
    out += CsvSeparator;
    const qsizetype from = out.size();
    AppendFixed(out, entry.Multiplier * 0.1, 1, 1);
    useDecimal(out, from, decimal);
    out += LineEnd;
}

// --- workbook ----------------------------------------------------------------

// Widths in characters of the default font: the title or the widest text the
// column can show, whichever is longer.
double columnWidth(int column)
{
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

} // namespace

QChar DefaultCsvDecimal(const QLocale &locale)
{
    return locale.decimalPoint() == QLatin1String(",") ? QLatin1Char(',') : QLatin1Char('.');
}

QByteArray ProfileToCsv(const QList<TProfile> &profile, QChar decimal)
{
    const char sep = decimal == QLatin1Char(',') ? ',' : '.';
    QByteArray out;
    out.reserve((profile.size() + 2) * 200);
    out += Utf8Bom;
    QStringList titles;
    for (const TProfileColumn &column : ProfileColumns())
        titles << column.title;
    out += titles.join(QLatin1Char(CsvSeparator)).toUtf8();
    out += LineEnd;
    for (const TProfile &entry : profile)
        appendCsvRow(out, entry, sep);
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
        return double(product) / 10000.0;
    }
    if (isHarmonic(column))
        return entry.HarmonicDistortion[column - ProfileColFirstHarmonic] / 10.0;
    if (column == ProfileColTemperature)
        return isSensorMessage(entry.Temperature) ? NaN : double(entry.Temperature);
    if (column == ProfileColMultiplier)
        return entry.Multiplier / 10.0;
    return NaN;
}

double ProfileCellSerialDate(const TProfile &entry)
{
    const QDateTime shown = ToSummerTime(ProfileDTToDateTime(entry.DateTime));
    if (!shown.isValid())
        return NaN;
    const qint64 minutes = shown.toMSecsSinceEpoch() / 60000;
    const double serial = EpochSerial + double(minutes) / 1440.0;
    return serial >= FirstSafeSerial ? serial : NaN;
}

bool ExportProfileXlsx(const QString &fileName, const QList<TProfile> &profile, QString *reason)
{
    // The library writes to a name of its own; the file is then saved like
    // every other, whole or not at all.
    QTemporaryDir work;
    if (!work.isValid()) {
        if (reason)
            *reason = SaveText::WriteError.arg(work.errorString());
        return false;
    }
    const QByteArray workName = QFile::encodeName(work.filePath(QStringLiteral("profil.xlsx")));

    lxw_workbook_options options{};
    // Rows go to disk as they are written: memory stays flat for any size.
    options.constant_memory = LXW_TRUE;
    TWorkbook wb;
    wb.book = workbook_new_opt(workName.constData(), &options);
    if (!wb.book) {
        if (reason)
            *reason = SaveText::WriteError.arg(QString());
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
    format_set_num_format(thousandths, "0.000");
    lxw_format *tenths = workbook_add_format(book);
    format_set_num_format(tenths, "0.0");
    lxw_format *whole = workbook_add_format(book);
    format_set_num_format(whole, "0");
    lxw_format *text = workbook_add_format(book);
    format_set_font_name(text, "Consolas");
    lxw_format *message = workbook_add_format(book);
    format_set_align(message, LXW_ALIGN_RIGHT);

    const QList<TProfileColumn> &columns = ProfileColumns();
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
    worksheet_freeze_panes(sheet, 1, 1);
    worksheet_set_row(sheet, 0, 30, nullptr);

    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(), header);
    lxw_row_t row = 1;
    for (const TProfile &entry : profile) {
        const double serial = ProfileCellSerialDate(entry);
        if (std::isnan(serial))
            worksheet_write_string(sheet, row, 0, ProfileCellText(entry, ProfileColDateTime).toUtf8().constData(),
                                   nullptr);
        else
            worksheet_write_number(sheet, row, 0, serial, date);
        for (int c = 1; c < columns.size(); ++c) {
            const double value = ProfileCellNumber(entry, c);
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

    const lxw_error closed = workbook_close(book);
    wb.book = nullptr; // closing frees it, also on failure
    if (closed != LXW_NO_ERROR) {
        if (reason)
            *reason = SaveText::WriteError.arg(QString::fromUtf8(lxw_strerror(closed)));
        return false;
    }
    QFile written(work.filePath(QStringLiteral("profil.xlsx")));
    if (!written.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = SaveText::WriteError.arg(written.errorString());
        return false;
    }
    return SaveFileAtomically(fileName, written.readAll(), reason);
}
