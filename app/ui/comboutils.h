#pragma once

#include <QString>

class QComboBox;

// Text of the selected item, or empty when none is selected.
QString GetSelectedText(const QComboBox *combo);

// Selects the item equal to text; when there is none, item fallback if the
// list has more than fallback items, else nothing (-1 always clears).
void SelectItemByText(QComboBox *combo, const QString &text, int fallback = -1);
