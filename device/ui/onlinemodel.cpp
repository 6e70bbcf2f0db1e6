/*
 * Presents one online table to a view. RefreshTree sets the row count from outside, and headers
 * and tooltips come from the table's definition. Each cell's text is formatted from the online
 * record on request, left-aligned in a naming first column and right-aligned elsewhere.
 */
#include "device/ui/onlinemodel.h"

namespace
{

// Tables whose first column names the row (phase, harmonic, output).
bool firstColumnNamesRow(TOnlineTable table)
{
    return table != otCounter && table != otOther;
}

} // namespace

TOnlineTableModel::TOnlineTableModel(const TOnline *online, TOnlineTable table, QObject *parent)
    : QAbstractTableModel(parent), FOnline(online), FTable(table)
{
}

void TOnlineTableModel::RefreshTree(int rows)
{
    rows = qMax(0, rows);
    // Negative counts become zero. With the count unchanged, only the display role of every cell
    // is reported changed, which keeps the rows, scroll and selection; a different count resets
    // the model.
    if (rows == FRows) {
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {Qt::DisplayRole});
        return;
    }
    beginResetModel();
    FRows = rows;
    endResetModel();
}

int TOnlineTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TOnlineTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(definition().columns.size());
}

QVariant TOnlineTableModel::data(const QModelIndex &index, int role) const
{
    // Rows past the count, or a missing record, give no data.
    if (!index.isValid() || index.row() >= FRows || !FOnline)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // printf-style widths pad with blanks; the cell aligns instead.
        return OnlineCellText(*FOnline, FTable, index.row(), index.column()).trimmed();
    case Qt::TextAlignmentRole:
        // Counter and other tables have no naming column, so all their cells align right.
        if (index.column() == 0 && firstColumnNamesRow(FTable))
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TOnlineTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const auto &columns = definition().columns;
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return columns.at(section).header;
    case Qt::ToolTipRole:
        // An empty hint gives no tooltip rather than an empty one.
        return columns.at(section).hint.isEmpty() ? QVariant() : QVariant(columns.at(section).hint);
    default:
        return {};
    }
}

Qt::ItemFlags TOnlineTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
