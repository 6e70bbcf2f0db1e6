#pragma once

#include <QObject>
#include <QPointer>

#include "app/busscan.h"
#include "app/ui/scandialog.h"

class ISequencerHost;
class QPushButton;
class TMainForm;

// "Szukaj urządzenia" in the connection panel: opens the scan dialog for the
// port (or host) chosen there, and "Użyj" puts what was found back into the
// panel, with the firmware version.
class TScanCommand : public QObject
{
    Q_OBJECT
public:
    TScanCommand(TMainForm *form, ISequencerHost *host);

    QPushButton *button() const { return FButton; }
    TScanDialog *dialog() const { return FDialog; }

    void btnScanClick();
    // The connection panel set to reach `found`.
    void UseFound(const TScanFound &found);

private:
    TMainForm *form;
    ISequencerHost *host;
    QPushButton *FButton = nullptr;
    QPointer<TScanDialog> FDialog;
};
