// "Szukaj urządzenia" in the real window, offscreen, against qzm-sim on a
// pseudo-terminal: the dialog lists what it finds, "Przerwij" stops it at
// once, "Użyj" puts the device into the connection panel.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "app/scantexts.h"
#include "app/ui/mainform.h"
#include "app/ui/mainformsession.h"
#include "app/ui/messagebox.h"
#include "app/ui/scancommand.h"
#include "app/ui/scandialog.h"
#include "device/ui/radiogroup.h"
#include "modbus/serialportnames.h"
#include "support/simprocess.h"
#include "ui_mainform.h"

namespace
{

// The COM number the simulator's pseudo-terminal is pinned to; the port combo box is zero-based,
// so findAndUse selects index kComNumber - 1.
constexpr int kComNumber = 5;
// Upper bound in milliseconds for a whole scan to finish, passed to the QTRY waits.
constexpr int kScanWait = 60000;

// Flattens the found-devices table to one string per row, with cells joined by single spaces, so a
// whole row compares as one string; every cell must have an item.
QStringList Rows(const QTableWidget *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        rows << cells.join(QLatin1Char(' '));
    }
    return rows;
}

} // namespace

class TestScanDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TMainForm> form;
    QStringList errors;

    Ui::TMainForm *ui() const { return form->widgets(); }
    QPushButton *scanButton() const { return form->findChild<QPushButton *>(QStringLiteral("btnScan")); }

