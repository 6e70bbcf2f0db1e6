/*
 * Builds one radio button per item in a grid, filling each column top to bottom, and keeps the
 * index in step with the exclusive button group. Toggles by the operator or by setItemIndex reach
 * buttonToggled, which emits itemClicked only for a new index.
 */
#include "device/ui/radiogroup.h"

#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(2);
    connect(&FGroup, &QButtonGroup::idToggled, this, &TRadioGroup::buttonToggled);
}

void TRadioGroup::setItems(const QStringList &items)
{
    FItems = items;
    rebuild();
}

void TRadioGroup::setColumns(int columns)
{
    FColumns = qMax(1, columns);
    rebuild();
}

QRadioButton *TRadioGroup::button(int index) const
{
    return index >= 0 && index < FButtons.size() ? FButtons.at(index) : nullptr;
}

void TRadioGroup::rebuild()
{
    qDeleteAll(FButtons);
    FButtons.clear();
    auto *grid = static_cast<QGridLayout *>(layout());
    // Rows per column round up: 5 items in 2 columns give 3 rows, so items 0 to 2 go in column 0
    // and items 3 and 4 in column 1.
    const int perColumn = (int(FItems.size()) + FColumns - 1) / FColumns;
    for (int i = 0; i < FItems.size(); ++i) {
        auto *b = new QRadioButton(FItems.at(i), this);
        b->setObjectName(objectName() + QStringLiteral("_") + QString::number(i));
        FGroup.addButton(b, i);
        grid->addWidget(b, perColumn ? i % perColumn : 0, perColumn ? i / perColumn : 0);
        FButtons.append(b);
    }
    // An index given before its items (as a form file does) applies now,
    // quietly, like any designed state.
    if (FItemIndex >= FItems.size())
        FItemIndex = FItems.isEmpty() ? FItemIndex : -1;
    // The index is already stored, so the toggle this causes reaches buttonToggled with an equal
    // id and emits nothing.
    if (FItemIndex >= 0 && FItemIndex < FItems.size())
        FButtons.at(FItemIndex)->setChecked(true);
}

void TRadioGroup::setItemIndex(int index)
{
    // With no items yet, the index is only stored, to be applied by rebuild.
    if (FItems.isEmpty() && index >= 0) {
        FItemIndex = index;
        return;
    }
    // An out-of-range index, or the current one (including -1 with nothing selected), changes
    // nothing.
    if (index < -1 || index >= FItems.size() || index == FItemIndex)
        return;
    if (index < 0) {
        // An exclusive group cannot be emptied by unchecking.
        FGroup.setExclusive(false);
        FButtons.at(FItemIndex)->setChecked(false);
        FGroup.setExclusive(true);
        FItemIndex = -1;
        emit itemClicked(-1);
        return;
    }
    FButtons.at(index)->setChecked(true); // reported through buttonToggled
}

void TRadioGroup::buttonToggled(int id, bool checked)
{
    if (!checked || id == FItemIndex)
        return;
    FItemIndex = id;
    emit itemClicked(id);
}
