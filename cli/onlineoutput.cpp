/*
 * Formats one cycle of online readings as aligned text, CSV or JSON, always taking cell texts from
 * OnlineCellText so that values read as in the window. The static table behind keys, indexed by
 * TOnlineTable, gives each table its English key, row keys, value column keys and whether the
 * window's first column names the row; windowColumn maps a value column to the window's column.
 * holdsValue drops the cells the window dashes whatever the readings, judged on a default reading,
 * and the CSV header and lines walk the same loops with the same filter, so their fields line up.
 * The text report uses the window's own table definitions instead of these keys.
 */
#include "cli/onlineoutput.h"

#include <QRegularExpression>

namespace
{

struct TTableKeys {
    // The table's JSON key and the first part of each CSV column name.
    const char *table;
    // A single empty key marks a one-row table: CSV leaves the row part out and JSON puts the
    // columns straight under the table.
    QStringList rows;
    QStringList columns;
    bool rowNameColumn; // the window's first column names the row
};

// numbered(3) gives "1", "2", "3"; a count of zero or less gives an empty list.
QStringList numbered(int count)
{
    QStringList keys;
    for (int i = 1; i <= count; ++i)
        keys << QString::number(i);
    return keys;
}

const TTableKeys &keys(TOnlineTable table)
{
    static const QStringList phases3F = {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"),
                                         QStringLiteral("total")};
    // Indexed by TOnlineTable, so the entries must follow that enum's order, one per table.
    static const TTableKeys all[OnlineTableCount] = {
        {"power",
         phases3F,
         {QStringLiteral("P_kW"), QStringLiteral("Q_kvar"), QStringLiteral("S_kVA"), QStringLiteral("P15_kW"),
          QStringLiteral("Qz_kvar"), QStringLiteral("Qz_pct")},
         true},
        {"factors", phases3F, {QStringLiteral("tg"), QStringLiteral("cos")}, true},
        {"voltages",
         {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("L12"),
          QStringLiteral("L23"), QStringLiteral("L31"), QStringLiteral("total")},
         {QStringLiteral("U_V"), QStringLiteral("asymmetry_pct")},
         true},
        {"currents",
         {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("N")},
         {QStringLiteral("I_A")},
         true},
        {"thd",
         {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")},
         {QStringLiteral("THDu_pct"), QStringLiteral("THDi_pct"), QStringLiteral("angle_U_deg"),
          QStringLiteral("angle_I_deg")},
         true},
        {"harmonics",
         numbered(HarmonicCount),
         {QStringLiteral("UL1_V"), QStringLiteral("UL2_V"), QStringLiteral("UL3_V"), QStringLiteral("IL1_A"),
          QStringLiteral("IL2_A"), QStringLiteral("IL3_A")},
         true},
        {"counters",
         {QString()},
         {QStringLiteral("EP_plus_kWh"), QStringLiteral("EP_minus_kWh"), QStringLiteral("EQ1_kvarh"),
          QStringLiteral("EQ2_kvarh"), QStringLiteral("EQ3_kvarh"), QStringLiteral("EQ4_kvarh")},
         false},
        {"operation",
         numbered(OutputCount),
         {QStringLiteral("on_count"), QStringLiteral("work_time_h"), QStringLiteral("degradation_pct"),
          QStringLiteral("on_off_time_s"), QStringLiteral("discharge_time_s")},
         true},
        {"other", {QString()}, {QStringLiteral("frequency_Hz"), QStringLiteral("temperature_C")}, false},
    };
    return all[table];
}

int windowColumn(TOnlineTable table, int valueColumn)
{
    // For example the power table's value column 0 (P_kW) is the window's column 1, after the row
    // name.
    return keys(table).rowNameColumn ? valueColumn + 1 : valueColumn;
}

// The window fills some cells with a dash whatever the readings (P15 of a
// single phase, the voltage of the asymmetry row and the other way round):
// they carry no value.
bool holdsValue(TOnlineTable table, int row, int valueColumn)
{
    // A default reading; a cell that comes out as "-" even for it is taken as always dashed.
    static const TOnline blank{};
    return OnlineCellText(blank, table, row, windowColumn(table, valueColumn)) != QLatin1String("-");
}

QString cell(const TOnline &online, TOnlineTable table, int row, int valueColumn)
{
    // Trimmed so that CSV and JSON hold the bare text without the window's padding.
    return OnlineCellText(online, table, row, windowColumn(table, valueColumn)).trimmed();
}

QString csvField(const QString &text)
{
    // Quoted only when the text holds a comma, a quote or a newline; inner quotes are doubled, so
    // a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// A number as the window formats it is also a JSON number, digits kept.
QString jsonValue(const QString &text)
{
    // Matches "12", "-0.5" and "0.25", but not "007", "1.", "1e3" or "1,5", which stay strings.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    return number.match(text).hasMatch() ? text : jsonString(text);
}

QString textTime(const QDateTime &time)
{
    // Local time with a space separator, used by the text caption and the CSV; the JSON line uses
    // its own format.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const QString CycleCaption = QStringLiteral("Cykl %1, %2");

} // namespace

QString OnlineTableKey(TOnlineTable table)
{
    return QString::fromLatin1(keys(table).table);
}

QStringList OnlineRowKeys(TOnlineTable table)
{
    return keys(table).rows;
}

QStringList OnlineColumnKeys(TOnlineTable table)
{
    return keys(table).columns;
}

QString OnlineTextReport(const TOnline &online, int cycle, const QDateTime &time)
{
    // The caption shows the cycle number and its time; each table then follows after one blank
    // line.
    QString out = CycleCaption.arg(cycle).arg(textTime(time)) + QLatin1Char('\n');
    for (int t = 0; t < OnlineTableCount; ++t) {
        const auto table = TOnlineTable(t);
        const TOnlineTableDef &def = OnlineTableDef(table);
        QList<QStringList> grid;
        QStringList header;
        for (const TOnlineColumn &c : def.columns)
            header << c.header;
        grid << header;
        // Every window column is taken here, the row-name column included, unlike the key-based
        // CSV and JSON output.
        for (int r = 0; r < def.rows; ++r) {
            QStringList line;
            for (int c = 0; c < def.columns.size(); ++c)
                line << OnlineCellText(online, table, r, c).trimmed();
            grid << line;
        }
        // One width per window column; every line has def.columns.size() cells, so the indices
        // stay in range.
        QList<qsizetype> widths(def.columns.size(), 0);
        for (const QStringList &line : grid)
            for (qsizetype c = 0; c < line.size(); ++c)
                widths[c] = qMax(widths[c], line[c].size());
        out += QLatin1Char('\n') + def.page + QLatin1Char('\n');
        // Tables without a row-name column have every cell right-aligned.
        const bool nameColumn = keys(table).rowNameColumn;
        for (const QStringList &line : grid) {
            QString text;
            for (qsizetype c = 0; c < line.size(); ++c) {
                if (c > 0)
                    text += QLatin1String("  ");
                // Names to the left, numbers to the right.
                text += (c == 0 && nameColumn) ? line[c].leftJustified(widths[c]) : line[c].rightJustified(widths[c]);
            }
            // Removes the padding a left-justified or empty last cell leaves at the end of the
            // line.
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            out += text + QLatin1Char('\n');
        }
    }
    return out;
}

QString OnlineCsvHeader()
{
    QStringList fields = {QStringLiteral("cycle"), QStringLiteral("time")};
    for (int t = 0; t < OnlineTableCount; ++t) {
        const auto table = TOnlineTable(t);
        const TTableKeys &k = keys(table);
        for (int r = 0; r < k.rows.size(); ++r) {
            for (int c = 0; c < k.columns.size(); ++c) {
                if (!holdsValue(table, r, c))
                    continue;
                // Gives names such as "power.L1.P_kW", or "counters.EP_plus_kWh" for a one-row
                // table.
                QStringList name = {QString::fromLatin1(k.table)};
                if (!k.rows[r].isEmpty())
                    name << k.rows[r];
                name << k.columns[c];
                fields << name.join(QLatin1Char('.'));
            }
        }
    }
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString OnlineCsvLine(const TOnline &online, int cycle, const QDateTime &time)
{
    // The fields follow the same table, row and column loops and the same holdsValue filter as
    // OnlineCsvHeader, so each value falls under its header.
    QStringList fields = {QString::number(cycle), textTime(time)};
    for (int t = 0; t < OnlineTableCount; ++t) {
        const auto table = TOnlineTable(t);
        const TTableKeys &k = keys(table);
        for (int r = 0; r < k.rows.size(); ++r)
            for (int c = 0; c < k.columns.size(); ++c)
                if (holdsValue(table, r, c))
                    fields << csvField(cell(online, table, r, c));
    }
    return fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString OnlineJsonLine(const TOnline &online, int cycle, const QDateTime &time)
{
    // The time is written without a time zone, with a T between date and time.
    QString out = QStringLiteral("{\"cycle\":%1,\"time\":%2")
                      .arg(cycle)
                      .arg(jsonString(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))));
    for (int t = 0; t < OnlineTableCount; ++t) {
        const auto table = TOnlineTable(t);
        const TTableKeys &k = keys(table);
        out += QLatin1Char(',') + jsonString(QString::fromLatin1(k.table)) + QLatin1Char(':');
        // With an empty first row key the single row's object is written directly as the table's
        // value, for example "counters":{...}.
        const bool byRow = !k.rows.first().isEmpty();
        if (byRow)
            out += QLatin1Char('{');
        for (int r = 0; r < k.rows.size(); ++r) {
            if (r > 0)
                out += QLatin1Char(',');
            if (byRow)
                out += jsonString(k.rows[r]) + QLatin1Char(':');
            out += QLatin1Char('{');
            bool first = true;
            for (int c = 0; c < k.columns.size(); ++c) {
                // Dashed cells are skipped; the first flag keeps commas between the fields
                // actually written.
                if (!holdsValue(table, r, c))
                    continue;
                if (!first)
                    out += QLatin1Char(',');
                first = false;
                // For example "P_kW":30.123, or a quoted string when the cell holds a sensor
                // message.
                out += jsonString(k.columns[c]) + QLatin1Char(':') + jsonValue(cell(online, table, r, c));
            }
            out += QLatin1Char('}');
        }
        if (byRow)
            out += QLatin1Char('}');
    }
    return out + QStringLiteral("}\n");
}