private slots:
    // Each test gets a fresh, shown window with a session attached, and a handler that collects
    // every box text in errors and answers Ok.
    void init()
    {
        errors.clear();
        MessageBox::setHandler([this](const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            errors << text;
            return QMessageBox::Ok;
        });
        dir = std::make_unique<QTemporaryDir>();
        TMainForm::TEnvironment env;
        env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        form = std::make_unique<TMainForm>(env);
        new TMainFormSession(form.get());
        form->show();
    }
    void cleanup()
    {
        // The window is destroyed first, while the pinned ports and the handler are still in
        // place; both are then cleared so they do not carry into the next test.
        form.reset();
        SerialPortNames::setPinnedPorts({});
        MessageBox::setHandler({});
    }

    // From the window's button to the panel: a controller at 9600 b/s 8O1,
    // address 120, firmware 1.2.0 is found and "Użyj" sets all of it.
    void findAndUse()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--baud", "9600", "--parity", "O", "--unit", "120", "--fw", "1.2.0"}, true));
        // The pinned entry maps COM 5 to the pseudo-terminal, and the detection checkbox is
        // cleared before the matching combo index is chosen.
        SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
        ui()->chbDetectCOMs->setChecked(false);
        ui()->cbCOMPort->setCurrentIndex(kComNumber - 1);
        // The interface starts as USB; after "Użyj" the window shows RS485, so using a found
        // device sets the interface as well as the address and speed.
        ui()->rgInterface->setItemIndex(itUSB);
        QVERIFY(scanButton() && scanButton()->isVisible());
        scanButton()->click();
        auto *command = form->findChild<TScanCommand *>();
        QVERIFY(command && command->dialog());
        TScanDialog *dialog = command->dialog();
        QVERIFY(dialog->isVisible());
        TScanOptions options;
        options.firstAddress = 118;
        options.lastAddress = 121;
        // Addresses 118–121 at two speeds; the simulator answers only at 9600, so the single row
        // is address 120 at that speed.
        options.speeds = {19200, 9600};
        dialog->setOptions(options);
        dialog->btnStart->click();
        // Right after the click, start is disabled and cancel enabled: the scan runs
        // asynchronously, and the test waits for start to come back.
        QVERIFY(!dialog->btnStart->isEnabled());
        QVERIFY(dialog->btnCancel->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->btnStart->isEnabled(), kScanWait);
        QCOMPARE(Rows(dialog->tblFound), QStringList{"120 9600 8O1 021-1234567 1.2.0"});
        QCOMPARE(dialog->lblEnd->text(), ScanText::EndFoundFirst);
        QVERIFY(dialog->btnUse->isEnabled());
        dialog->btnUse->click();
        // Using a result closes the dialog, after which the command's dialog pointer turns null.
        QTRY_VERIFY(!command->dialog());

        QCOMPARE(form->FInterface, itRS485);
        QCOMPARE(ui()->speConnectionAddress->value(), 120);
        QCOMPARE(ui()->cbConnectionSpeed->currentText(), QStringLiteral("9600"));
        QCOMPARE(ui()->cbConnectionFrame->currentText(), QStringLiteral("8O1"));
        QCOMPARE(ui()->cbDeviceVersion->currentText(), QStringLiteral("1.2.0"));
        QVERIFY2(form->resultText().contains(QStringLiteral("adres 120, 9600 b/s 8O1")), qPrintable(form->resultText()));
        QCOMPARE(errors, QStringList());
        // A scan only reads, so the simulator's write log stays empty.
        QCOMPARE(sim.writes(), QStringList());
    }

    // Two controllers on one bus, both in the list; "Użyj" takes the one
    // chosen, not only the first.
    void bothControllersListed()
    {
        SimProcess sim;
        // One simulator answering on two unit addresses, 3 and 17, at 19200 8N1.
        QVERIFY(sim.start({"--baud", "19200", "--parity", "N", "--unit", "3,17"}, true));
        TScanTarget target;
        target.comNumber = kComNumber;
        SerialPortNames::setPinnedPorts({{kComNumber, sim.ptyPath}});
        TScanDialog dialog(target, QStringLiteral("COM 5"));
        dialog.show();
        TScanOptions options;
        options.lastAddress = 20;
        options.speeds = {19200};
        options.frames = {"8N1"};
        // With all set, the scan continues past the first device it finds; findAndUse, without it,
        // ends with EndFoundFirst.
        options.all = true;
        dialog.setOptions(options);
        TScanFound used;
        connect(&dialog, &TScanDialog::useFound, this, [&](const TScanFound &f) { used = f; });
        dialog.btnStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.btnStart->isEnabled(), kScanWait);
        QCOMPARE(Rows(dialog.tblFound),
                 (QStringList{"3 19200 8N1 021-1234567 1.3.0", "17 19200 8N1 021-1234568 1.3.0"}));
        QCOMPARE(dialog.lblFound->text(), ScanText::FoundSoFar.arg(2));
        QCOMPARE(dialog.barProgress->value(), 100);
        // Row 1 is the second controller, so useFound must carry the selected row (address 17),
        // not the first one.
        dialog.tblFound->selectRow(1);
        dialog.btnUse->click();
        QCOMPARE(used.address, 17);
        QCOMPARE(used.serialNumber, QStringLiteral("021-1234568"));
    }

    // "Przerwij" while the scan runs: stopped before the click returns,
    // nothing sent after it, the dialog ready to start again.
    void cancelEndsTheScanAtOnce()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--unit", "247"}));
        TScanTarget target;
        target.interface = itEthernet;
        target.ethIP = QStringLiteral("127.0.0.1");
        target.ethPort = sim.port;
        TScanDialog dialog(target, QStringLiteral("TCP"));
        dialog.show();
        TScanOptions options;
        // The 50 ms allowance lets the scan reach address 3 well within kScanWait.
        options.allowanceMs = 50;
        dialog.setOptions(options);
        int sentAfter = 0;
        bool cancelled = false;
        // Counts only frames sent after cancelled is set; received frames are ignored.
        connect(&dialog.scan().device(), &TModbusDevice::traffic, this, [&](const QByteArray &, bool sent) {
            sentAfter += sent && cancelled;
        });
        dialog.btnStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.lblTrying->text().contains(QStringLiteral("adres 3,")), kScanWait);
        QVERIFY(!dialog.lblTimeLeft->text().isEmpty());
        // Everything checked right after the click must already hold with no waiting: scan
        // stopped, connection closed, end text set and buttons swapped.
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        cancelled = true;
        QVERIFY(!dialog.scan().isRunning());
        QVERIFY(!dialog.scan().device().Connected());
        QCOMPARE(dialog.lblEnd->text(), ScanText::EndCancelled);
        QVERIFY(dialog.btnStart->isEnabled());
        QVERIFY(!dialog.btnCancel->isEnabled());
        // Waits three times the allowance so that any frame still sent after the cancel would be
        // counted.
        QTest::qWait(150);
        QCOMPARE(sentAfter, 0);
        QCOMPARE(dialog.tblFound->rowCount(), 0);
    }

    void noPortChosen()
    {
        ui()->rgInterface->setItemIndex(itRS485);
        // Index -1 leaves no port selected, so the scan button reports NoPort and opens no dialog.
        ui()->cbCOMPort->setCurrentIndex(-1);
        scanButton()->click();
        QCOMPARE(errors, QStringList{ScanText::NoPort});
        QVERIFY(!form->findChild<TScanCommand *>()->dialog());
    }
};

QTEST_MAIN(TestScanDialog)
#include "tst_scandialog.moc"
