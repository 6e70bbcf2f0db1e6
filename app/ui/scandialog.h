#pragma once

#include <QDialog>

#include "app/busscan.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "Szukaj urządzenia": what to try (addresses, speeds, frames, the reply
// allowance, whether to go on after the first), the progress (what is tried,
// found so far, time left, "Przerwij"), the devices found, and "Użyj" for the
// chosen one. Only turns the scan's signals into widgets and back.
class TScanDialog : public QDialog
{
    Q_OBJECT
public:
    TScanDialog(const TScanTarget &target, const QString &targetText, QWidget *parent = nullptr);
    ~TScanDialog() override;

    TBusScan &scan() { return FScan; }
    // The options as the controls give them.
    TScanOptions options() const;
    void setOptions(const TScanOptions &options);

    void btnStartClick();
    void btnCancelClick();
    void btnUseClick();

    // The controls, for tests and pictures.
    QPushButton *btnStart = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnUse = nullptr;
    QPushButton *btnClose = nullptr;
    QTableWidget *tblFound = nullptr;
    QLabel *lblTrying = nullptr;
    QLabel *lblFound = nullptr;
    QLabel *lblTimeLeft = nullptr;
    QLabel *lblEnd = nullptr;
    QProgressBar *barProgress = nullptr;

signals:
    // "Użyj" on a controller found: the connection panel takes it.
    void useFound(const TScanFound &found);

protected:
    void reject() override;

private:
    void buildControls(const QString &targetText);
    void setRunning(bool running);
    void showProgress(const TScanProgress &progress);
    void addFound(const TScanFound &found);
    void scanFinished();
    void selectionChanged();

    TScanTarget FTarget;
    TBusScan FScan;
    QSpinBox *speFirst = nullptr;
    QSpinBox *speLast = nullptr;
    QSpinBox *speAllowance = nullptr;
    QCheckBox *chbAll = nullptr;
    QList<QCheckBox *> FSpeedBoxes;
    QList<QCheckBox *> FFrameBoxes;
    QList<QWidget *> FOptionWidgets;
    QList<TScanFound> FFound;
};
