/*
 * Builds the configuration report as rich text and paints it onto paged devices. ConfigReportHtml
 * turns a TConfigReport into HTML: identification, general settings, an outputs grid with a legend
 * of what each numbered parameter means, and, when online readings are present, a page of summary
 * tables. PrintConfigReport lays that HTML out in a QTextDocument at a fixed 96 dpi and paints it
 * page by page, adding a foot band. ConfigReportPdf runs it against a PDF writer into memory, and
 * SaveConfigReportPdf passes those bytes to the atomic file save. The two SetReportIdentification
 * overloads fill the identification strings, either from a device reading or from a file's factory
 * block.
 */
#include "app/configreport.h"

#include <QBuffer>
#include <algorithm>
#include <QFont>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "app/appinfo.h"
#include "device/atomicsave.h"
#include "device/configconv.h"
#include "device/identification.h"
#include "device/onlinetext.h"

namespace
{

// Point size of the body text, set as the document's default font in PrintConfigReport.
constexpr int BodyPoints = 9;
// Point size of table cells, put into the stylesheet's td/th rule.
constexpr int TablePoints = 8;
// Foot text size in points, turned into layout pixels later: 7 × 96 / 72 = 9.33, rounded to 9 px.
constexpr int FootPoints = 7;
// Resolution the document is laid out at; the painter scales from it to the device's logical dpi.
constexpr int LayoutDpi = 96;
// Families that carry every Polish letter, the first one present wins.
const QStringList FontFamilies = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                  QStringLiteral("Noto Sans"), QStringLiteral("Arial")};
// The online tables of the summary; harmonics and counters stay on the window.
const TOnlineTable SummaryTables[] = {otVoltage, otCurrent, otPower, otFactor, otTHD, otOther};

// Escapes markup characters, so that labels and values cannot break the report's HTML.
QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

// Substitutes the placeholder word for an empty string, so an unknown item shows a word rather
// than a blank cell.
QString orUnknown(const QString &s, const QString &unknown)
{
    return s.isEmpty() ? unknown : s;
}

// Returns the first family of FontFamilies installed here; when none is installed it falls back to
// the system's general font, whose letters are not checked.
QString fontFamily()
{
    const QStringList present = QFontDatabase::families();
    for (const QString &family : FontFamilies)
        if (present.contains(family))
            return family;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// One two-cell row; the label cell gets class l, which gives right padding and no wrapping, and
// both texts are escaped.
QString row(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><td class='l'>%1</td><td>%2</td></tr>").arg(esc(label), esc(value));
}

QString section(const QString &title)
{
    return QStringLiteral("<h3>%1</h3>").arg(esc(title));
}

// Zero-pads the device clock to four-digit years and two-digit fields; for example, a month of 3
// prints as 03.
QString clockText(const TDateTimeCfg &dt)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", int(dt.Year), int(dt.Month), int(dt.Day), int(dt.Hour),
                             int(dt.Minute), int(dt.Second));
}

