/*
 * Adds a scan button under the connection fields and, when it is clicked, opens a scan dialog for
 * the serial port or TCP address currently set on the form. A device that the dialog reports is
 * written back into the form: the interface, line speed and frame for a serial find, the device
 * address in every case, plus the firmware version handed to the host and a result line.
 */
#include "app/ui/scancommand.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/ipv4.h"
#include "app/linesettings.h"
#include "app/scantexts.h"
#include "app/sequencerhost.h"
#include "app/sequencertexts.h"
#include "app/ui/comboutils.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/scandialog.h"
#include "device/ui/radiogroup.h"
#include "modbus/linkfailure.h"
#include "modbus/serialportnames.h"
#include "ui_mainform.h"

namespace
{

// The line the device's own USB port always uses.
bool IsUsbLine(const TScanFound &f)
{
    // Address 1 at 115200 with the factory frame counts as the USB line; any other speed, frame or
    // address does not.
    return f.address == 1 && f.line.speed == 115200 && f.line.frame == LineSettings::FactoryFrame;
}

} // namespace

TScanCommand::TScanCommand(TMainForm *form, ISequencerHost *host) : QObject(form), form(form), host(host)
{
    Ui::TMainForm *ui = form->widgets();
    FButton = new QPushButton(ScanText::Caption, ui->gbConnection);
    FButton->setObjectName(QStringLiteral("btnScan"));
    // Under the connection fields, above the group's spacer.
    ui->layConnection->insertWidget(ui->layConnection->indexOf(ui->layConnectionFields) + 1, FButton);
    connect(FButton, &QPushButton::clicked, this, &TScanCommand::btnScanClick);
}

void TScanCommand::btnScanClick()
{
    Ui::TMainForm *ui = form->widgets();
    TScanTarget target;
    target.interface = form->FInterface;
    QString where;
    // A serial scan needs a positive COM number; otherwise an error is shown and no dialog opens.
    if (target.serial()) {
        target.comNumber = form->GetComNumber();
        if (target.comNumber <= 0) {
            ShowErrorBox(ScanText::NoPort);
            return;
        }
        where = ScanText::Where.arg(SerialTarget(target.comNumber, SerialPortNames::deviceForNumber(target.comNumber)));
    } else {
        target.ethIP = ui->jipaIPAddress->text();
        target.ethPort = ui->speTCPPort->value();
        // The address is checked for IPv4 form before any scan starts.
        if (!IsIPv4Address(target.ethIP)) {
            ShowErrorBox(SeqText::IncompleteIPAddress);
            return;
        }
        where = ScanText::WhereTcp.arg(target.ethIP).arg(target.ethPort);
    }
    FDialog = new TScanDialog(target, where, form);
    // open() returns at once and the dialog deletes itself when closed; results arrive through
    // useFound.
    FDialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(FDialog, &TScanDialog::useFound, this, &TScanCommand::UseFound);
    FDialog->open();
}

void TScanCommand::UseFound(const TScanFound &f)
{
    Ui::TMainForm *ui = form->widgets();
    QString text;
    // A positive line speed takes the serial branch; otherwise only the address, firmware and
    // result text are applied.
    if (f.line.speed > 0) {
        // The device's own USB port stays USB; anything else is an RS-485 line.
        const TInterfaceType type = form->FInterface == itUSB && IsUsbLine(f) ? itUSB : itRS485;
        ui->rgInterface->setItemIndex(type);
        // The interface handler runs before speed and frame are selected, so the lists belong to
        // the new interface.
        form->rgInterfaceClick();
        SelectItemByText(ui->cbConnectionSpeed, QString::number(f.line.speed));
        SelectItemByText(ui->cbConnectionFrame, f.line.frame);
        text = ScanText::Used.arg(f.address).arg(ScanPlan::LineText(f.line), f.serialNumber, f.firmware);
    } else {
        text = ScanText::UsedTcp.arg(f.address).arg(f.serialNumber, f.firmware);
    }
    // The found address goes into the form for both serial and TCP finds.
    ui->speConnectionAddress->setValue(f.address);
    host->selectFwVersion(f.firmware);
    form->ShowResult(text);
}
