/*
 * Prints the profile table on a paged device with QPainter. Each column is as wide as its bold
 * title or its widest sample, plus padding. columnGroups splits the columns into groups that fit
 * the page width, each group led by the time column. Each group is printed over as many pages as
 * the rows need, so the pages run down the rows first and then on to the next group. Every page
 * repeats the title line and the header row, and ends with a page count.
 */
#include "profile/profileprint.h"

#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

#include "profile/profiletable.h"
#include "profile/profiletexts.h"

namespace
{

constexpr double FontPoints = 7;
const QStringList FontFamilies = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                  QStringLiteral("Noto Sans"), QStringLiteral("Arial")};

QFont tableFont()
{
    // The first family of the list that is installed wins; otherwise the system's general font is
    // used.
    const QStringList present = QFontDatabase::families();
    QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const QString &f : FontFamilies) {
        if (present.contains(f)) {
            family = f;
            break;
        }
    }
    QFont font(family);
    font.setPointSizeF(FontPoints);
    return font;
}

// Columns that fit side by side in `width`, the time column first in each.
QList<QList<int>> columnGroups(const QList<int> &widths, int width)
{
    QList<QList<int>> groups;
    QList<int> group{ProfileColDateTime};
    int used = widths[ProfileColDateTime];
    for (int c = 1; c < widths.size(); ++c) {
        // A group always takes at least one column besides the time column, so a column wider than
        // the page still gets a group of its own and runs past the edge.
        if (used + widths[c] > width && group.size() > 1) {
            groups << group;
            group = {ProfileColDateTime};
            used = widths[ProfileColDateTime];
        }
        group << c;
        used += widths[c];
    }
    groups << group;
    return groups;
}

} // namespace

int PrintProfileTable(const QList<TProfile> &profile, QPagedPaintDevice *device)
{
    QPainter painter(device);
    // A device that could not be opened gets nothing drawn and counts 0 pages.
    if (!painter.isActive())
        return 0;
    const QFont font = tableFont();
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font, device);
    const QFontMetrics boldMetrics(bold, device);
    // One average character of padding on each side of every cell.
    const int pad = metrics.averageCharWidth();
    const int rowHeight = metrics.height() * 13 / 10;
    const int pageWidth = device->width();
    const int pageHeight = device->height();

    const QList<TProfileColumn> &columns = ProfileColumns();
    QList<int> widths;
    for (int c = 0; c < columns.size(); ++c) {
        int w = boldMetrics.horizontalAdvance(columns[c].title);
        for (const QString &sample : ProfileColumnSamples(c))
            w = std::max(w, metrics.horizontalAdvance(sample.trimmed()));
        widths << w + 2 * pad;
    }
    const QList<QList<int>> groups = columnGroups(widths, pageWidth);
    // Title line, header row, rows, page line.
    const int top = rowHeight * 3 / 2;
    // The space left holds the header row and the rows, with one and a half rows kept for the page
    // line. E.g. a page 1000 high with rows 20 high: top is 30, and (1000 - 30 - 20 - 30) / 20 =
    // 46 rows.
    const int rowsPerPage = std::max(1, (pageHeight - top - rowHeight - rowHeight * 3 / 2) / rowHeight);
    // Ceiling division. An empty profile still prints one page per group, with the header row
    // only.
    const int pagesDown = std::max(1, int((profile.size() + rowsPerPage - 1) / rowsPerPage));
    const int pageCount = pagesDown * int(groups.size());

    int page = 0;
    for (const QList<int> &group : groups) {
        for (int down = 0; down < pagesDown; ++down) {
            // A new page is started only between pages, since the device already stands on the
            // first.
            if (page > 0)
                device->newPage();
            ++page;
            painter.setFont(bold);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, 0, pageWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             ProfilePrintText::Title + QStringLiteral(" – ") + ProfileTexts::PowersInfo);
            int x = 0;
            int y = top;
            for (int c : group) {
                const QRect cell(x, y, widths[c], rowHeight);
                painter.fillRect(cell, QColor(228, 228, 228));
                painter.drawRect(cell);
                painter.drawText(cell, Qt::AlignCenter, columns[c].title);
                x += widths[c];
            }
            // The title and header are drawn bold and the rows in the normal font; the bold font
            // is set again at each page's title.
            painter.setFont(font);
            const qsizetype first = qsizetype(down) * rowsPerPage;
            const qsizetype last = std::min<qsizetype>(profile.size(), first + rowsPerPage);
            for (qsizetype r = first; r < last; ++r) {
                y += rowHeight;
                x = 0;
                for (int c : group) {
                    const QRect cell(x, y, widths[c], rowHeight);
                    painter.drawRect(cell);
                    // Numbers are right-aligned and text is left-aligned, inside the cell's
                    // padding.
                    const Qt::Alignment align = ProfileColumnIsNumeric(c) ? Qt::AlignRight : Qt::AlignLeft;
                    painter.drawText(cell.adjusted(pad, 0, -pad, 0), align | Qt::AlignVCenter,
                                     ProfileCellText(profile[r], c).trimmed());
                    x += widths[c];
                }
            }
            painter.drawText(QRect(0, pageHeight - rowHeight, pageWidth, rowHeight), Qt::AlignRight | Qt::AlignVCenter,
                             ProfilePrintText::Page.arg(page).arg(pageCount));
        }
    }
    // Equals pageCount: one page for each group and each block of rows.
    return page;
}
