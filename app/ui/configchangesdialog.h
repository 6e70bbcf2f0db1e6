#pragma once

#include <QDialog>
#include <QList>

struct TConfigChange;

// The fields a configuration write will change (or in which the form and
// the device differ), one row each: the form's label, the device's value,
// the other value. Writing asks "Zapisz" / "Anuluj"; a comparison only
// shows the list.
class TConfigChangesDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Purpose { BeforeWrite, Comparison };

    TConfigChangesDialog(QWidget *parent, const QList<TConfigChange> &changes, Purpose purpose);

    // Modal; true when the write is to go ahead (always false for a comparison).
    static bool ask(QWidget *parent, const QList<TConfigChange> &changes, Purpose purpose);
};
