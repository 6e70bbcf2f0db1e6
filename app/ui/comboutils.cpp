/*
 * Reads the selected item's text, returning empty when nothing is selected, and selects an item by
 * text through ComPorts::IndexToSelect over every item's text.
 */
#include "app/ui/comboutils.h"

#include <QComboBox>

#include "app/comports.h"

QString GetSelectedText(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? QString() : combo->currentText();
}

void SelectItemByText(QComboBox *combo, const QString &text, int fallback)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    combo->setCurrentIndex(ComPorts::IndexToSelect(items, text, fallback));
}
