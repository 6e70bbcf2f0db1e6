#include "device/ui/columnfit.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

int CellTextWidth(const QAbstractItemView *view, const QString &text)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin + 1;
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
