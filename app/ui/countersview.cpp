/*
 * Keeps the counter-clearing page consistent. The constructor connects each counter box of both
 * columns (k = 1..12, found by object name on the main form) and "Energii" to one recount handler,
 * and connects each column's "Wszystkie" box to a handler that ticks or clears its whole column.
 * Boxes are looked up by name on every call, so a box that is missing simply counts as unticked.
 * Every change made from code runs under a QSignalBlocker, so setting one box never re-enters the
 * click handlers. Both handlers end by deciding again whether btnDeleteCounters is enabled.
 */
#include "app/ui/countersview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/ui/mainform.h"
#include "ui_mainform.h"

TCountersView::TCountersView(TMainForm *form) : QObject(form), form(form)
{
    Ui::TMainForm *ui = form->widgets();
    for (QCheckBox *all : {ui->chbCheckAllWTC, ui->chbCheckAllOC}) {
        // Tristate lets SetCheckAllState show the grayed, partly ticked state.
        all->setTristate(true);
        connect(all, &QCheckBox::clicked, this, [this, all] { chbCheckAllWTCClick(all); });
    }
    for (int k = 1; k <= 12; ++k) {
        for (const QString &prefix : {WorkTimePrefix, SwitchOnPrefix}) {
            if (QCheckBox *b = box(prefix + QString::number(k)))
                connect(b, &QCheckBox::clicked, this, &TCountersView::chbWorkTimeCntr1Click);
        }
    }
    connect(ui->chbEnergyCntr, &QCheckBox::clicked, this, &TCountersView::chbWorkTimeCntr1Click);
}

QCheckBox *TCountersView::box(const QString &name) const
{
    return form->findChild<QCheckBox *>(name);
}

quint16 TCountersView::CheckedMask(const QString &prefix, int count) const
{
    quint16 mask = 0;
    for (int k = 1; k <= count; ++k) {
        const QCheckBox *b = box(prefix + QString::number(k));
        if (b && b->isChecked())
            mask |= quint16(1u << (k - 1));
    }
    return mask;
}

int TCountersView::CheckedCount(const QString &prefix, int count) const
{
    int n = 0;
    for (int k = 1; k <= count; ++k) {
        const QCheckBox *b = box(prefix + QString::number(k));
        if (b && b->isChecked())
            ++n;
    }
    return n;
}

void TCountersView::SetCheckAllState(QCheckBox *allBox, int count)
{
    const QSignalBlocker quiet(allBox);
    // Compares with 12 rather than with a count argument, so "all ticked" means twelve boxes per
    // column.
    allBox->setCheckState(count == 0 ? Qt::Unchecked : count == 12 ? Qt::Checked : Qt::PartiallyChecked);
}

bool TCountersView::energyTicked() const
{
    return form->widgets()->chbEnergyCntr->isChecked();
}

void TCountersView::chbCheckAllWTCClick(QCheckBox *allBox)
{
    Ui::TMainForm *ui = form->widgets();
    // The box's own click went unticked -> grayed -> ticked -> unticked; a
    // grayed box means "tick them all".
    if (allBox->checkState() == Qt::PartiallyChecked) {
        const QSignalBlocker quiet(allBox);
        allBox->setCheckState(Qt::Checked);
    }
    const bool ticked = allBox->checkState() == Qt::Checked;
    const QString prefix = allBox == ui->chbCheckAllWTC ? WorkTimePrefix : SwitchOnPrefix;
    for (int k = 1; k <= 12; ++k) {
        if (QCheckBox *b = box(prefix + QString::number(k))) {
            const QSignalBlocker quiet(b);
            b->setChecked(ticked);
        }
    }
    // Here enabling depends only on the two column boxes; the port and "Energii" are not
    // consulted.
    ui->btnDeleteCounters->setEnabled(ui->chbCheckAllWTC->checkState() != Qt::Unchecked ||
                                      ui->chbCheckAllOC->checkState() != Qt::Unchecked);
}

void TCountersView::chbWorkTimeCntr1Click()
{
    Ui::TMainForm *ui = form->widgets();
    const int a = CheckedCount(WorkTimePrefix);
    const int b = CheckedCount(SwitchOnPrefix);
    SetCheckAllState(ui->chbCheckAllWTC, a);
    SetCheckAllState(ui->chbCheckAllOC, b);
    // Clearing needs a selected port and at least one ticked box, and "Energii" alone is enough.
    ui->btnDeleteCounters->setEnabled(ui->cbCOMPort->currentIndex() >= 0 && (a > 0 || b > 0 || energyTicked()));
}
