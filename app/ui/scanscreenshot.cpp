/*
 * Pins COM 1 to the given device, picks RS-485 in the main window and opens the scan dialog
 * through the window's scan command. It then starts a find-all scan at 19200 only and waits until
 * the table has two rows, the scan stops or two minutes pass. After a few more rounds of events it
 * saves a grab of the dialog, then cancels and closes. The result is 0 only when the picture was
 * saved and at least two rows were found.
 */
#include "app/ui/scanscreenshot.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include "app/ui/mainform.h"
#include "app/ui/scancommand.h"
#include "app/ui/scandialog.h"
#include "device/ui/radiogroup.h"
#include "modbus/serialportnames.h"
#include "ui_mainform.h"

int ScanScreenshot(TMainForm &form, const QString &fileName, const QString &device)
{
    constexpr int kComNumber = 1;
    SerialPortNames::setPinnedPorts({{kComNumber, device}});
    form.widgets()->rgInterface->setItemIndex(itRS485);
    form.show();
    auto *command = form.findChild<TScanCommand *>();
    if (!command)
        return 1;
    command->btnScanClick();
    TScanDialog *dialog = command->dialog();
    if (!dialog)
        return 1;
    TScanOptions options;
    options.speeds = {19200};
    options.all = true;
    dialog->setOptions(options);
    dialog->btnStart->click();
    // The wait is capped at two minutes, in case the device never answers twice.
    QDeadlineTimer deadline(120000);
    while (dialog->tblFound->rowCount() < 2 && dialog->scan().isRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A few probes more, so that what is tried is past the second one found.
    for (int i = 0; i < 20; ++i) {
        // About 20 rounds of 5 ms, so the progress line moves on past the second device found.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    const bool saved = dialog->grab().save(fileName);
    // The scan is cancelled before the dialog closes; the rows found stay in the table for the
    // check below.
    dialog->btnCancel->click();
    dialog->close();
    return saved && dialog->tblFound->rowCount() >= 2 ? 0 : 1;
}
