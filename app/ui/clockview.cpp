#include "app/ui/clockview.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QTimeEdit>

#include "app/ui/mainform.h"
#include "ui_mainform.h"

TClockView::TClockView(TMainForm *form) : QObject(form), form(form)
{
    tmSystemDateTime.setInterval(1000);
    connect(&tmSystemDateTime, &QTimer::timeout, this, &TClockView::tmSystemDateTimeTimer);
    // Ticking from code runs the handler too, as a click would.
    connect(form->widgets()->chbSystemDateTime, &QCheckBox::toggled, this, &TClockView::chbSystemDateTimeClick);
}

void TClockView::chbSystemDateTimeClick()
{
    Ui::TMainForm *ui = form->widgets();
    const bool system = ui->chbSystemDateTime->isChecked();
    ui->dtpDate->setEnabled(!system);
    ui->dtpTime->setEnabled(!system);
    if (system) {
        tmSystemDateTimeTimer();
        tmSystemDateTime.start();
    } else {
        tmSystemDateTime.stop();
    }
}

void TClockView::tmSystemDateTimeTimer()
{
    Ui::TMainForm *ui = form->widgets();
    // Both pickers hold a whole date and time, as the device clock does.
    const QDateTime now = QDateTime::currentDateTime();
    ui->dtpDate->setDateTime(now);
    ui->dtpTime->setDateTime(now);
}

void TClockView::followDevice()
{
    form->widgets()->chbSystemDateTime->setChecked(false);
}
