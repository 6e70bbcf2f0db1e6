#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "profile/profileentry.h"

// The profile table: rows are the entries of a borrowed list, cells are
// formatted when the view asks for them, so opening costs nothing per row.
class TProfileModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    TProfileModel(const QList<TProfile> &profile, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Takes the list's entry count as the row count (after the list changed).
    void Refresh();

private:
    const QList<TProfile> &FProfile;
    int FRowCount = 0;
};
