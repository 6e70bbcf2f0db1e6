/*
 * Binds one table model per online table to the main form's table views and keeps the views fitted
 * to their content. The constructor creates a model over the sequencer's online record for every
 * table index, so model() has an entry for each table even where the form has no matching view.
 * RefreshTree pushes a row count into each model and then widens the columns to their cells, while
 * ShowP15 writes the rolling power label and colours it from the form's threshold.
 */
#include "app/ui/onlineview.h"

#include <QHeaderView>
#include <QTableView>

#include "app/sequencer.h"
#include "app/ui/mainform.h"
#include "device/ui/columnfit.h"
#include "device/ui/numberedit.h"
#include "device/ui/onlinemodel.h"
#include "ui_mainform.h"

TOnlineView::TOnlineView(TMainForm *form, TSequencer *seq) : QObject(form), form(form), seq(seq)
{
    for (int t = 0; t < OnlineTableCount; ++t) {
        const auto table = TOnlineTable(t);
        const TOnlineTableDef &def = OnlineTableDef(table);
        auto *view = form->findChild<QTableView *>(def.objectName);
        // The model is created before the view check, so a table without a view still has a model
        // that RefreshTree can update.
        FModels[t] = new TOnlineTableModel(&seq->Online, table, this);
        if (!view)
            continue;
        view->setModel(FModels[t]);
        QHeaderView *header = view->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setStretchLastSection(false);
        for (int c = 0; c < def.columns.size(); ++c) {
            // Each column starts at the width its table definition gives, and that width is then
            // handed to FitColumnWidth.
            header->resizeSection(c, def.columns.at(c).width);
            FitColumnWidth(view, c, def.columns.at(c).width);
        }
    }
}

void TOnlineView::RefreshTree()
{
    // The power table is refreshed first and its rolling value shown right after; the loop then
    // covers every table from otFactor up to the last one.
    RefreshTree(otPower, OnlineTableDef(otPower).rows);
    ShowP15(seq->Online.P15);
    for (int t = otFactor; t < OnlineTableCount; ++t)
        RefreshTree(TOnlineTable(t), OnlineTableDef(TOnlineTable(t)).rows);
}

void TOnlineView::RefreshTree(TOnlineTable table, int rows)
{
    // The model gets its new rows before the columns are measured, so the fitting sees the fresh
    // cell texts.
    FModels[table]->RefreshTree(rows);
    // Columns grow to the texts they show (a sensor message is longer than
    // any number), never below the designed widths.
    const TOnlineTableDef &def = OnlineTableDef(table);
    if (auto *view = form->findChild<QTableView *>(def.objectName)) {
        for (int c = 0; c < def.columns.size(); ++c)
            FitColumnToCells(view, c, def.columns.at(c).width);
    }
}

void TOnlineView::ShowP15(qint32 p15)
{
    QLabel *label = form->widgets()->lblP15Value;
    label->setText(P15Text(p15, form->FMultiplier));
    QPalette palette = label->palette();
    // The normal colour comes from the form's palette, not the label's, so a red set by an earlier
    // alarm is dropped once the value is back under the threshold.
    const QColor normal = form->palette().color(QPalette::WindowText);
    palette.setColor(QPalette::WindowText, P15Alarm(p15, form->FThresholdPower) ? QColor(Qt::red) : normal);
    label->setPalette(palette);
}
