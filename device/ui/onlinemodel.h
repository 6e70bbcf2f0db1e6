#pragma once

#include <QAbstractTableModel>

#include "device/onlinetext.h"

// One table of the online page over the online record: rows are made by
// count, every cell's text is formatted from the record when the view asks,
// so nothing of the readings is copied here.
class TOnlineTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    TOnlineTableModel(const TOnline *online, TOnlineTable table, QObject *parent = nullptr);

    TOnlineTable table() const { return FTable; }
    const TOnlineTableDef &definition() const { return OnlineTableDef(FTable); }

    // Empties the table and creates `rows` rows in one update, so that the
    // view repaints from the record. The same count again keeps the rows
    // (and the operator's scroll position and selection) and only repaints.
    void RefreshTree(int rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const TOnline *FOnline;
    TOnlineTable FTable;
    int FRows = 0;
};
