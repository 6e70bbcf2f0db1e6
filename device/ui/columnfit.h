#pragma once

#include <QStringList>

class QAbstractItemView;
class QTableView;

// Room a cell needs for its text in the view's font: the text, the margins
// the item delegate keeps on both sides and the grid line.
int CellTextWidth(const QAbstractItemView *view, const QString &text);

// Widens a column, never narrows it, to the largest of its written width, its
// header text and the given cell texts, so that none of them is cut in the
// font in use.
void FitColumnWidth(QTableView *view, int column, int written, const QStringList &cellTexts = {});

// The same for the texts the model holds now in that column.
void FitColumnToCells(QTableView *view, int column, int written);