// Builds one online table from its definition: a bold title paragraph, a header row of the column
// headers, then def.rows rows whose cell text comes from OnlineCellText, trimmed. The first column
// is left-aligned and the rest right-aligned.
QString onlineTable(const TOnline &online, TOnlineTable table)
{
    const TOnlineTableDef &def = OnlineTableDef(table);
    QString html =
        QStringLiteral("<p class='t'>%1</p><table class='g' cellspacing='0' cellpadding='2'><tr>").arg(esc(def.page));
    for (const TOnlineColumn &c : def.columns)
        html += QStringLiteral("<th>%1</th>").arg(esc(c.header));
    html += QStringLiteral("</tr>");
    for (int r = 0; r < def.rows; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < def.columns.size(); ++c)
            html += QStringLiteral("<td align='%1'>%2</td>")
                        .arg(c == 0 ? QStringLiteral("left") : QStringLiteral("right"),
                             esc(OnlineCellText(online, table, r, c).trimmed()));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace

// Serial number from prefix and number, firmware through FwVersionToStr, and production date as
// yyyy-MM-dd only when QDate accepts it. An impossible date, such as month 0, leaves the date
// empty, so the report prints the unknown word.
void SetReportIdentification(TConfigReport &report, const TOnline &identification)
{
    report.serialNumber = SerialNumberDigits(identification.SNPrefix, identification.SN);
    report.firmware = FwVersionToStr(identification.FirmwareVersion);
    const TProductionDate &d = identification.ProductionDate;
    report.productionDate = QDate::isValid(d.Year, d.Month, d.Day)
                                ? QString::asprintf("%04d-%02d-%02d", d.Year, d.Month, d.Day)
                                : QString();
}

// Same as the device overload, except that firmware is always cleared and so shows as unknown.
void SetReportIdentification(TConfigReport &report, const TSpecialCfg &special)
{
    // A file saved by the window carries zeros here: no number at all.
    report.serialNumber =
        special.SNPrefix == 0 && special.SN == 0 ? QString() : SerialNumberDigits(special.SNPrefix, special.SN);
    report.firmware.clear();
    const TProductionDate &d = special.ProductionDate;
    report.productionDate = QDate::isValid(d.Year, d.Month, d.Day)
                                ? QString::asprintf("%04d-%02d-%02d", d.Year, d.Month, d.Day)
                                : QString();
}

// Concatenates, in order, the stylesheet, title, identification table, general table, outputs grid
// and legend, the optional online page and the version footer.
QString ConfigReportHtml(const TConfigReport &report)
{
    namespace T = ConfigReportText;
    // The %1 takes TablePoints. Class g is the bordered grid used for outputs and online tables;
    // nowrap keeps labels and grid cells on one line.
    QString html = QStringLiteral("<html><head><style>"
                                  "h1 { font-size: 16pt; margin-bottom: 0; }"
                                  "h3 { font-size: 11pt; margin-top: 8px; margin-bottom: 3px; }"
                                  "td, th { font-size: %1pt; }"
                                  "td.l { padding-right: 8px; }"
                                  "table.g { border-collapse: collapse; }"
                                  "table.g th { background-color: #e4e4e4; border: 1px solid #808080; }"
                                  "table.g td { border: 1px solid #808080; }"
                                  "p.t { font-weight: bold; margin-top: 6px; margin-bottom: 2px; }"
                                  "p.m { font-size: 8pt; margin-top: 3px; margin-bottom: 0; }"
                                  "td.l, table.g td, table.g th { white-space: nowrap; }"
                                  "</style></head><body>")
                       .arg(TablePoints);
    html += QStringLiteral("<h1>%1</h1><p>%2</p>").arg(esc(T::Title), esc(T::Subtitle));

    html += section(T::Identification) + QStringLiteral("<table cellspacing='0' cellpadding='1'>");
    html += row(T::SerialNumber, orUnknown(report.serialNumber, T::UnknownNumber));
    html += row(T::Firmware, orUnknown(report.firmware, T::Unknown));
    html += row(T::ProductionDate, orUnknown(report.productionDate, T::Unknown));
    // The source is shown as given, with no placeholder when it is empty.
    html += row(T::Source, report.source);
    html += row(T::Created, report.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    html += QStringLiteral("</table>");

    // A negative output index marks a general setting; an index 0..OutputCount-1 ties the field to
    // that output.
    const QList<TConfigField> fields = ListConfigFields(report.config, report.options);
    QList<std::pair<QString, QString>> general;
    for (const TConfigField &f : fields)
        if (f.output < 0)
            general.append({f.label, f.value});
    // The device clock row appears only when online readings are present; the summer-time row is
    // always added.
    if (report.online)
        general.append({T::Clock, clockText(report.config.DateTime)});
    general.append({T::SummerTime, report.config.DateTime.AutoTimeChange ? T::Yes : T::No});
    html += section(T::Configuration) + QStringLiteral("<table cellspacing='0' cellpadding='1'>");
    for (const auto &[label, value] : general)
        html += row(label, value);
    html += QStringLiteral("</table>");

    // One row per output with its parameters by number; what the numbers
    // mean, for each group of modes, follows the table.
    html += section(T::Outputs) + QStringLiteral("<table class='g' cellspacing='0' cellpadding='2'><tr><th>%1</th>"
                                                 "<th>%2</th>")
                                      .arg(esc(T::Output), esc(T::Mode));
    // Parameter columns are headed by number only, because their meaning depends on the mode; the
    // legend after the table gives it.
    for (int p = 1; p <= OutputParamCount; ++p)
        html += QStringLiteral("<th width='40'>%1</th>").arg(p);
    html += QStringLiteral("</tr>");
    // Each entry pairs one exact ordered list of parameter labels with the modes that use it, so
    // modes sharing labels share one legend line.
    QList<std::pair<QStringList, QStringList>> meanings; // labels -> modes using them
    for (int i = 0; i < OutputCount; ++i) {
        QString mode;
        QStringList labels, values;
        for (const TConfigField &f : fields) {
            if (f.output != i)
                continue;
            // The first field met for an output is taken as its mode; a null QString marks that
            // none is met yet. An output with no fields gets an empty mode cell and blank
            // parameters.
            if (mode.isNull()) {
                mode = f.value; // the mode comes first
            } else {
                labels << f.label;
                values << f.value;
            }
        }
        html += QStringLiteral("<tr><td align='center'>%1</td><td>%2</td>").arg(i + 1).arg(esc(mode));
        // Cells past the output's value count stay empty; values beyond OutputParamCount are not
        // shown.
        for (int p = 0; p < OutputParamCount; ++p)
            html += QStringLiteral("<td align='right'>%1</td>").arg(p < values.size() ? esc(values[p]) : QString());
        html += QStringLiteral("</tr>");
        // An output without parameters adds no legend line.
        if (labels.isEmpty())
            continue;
        // Suppose outputs 1 and 2 have mode X with labels [a, b], and output 3 has mode Y with the
        // same labels. This gives one entry, [a, b] → [X, Y], printed as "X, Y: 1 – a; 2 – b".
        auto it = std::find_if(meanings.begin(), meanings.end(), [&](const auto &m) { return m.first == labels; });
        if (it == meanings.end())
            meanings.append({labels, {mode}});
        else if (!it->second.contains(mode))
            it->second << mode;
    }
    html += QStringLiteral("</table>");
    for (const auto &[labels, modes] : meanings) {
        QStringList items;
        for (qsizetype p = 0; p < labels.size(); ++p)
            items << QStringLiteral("%1 – %2").arg(p + 1).arg(esc(labels[p]));
        html += QStringLiteral("<p class='m'><b>%1:</b> %2</p>")
                    .arg(esc(modes.join(QStringLiteral(", "))), items.join(QStringLiteral("; ")));
    }

    if (report.online) {
        // The readings on a page of their own rather than split.
        html += QStringLiteral("<h3 style='page-break-before: always'>%1</h3>").arg(esc(T::Online));
        // The reading time line is omitted when onlineTime is invalid.
        if (report.onlineTime.isValid())
            html += QStringLiteral("<p>%1</p>")
                        .arg(esc(T::OnlineAt.arg(report.onlineTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))));
        // Tables side by side, two per row of the layout.
        constexpr size_t PerRow = 2;
        html += QStringLiteral("<table cellspacing='0' cellpadding='0'>");
        // Six tables at two per row give i = 0, 2 and 4, so three layout rows. The j bound leaves
        // a single cell in the last row if the count is odd.
        for (size_t i = 0; i < std::size(SummaryTables); i += PerRow) {
            html += QStringLiteral("<tr>");
            for (size_t j = i; j < i + PerRow && j < std::size(SummaryTables); ++j)
                html += QStringLiteral("<td valign='top' style='padding-right: 14px'>%1</td>")
                            .arg(onlineTable(*report.online, SummaryTables[j]));
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
    }
    // Closing line with the application version, placed at the end of the flow, so it lands on the
    // last page.
    html += QStringLiteral("<p style='font-size: 7pt; color: #606060'>%1</p></body></html>")
                .arg(esc(T::Footer.arg(AppInfo::versionText())));
    return html;
}

// Lays the HTML out once and then paints it as consecutive page-height strips, each followed by
// the date and page number in the foot band.
void PrintConfigReport(const TConfigReport &report, QPagedPaintDevice *device)
{
    // The layout counts in pixels of 96 per inch, as on a screen, whatever
    // the screen of this machine; the painter scales it to the device.
    QImage layoutDevice(1, 1, QImage::Format_Mono);
    // 96 dpi in dots per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
    layoutDevice.setDotsPerMeterX(qRound(LayoutDpi / 0.0254));
    layoutDevice.setDotsPerMeterY(qRound(LayoutDpi / 0.0254));
    QTextDocument doc;
    // Font metrics during layout come from this image, so line breaks do not depend on this
    // machine's screen.
    doc.documentLayout()->setPaintDevice(&layoutDevice);
    doc.setDefaultFont(QFont(fontFamily(), BodyPoints));
    // The default font is set before setHtml, so the parsed HTML inherits it.
    doc.setHtml(ConfigReportHtml(report));
    // Laid out on the device's own printable area, less a foot for the
    // page number and the report's date.
    doc.setDocumentMargin(0);
    // Printable area at 96 dpi. For A4 with 15 mm margins, 180 × 267 mm gives about 680 × 1009 px.
    const QSizeF page = device->pageLayout().paintRectPixels(LayoutDpi).size();
    // In layout pixels, so that the painter's scale sizes it like the body.
    QFont footFont(fontFamily());
    footFont.setPixelSize(qRound(FootPoints * LayoutDpi / 72.0));
    // Two foot-line heights are reserved below the body on each page.
    const qreal footHeight = 2 * QFontMetricsF(footFont).height();
    const QSizeF body(page.width(), page.height() - footHeight);
    // The page size splits the document into body-height pages; pageCount below depends on it.
    doc.setPageSize(body);

    QPainter painter(device);
    // If the painter cannot start on the device, nothing is painted and the function returns
    // without a result.
    if (!painter.isActive())
        return;
    // Layout pixels to device units; for the 300 dpi PDF writer, 300 / 96 = 3.125.
    const qreal scale = device->logicalDpiY() / qreal(LayoutDpi);
    painter.scale(scale, scale);
    const int pages = doc.pageCount();
    const QString created = ConfigReportText::PageFootDate.arg(report.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    for (int i = 0; i < pages; ++i) {
        // The painter begins on the first page, so a new page is requested only before the second
        // and later ones.
        if (i > 0)
            device->newPage();
        painter.save();
        // Page i shows the document strip from i × body height to (i + 1) × body height. The
        // translation moves that strip to the top of the page.
        const QRectF shown(0, i * body.height(), body.width(), body.height());
        painter.translate(0, -shown.top());
        doc.drawContents(&painter, shown);
        // Restoring drops the translation, so the foot is drawn in page coordinates directly below
        // the body.
        painter.restore();
        painter.setFont(footFont);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        // The foot band puts the report date at the left and "page i of n" at the right, both on
        // its bottom edge.
        const QRectF foot(0, body.height(), page.width(), footHeight);
        painter.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, created);
        painter.drawText(foot, Qt::AlignRight | Qt::AlignBottom, ConfigReportText::PageNumber.arg(i + 1).arg(pages));
    }
}

// Renders into an in-memory buffer through a PDF writer set to A4 portrait, 15 mm margins and 300
// dpi.
QByteArray ConfigReportPdf(const TConfigReport &report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(ConfigReportText::Title);
        writer.setCreator(ConfigReportText::Footer.arg(AppInfo::versionText()));
        PrintConfigReport(report, &writer);
    }
    return bytes;
}

// The whole PDF is built in memory first, then handed to SaveFileAtomically; its result and reason
// are passed back unchanged.
bool SaveConfigReportPdf(const QString &fileName, const TConfigReport &report, QString *reason)
{
    return SaveFileAtomically(fileName, ConfigReportPdf(report), reason);
}
