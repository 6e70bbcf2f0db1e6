/*
 * Presents the borrowed profile list to a table view as a flat table, one row per entry and
 * ProfileColumnCount columns. Cell texts, alignments and header titles and hints come from the
 * profile table functions. The row count is cached at construction and again in Refresh, so rows
 * added to the list stay hidden until Refresh runs its model reset.
 */
#include "profile/ui/profilemodel.h"

#include "profile/profiletable.h"

TProfileModel::TProfileModel(const QList<TProfile> &profile, QObject *parent)
    : QAbstractTableModel(parent), FProfile(profile), FRowCount(int(profile.size()))
{
}

int TProfileModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : FRowCount;
}

int TProfileModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ProfileColumnCount;
}

QVariant TProfileModel::data(const QModelIndex &index, int role) const
{
    // The row is also checked against the live list, so a cached count larger than a shrunk list
    // gives empty cells, not a read past the end.
    if (!index.isValid() || index.row() >= FProfile.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return ProfileColumnIsNumeric(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return ProfileCellText(FProfile[index.row()], index.column());
}

QVariant TProfileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= ProfileColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const TProfileColumn &column = ProfileColumns()[section];
    switch (role) {
    case Qt::DisplayRole:
        return column.title;
    case Qt::ToolTipRole:
        // An empty hint gives no tooltip at all rather than an empty one.
        return column.hint.isEmpty() ? QVariant() : QVariant(column.hint);
    default:
        return {};
    }
}

Qt::ItemFlags TProfileModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Selectable but never editable, since ItemIsEditable is left out.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TProfileModel::Refresh()
{
    beginResetModel();
    FRowCount = int(FProfile.size());
    endResetModel();
}
