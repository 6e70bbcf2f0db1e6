#include "device/ui/columnfit.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

int CellTextWidth(const QAbstractItemView *view, const QString &text)
{
    // What the item delegate asks of the style for the text, one pixel of
    // grid line, and the fraction of a pixel the text layout may need beyond
    // the rounded advance (a cell of exactly that width elides its text).
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.widget = view;
    const QSize size = view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view);
    return std::max(size.width(), view->fontMetrics().horizontalAdvance(text)) + 1 + 2;
}

void FitColumnWidth(QTableView *view, int column, int written, const QStringList &cellTexts)
{
    int needed = std::max(written, view->horizontalHeader()->sectionSizeHint(column));
    for (const QString &text : cellTexts)
        needed = std::max(needed, CellTextWidth(view, text));
    if (view->columnWidth(column) < needed)
        view->setColumnWidth(column, needed);
}

void FitColumnToCells(QTableView *view, int column, int written)
{
    QStringList texts;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    FitColumnWidth(view, column, written, texts);
}
