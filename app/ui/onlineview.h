#pragma once

#include <QObject>

#include <array>

#include "device/onlinetext.h"

class TMainForm;
class TSequencer;
class TOnlineTableModel;

// The "Online" page: the nine tables over the sequencer's online record and
// the power guard page.
class TOnlineView : public QObject
{
    Q_OBJECT

public:
    TOnlineView(TMainForm *form, TSequencer *seq);

    // End of an online cycle: every table gets its rows and repaints from
    // the record, and the rolling power is shown.
    void RefreshTree();
    // One table with a row count.
    void RefreshTree(TOnlineTable table, int rows);
    // The 15-minute power in W on the power guard page.
    void ShowP15(qint32 p15);
    // Continuous reading stopped: the rolling power shows 0.
    void OnlineStopped() { ShowP15(0); }

    TOnlineTableModel *model(TOnlineTable table) const { return FModels[table]; }

private:
    TMainForm *form;
    TSequencer *seq;
    std::array<TOnlineTableModel *, OnlineTableCount> FModels{};
};
