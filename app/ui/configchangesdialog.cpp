/*
 * Builds a dialog that lists configuration changes as a three-column table of field, device value
 * and other value. The purpose picks the caption, the intro sentence, the third column's header
 * and the buttons. With an empty list only the intro appears, and it says that the form matches
 * the device whatever the purpose. ask builds the dialog on the stack, runs it modally and reports
 * acceptance only for a write.
 */
#include "app/ui/configchangesdialog.h"

#include "device/configdiff.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

const QString WriteCaption = QStringLiteral("Zapis konfiguracji do urządzenia");
const QString CompareCaption = QStringLiteral("Porównanie z urządzeniem");
const QString WriteIntro = QStringLiteral("Zapis zmieni w urządzeniu następujące ustawienia (%1):");
const QString CompareIntro = QStringLiteral("Konfiguracja na formularzu różni się od konfiguracji w urządzeniu (%1):");
const QString CompareSame = QStringLiteral("Konfiguracja na formularzu jest taka sama jak w urządzeniu.");
const QString ColumnField = QStringLiteral("Ustawienie");
const QString ColumnDevice = QStringLiteral("W urządzeniu");
const QString ColumnAfterWrite = QStringLiteral("Po zapisie");
const QString ColumnForm = QStringLiteral("Na formularzu");
const QString Write = QStringLiteral("Zapisz");
const QString Cancel = QStringLiteral("Anuluj");
const QString Close = QStringLiteral("Zamknij");

} // namespace

TConfigChangesDialog::TConfigChangesDialog(QWidget *parent, const QList<TConfigChange> &changes, Purpose purpose)
    : QDialog(parent)
{
    const bool write = purpose == Purpose::BeforeWrite;
    setObjectName(QStringLiteral("ConfigChangesDialog"));
    setWindowTitle(write ? WriteCaption : CompareCaption);
    auto *layout = new QVBoxLayout(this);
    // With changes, the count fills %1; for example, three changes before a write put 3 into the
    // write intro.
    auto *intro = new QLabel(changes.isEmpty() ? CompareSame
                                               : (write ? WriteIntro : CompareIntro).arg(changes.size()),
                             this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    if (!changes.isEmpty()) {
        // One row per change and exactly three columns; the cell loop below relies on that count.
        auto *table = new QTableWidget(int(changes.size()), 3, this);
        table->setObjectName(QStringLiteral("tblChanges"));
        table->setHorizontalHeaderLabels({ColumnField, ColumnDevice, write ? ColumnAfterWrite : ColumnForm});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setWordWrap(false);
        for (int row = 0; row < changes.size(); ++row) {
            const TConfigChange &c = changes.at(row);
            // Cells follow the column order: label, device value, then the value after the write
            // or on the form.
            const QString cells[3] = {c.field, c.before, c.after};
            for (int col = 0; col < 3; ++col)
                table->setItem(row, col, new QTableWidgetItem(cells[col]));
        }
        // Every row counts for the widths, not only those on screen yet.
        table->horizontalHeader()->setResizeContentsPrecision(-1);
        table->resizeColumnsToContents();
        table->resizeRowsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        // Wide enough for every row without a horizontal scroll bar, and as
        // tall as the list up to a screenful.
        int width = table->frameWidth() * 2 + table->verticalScrollBar()->sizeHint().width();
        for (int col = 0; col < 3; ++col)
            width += table->columnWidth(col);
        int height = table->frameWidth() * 2 + table->horizontalHeader()->sizeHint().height();
        for (int row = 0; row < table->rowCount(); ++row)
            height += table->rowHeight(row);
        // Capped at 1100 by 560, so a longer or wider list scrolls inside the table instead of
        // growing the dialog further.
        table->setMinimumSize(qMin(width, 1100), qMin(height, 560));
        layout->addWidget(table);
    }

    auto *buttons = new QDialogButtonBox(this);
    // Only a write gets an AcceptRole button, so a comparison can end only through reject.
    if (write) {
        buttons->addButton(Write, QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnWrite"));
        buttons->addButton(Cancel, QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    } else {
        buttons->addButton(Close, QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnClose"));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Sized after the table's minimum is set, so the dialog opens large enough for it.
    adjustSize();
}

bool TConfigChangesDialog::ask(QWidget *parent, const QList<TConfigChange> &changes, Purpose purpose)
{
    TConfigChangesDialog dialog(parent, changes, purpose);
    // Even an accepted comparison returns false; only a write can return true.
    return dialog.exec() == QDialog::Accepted && purpose == Purpose::BeforeWrite;
}
