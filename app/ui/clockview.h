#pragma once

#include <QObject>
#include <QTimer>

class TMainForm;

// The clock group "Data/Czas:": with "Systemowa data i czas" ticked the
// pickers follow the computer's clock every second and cannot be edited.
class TClockView : public QObject
{
    Q_OBJECT
public:
    explicit TClockView(TMainForm *form);

    void chbSystemDateTimeClick();
    void tmSystemDateTimeTimer();
    // Unticks "Systemowa data i czas" (through its handler), as reading the
    // device clock does.
    void followDevice();
    bool timerRunning() const { return tmSystemDateTime.isActive(); }

private:
    TMainForm *form;
    QTimer tmSystemDateTime;
};
