/*
 * Lists texts wider than the space they are given, for tests to check the layout. Labels and
 * buttons are compared with their size hints, and group titles with their text width plus a
 * margin. Table headers and cells are compared with their column widths.
 */
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableView>

#include "device/ui/columnfit.h"

// Texts wider than their place, as "object: text" lines: labels, buttons,
// combo boxes, group titles, table headers and the cells of the first rows of
// every visible table under `root`, in the fonts in use.
inline QStringList ClippedTexts(const QWidget *root, int rowsChecked = 200)
{
    QStringList clipped;
    auto report = [&clipped](const QWidget *w, const QString &text) {
        clipped << QStringLiteral("%1: \"%2\" (%3 px)").arg(w->objectName(), text).arg(w->width());
    };
    // findChildren returns only descendants, so root is added by hand to check it too.
    QList<const QWidget *> widgets{root};
    for (const QWidget *w : root->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        // Hidden widgets and those whose names start with qt_ are skipped.
        if (!w->isVisible() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            // A wrapped label can break between words, so only a single word wider than the
            // contents rect counts, and each such word is reported on its own.
            if (label->wordWrap()) {
                for (const QString &word :
                     label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                    if (label->fontMetrics().horizontalAdvance(word) > label->contentsRect().width())
                        report(w, word);
                }
            } else if (label->width() < label->sizeHint().width()) {
                report(w, label->text());
            }
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
                report(w, button->text());
        } else if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
            if (combo->width() < combo->sizeHint().width())
                report(w, combo->currentText());
        } else if (const auto *group = qobject_cast<const QGroupBox *>(w)) {
            // The title needs its text width plus 16 px: a 100 px title fits only from 116 px up.
            if (!group->title().isEmpty() &&
                group->width() < group->fontMetrics().horizontalAdvance(group->title()) + 16)
                report(w, group->title());
        } else if (const auto *table = qobject_cast<const QTableView *>(w)) {
            const QAbstractItemModel *model = table->model();
            const QHeaderView *header = table->horizontalHeader();
            if (!model)
                continue;
            for (int c = 0; c < model->columnCount(); ++c) {
                if (table->isColumnHidden(c))
                    continue;
                const QString title = model->headerData(c, Qt::Horizontal).toString();
                // Header sections are checked only when the header is visible, giving at most one
                // report per column.
                if (header->isVisible() && header->sectionSize(c) < header->sectionSizeHint(c))
                    report(w, title);
                // Only the first rowsChecked rows are examined: with the default 200, a 500-row
                // model has rows 0 to 199 checked.
                for (int r = 0; r < std::min(model->rowCount(), rowsChecked); ++r) {
                    const QString text = model->index(r, c).data().toString();
                    // The report names the column title, row and text, so a clipped cell can be
                    // found.
                    if (CellTextWidth(table, text) > table->columnWidth(c))
                        report(w, QStringLiteral("%1 [%2] %3").arg(title).arg(r).arg(text));
                }
            }
        }
    }
    return clipped;
}
