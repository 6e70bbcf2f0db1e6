#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

// A titled group of radio buttons chosen by index. itemClicked() follows
// every change of the index, by the operator or by code, but only when the
// index actually changes.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(int Columns READ Columns WRITE setColumns)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex NOTIFY itemClicked)

public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return FItems; }
    void setItems(const QStringList &items);
    // Items are laid out down the columns, as many per column as needed.
    int Columns() const { return FColumns; }
    void setColumns(int columns);
    // -1 when no item is selected.
    int ItemIndex() const { return FItemIndex; }
    void setItemIndex(int index);

    QRadioButton *button(int index) const;

signals:
    void itemClicked(int index);

private:
    void rebuild();
    void buttonToggled(int id, bool checked);

    QStringList FItems;
    int FColumns = 1;
    int FItemIndex = -1;
    QButtonGroup FGroup;
    QList<QRadioButton *> FButtons;
};
