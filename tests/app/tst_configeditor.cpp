// The configuration tabs of the real window, offscreen: what the operator
// sees of a record, the reactions of the controls, the check with its
// message and focus, and what is collected back.

#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "app/sequencer.h"
#include "app/ui/configeditor.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "device/identification.h"
#include "device/ui/numberedit.h"
#include "device/ui/radiogroup.h"
#include "modbus/modbusdevice.h"
#include "support/testhost.h"
#include "ui_mainform.h"

// Builds the real main window and a configuration editor over a sequencer for each test, drives
// the controls as the operator would, and reads back what the editor shows and collects.
class tst_ConfigEditor : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts from a fresh window, sequencer and device, with a temporary folder standing
    // in for the executable's place and every folder reported writable.
    void init();
    void cleanup();

    void powerGuardRowsPerFirmware_data();
    void powerGuardRowsPerFirmware();
    void operatorVersionChangeLoadsDefaults();
    void selectedVersionKeepsValues();
    void modeCode5ShownAsPowerGuardKept();
    void versionFromIdentification_data();
    void versionFromIdentification();
    void checkStopsAtFirstFailure_data();
    void checkStopsAtFirstFailure();
    void currentMultiplierTyping_data();
    void currentMultiplierTyping();
    void powerFactorEntrySwitching();
    void natureSignAndCollectedTarget();
    void deviceClockToPickers_data();
    void deviceClockToPickers();
    void outputChoiceKeepsEditedValues();
    void hiddenFifthRowKeepsStoredValue();
    void displayAndBacklightRows();

private:
    Ui::TMainForm *ui() const { return form->widgets(); }
    // Selects an entry of a list as the operator does, with the keyboard.
    static void pick(QComboBox *combo, int index);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<TModbusDevice> device;
    std::unique_ptr<TSequencer> seq;
    std::unique_ptr<TMainForm> form;
    TConfigEditor *editor = nullptr;
    QStringList messages;
};

void tst_ConfigEditor::init()
{
    messages.clear();
    // Message boxes are recorded instead of shown. A critical message is answered Ok and anything
    // else NoButton, so a test can compare the exact texts the editor produced.
    MessageBox::setHandler([this](const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons) {
        messages << text;
        return icon == QMessageBox::Critical ? QMessageBox::Ok : QMessageBox::NoButton;
    });
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    TMainForm::TEnvironment env;
    env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
    env.isWritableDir = [](const QString &) { return true; };
    form = std::make_unique<TMainForm>(env);
    host = std::make_unique<TestHost>();
    device = std::make_unique<TModbusDevice>();
    seq = std::make_unique<TSequencer>(device.get(), host.get());
    // The editor works on the window's widgets and the sequencer's records, so it is made only
    // after both exist.
    editor = new TConfigEditor(form.get(), seq.get());
}

void tst_ConfigEditor::cleanup()
{
    // Closed first, as the program closes it: the edit that has the focus
    // reacts to losing it while the window is still whole.
    form->hide();
    // The window goes before the sequencer, device and host it was built over, the reverse of
    // their creation.
    form.reset();
    seq.reset();
    device.reset();
    host.reset();
    // The recording handler captures this test object, so it is removed before the next test
    // installs its own.
    MessageBox::setHandler({});
}

// Each key press moves the selection by one, so every entry between the current one and the target
// is passed through and its reactions fire, as they would for the operator.
void tst_ConfigEditor::pick(QComboBox *combo, int index)
{
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

// Per firmware: whether parameter rows 3 and 4 are shown, the default of parameters 1 and 2, and
// the caption of the fifth row for the power-guard mode.
void tst_ConfigEditor::powerGuardRowsPerFirmware_data()
{
    QTest::addColumn<QString>("fw");
    QTest::addColumn<bool>("rows34");
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("caption5");

    QTest::newRow("1.3.0") << "1.3.0" << false << 0 << "Próg mocy [kW]:";
    QTest::newRow("1.2.0") << "1.2.0" << false << 0 << "Próg mocy [kW]:";
    QTest::newRow("1.1.0") << "1.1.0" << true << 10 << "Moc progowa [kW]:";
}

void tst_ConfigEditor::powerGuardRowsPerFirmware()
{
    QFETCH(QString, fw);
    QFETCH(bool, rows34);
    QFETCH(int, first);
    QFETCH(QString, caption5);

    // The version is set first, so the defaults loaded by the mode change are those of that
    // version.
    editor->SelectFwVersion(fw);
    pick(ui()->cbOutputMode, 5);
    QCOMPARE(ui()->cbOutputMode->currentText(), QStringLiteral("Strażnik mocy"));

    // Rows 1 and 2 are shown for every version; rows 3 and 4 only for 1.1.0.
    QVERIFY(!ui()->speParameter1->isHidden());
    QVERIFY(!ui()->speParameter2->isHidden());
    QCOMPARE(!ui()->speParameter3->isHidden(), rows34);
    QCOMPARE(!ui()->lblParameter4->isHidden(), rows34);
    QCOMPARE(ui()->speParameter1->value(), first);
    QCOMPARE(ui()->speParameter2->value(), first);
    QCOMPARE(ui()->speParameter3->value(), 10);
    QCOMPARE(ui()->lblParameter1->text(), QStringLiteral("Czas zwłoki załączenia wyjścia alarmowego [s]:"));
    QCOMPARE(ui()->lblParameter5->text(), caption5);
    // For this mode the fifth row is the whole-number spin, not the decimal edit, with a maximum
    // of 32000 and a default of 10.
    QVERIFY(!ui()->speParameter5->isHidden());
    QVERIFY(ui()->nedParameter5->isHidden());
    QCOMPARE(ui()->speParameter5->maximum(), 32000);
    QCOMPARE(ui()->speParameter5->value(), 10);
}

// A version chosen by the operator in the list is a new start: the shown output's values go back
// to that version's defaults.
void tst_ConfigEditor::operatorVersionChangeLoadsDefaults()
{
    editor->SelectFwVersion(QStringLiteral("1.1.0"));
    pick(ui()->cbOutputMode, 5);
    ui()->speParameter1->setValue(33);
    ui()->speParameter5->setValue(20000);

    // At index 3, parameter 1 returns to 0 and parameter 5 to 10, and row 3 is hidden.
    pick(ui()->cbDeviceVersion, 3);
    QCOMPARE(ui()->speParameter1->value(), 0);
    QCOMPARE(ui()->speParameter5->value(), 10);
    QVERIFY(ui()->speParameter3->isHidden());

    // Back to 1.0.0: the dead-zone shift is edited in the spin field.
    pick(ui()->cbDeviceVersion, 0);
    QCOMPARE(ui()->lblHysteresis->text(), QStringLiteral("Współczynnik przesunięcia strefy nieczułości [%]:"));
    QVERIFY(!ui()->speHysteresis->isHidden());
    QVERIFY(ui()->nedHysteresis->isHidden());
    // Version 1.0.0 has a default of 10 for parameter 1, unlike the 0 of the previous choice.
    QCOMPARE(ui()->speParameter1->value(), 10);
}

void tst_ConfigEditor::selectedVersionKeepsValues()
{
    // The version a device reports changes the presentation only.
    editor->SelectFwVersion(QStringLiteral("1.1.0"));
    pick(ui()->cbOutputMode, 5);
    ui()->speParameter1->setValue(33);
    ui()->speParameter3->setValue(44);

    // Row 3 is hidden under 1.3.0, but it keeps the 44 typed under 1.1.0.
    editor->SelectFwVersion(QStringLiteral("1.3.0"));
    QCOMPARE(ui()->speParameter1->value(), 33);
    QCOMPARE(ui()->speParameter3->value(), 44);
    QVERIFY(ui()->speParameter3->isHidden());
    QCOMPARE(ui()->lblParameter5->text(), QStringLiteral("Próg mocy [kW]:"));
    QCOMPARE(ui()->lblHysteresis->text(), QStringLiteral("Histereza regulatora:"));

    // An unknown version such as 2.0.0 is shown as 1.2.0.
    editor->SelectFwVersion(QStringLiteral("2.0.0"));
    QCOMPARE(ui()->cbDeviceVersion->currentText(), QStringLiteral("1.2.0"));
}

// A device record with the raw mode code 5 under firmware 0x010100 is shown at list index 5. It is
// collected back unchanged unless the operator picks another entry.
void tst_ConfigEditor::modeCode5ShownAsPowerGuardKept()
{
    TOutputCfg &out = seq->DeviceCfg.Outputs[0];
    // The six values are the mode, parameters 1 to 4 and parameter 5.
    out = {5, 7, 8, 9, 11, 12000};
    seq->Online.FirmwareVersion = 0x010100;
    editor->ConfigToForm();

    QCOMPARE(ui()->cbOutputMode->currentIndex(), 5);
    QCOMPARE(ui()->speParameter1->value(), 7);
    QCOMPARE(ui()->speParameter4->value(), 11);
    QCOMPARE(ui()->speParameter5->value(), 12000);

    // Left as shown, the device's code goes back as it came.
    TConfig cfg = seq->DeviceCfg;
    editor->FormToConfig(cfg);
    QCOMPARE(cfg.Outputs[0].Mode, quint16(5));
    QCOMPARE(cfg.Outputs[0].Param1, quint16(7));
    QCOMPARE(cfg.Outputs[0].Param4, quint16(11));
    QCOMPARE(cfg.Outputs[0].Param5, qint16(12000));

    // Another entry picked is stored as that entry's code.
    pick(ui()->cbOutputMode, 6);
    // Switching outputs stores the edited output, so the entry picked at index 6 reaches the
    // record as omOverVoltage.
    ui()->cbOutput->setCurrentIndex(1);
    QCOMPARE(seq->DeviceCfg.Outputs[0].Mode, quint16(omOverVoltage));
}

// Per firmware in the identification: the version shown, whether the hysteresis is edited in the
// spin field, and the decimal edit's text.
void tst_ConfigEditor::versionFromIdentification_data()
{
    QTest::addColumn<quint32>("firmware");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("spin");
    QTest::addColumn<QString>("hysteresisText");

    // Before any device was read the identification is all zeros.
    QTest::newRow("no device") << quint32(0) << "1.2.0" << false << "0.015";
    QTest::newRow("1.3.0") << quint32(0x010300) << "1.3.0" << false << "0.015";
    QTest::newRow("1.0.0") << quint32(0x010000) << "1.0.0" << true << "0.2";
}

void tst_ConfigEditor::versionFromIdentification()
{
    QFETCH(quint32, firmware);
    QFETCH(QString, shown);
    QFETCH(bool, spin);
    QFETCH(QString, hysteresisText);

    seq->Online.FirmwareVersion = firmware;
    seq->Online.SNPrefix = 12;
    seq->Online.SN = 3456;
    seq->Online.ProductionDate = {2020, 2, 30};
    seq->Online.LastSyncDateTime = {2024, 5, 6, 7, 8};
    // The stored hysteresis of 15 reads as 0.015 in the decimal edit.
    seq->DeviceCfg.Control.Hysteresis = 15;
    editor->ConfigToForm();

    QCOMPARE(ui()->cbDeviceVersion->currentText(), shown);
    QCOMPARE(!ui()->speHysteresis->isHidden(), spin);
    QCOMPARE(ui()->nedHysteresis->isHidden(), spin);
    QCOMPARE(ui()->nedHysteresis->text(), hysteresisText);
    // The spin field receives the stored 15 only when it is the one in use; otherwise it stays at
    // 0.
    QCOMPARE(ui()->speHysteresis->value(), spin ? 15 : 0);

    // The prefix 12 and number 3456 are padded to 012-0003456.
    QCOMPARE(form->statusText(0), QStringLiteral("Nr: 012-0003456"));
    QCOMPARE(form->statusText(1), FirmwareText(firmware));
    // 30 February is no date, so only the caption is shown.
    QCOMPARE(form->statusText(2), QStringLiteral("Data produkcji:"));
    QCOMPARE(form->statusText(3), QStringLiteral("Synch.: 2024-05-06 07:08"));

    TConfig cfg = seq->DeviceCfg;
    editor->FormToConfig(cfg);
    // Whichever control edits it, the hysteresis goes back as 15.
    QCOMPARE(cfg.Control.Hysteresis, qint16(15));
}

// Each row puts one bad value in one control. It gives the single message expected, the control
// that must get the focus and the tab that must be brought forward.
void tst_ConfigEditor::checkStopsAtFirstFailure_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cos");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("page");

    QTest::newRow("no power factor") << "nedPowerFactor"
                                     << "-" << false << "Nieprawidłowa wartość współczynnika mocy!"
                                     << "nedPowerFactor"
                                     << "tshConfig";
    QTest::newRow("tg above 1") << "nedPowerFactor"
                                << "1.01" << false << "Współczynnik mocy poza dopuszczlnym zakresem!"
                                << "nedPowerFactor"
                                << "tshConfig";
    // A cos of 0.706 means a tg of about 1.003, so it fails the same range as a tg of 1.01.
    QTest::newRow("cos 0.706") << "nedPowerFactor"
                               << "0.706" << true << "Współczynnik mocy poza dopuszczlnym zakresem!"
                               << "nedPowerFactor"
                               << "tshConfig";
    QTest::newRow("hysteresis 1.5") << "nedHysteresis"
                                    << "1.5" << false << "Nieprawidłowa wartość histerezy regulatora!"
                                    << "nedHysteresis"
                                    << "tshConfig";
    QTest::newRow("multiplier 0.5") << "nedCurrentMultiplier"
                                    << "0.5" << false << "Przekładnia prądowa poza dopuszczlnym zakresem!"
                                    << "nedCurrentMultiplier"
                                    << "tshConfig";
    QTest::newRow("stage power 3200.1") << "nedParameter5"
                                        << "3200.1" << false
                                        << "Nieprawidłowa wartość mocy zainstalowanego kondensatora/dławika!"
                                        << "nedParameter5"
                                        << "tshOutputs";
}

// The window is shown and active so that the focus set by the check can be read.
void tst_ConfigEditor::checkStopsAtFirstFailure()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(bool, cos);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, page);

    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // A valid starting form for 1.2.0 passes without any message, so the failure that follows
    // comes only from the row's value.
    editor->SelectFwVersion(QStringLiteral("1.2.0"));
    pick(ui()->cbOutputMode, 1);
    QVERIFY(editor->CheckConfig());
    QVERIFY(messages.isEmpty());

    if (cos)
        ui()->rbCos->click();
    // The online tab is in front, so the check must itself switch to the tab of the failing
    // control.
    ui()->pcMain->setCurrentWidget(ui()->tshOnline);
    form->findChild<TNumberEdit *>(control)->setText(text);
    // A later failure never hides an earlier one.
    if (control != QLatin1String("nedParameter5"))
        ui()->nedParameter5->setText(QStringLiteral("-4000"));

    // The check returns false and shows only the row's message, even when parameter 5 is also bad.
    QVERIFY(!editor->CheckConfig());
    QCOMPARE(messages, QStringList{message});
    QCOMPARE(ui()->pcMain->currentWidget()->objectName(), page);
    QVERIFY(form->focusWidget());
    QCOMPARE(form->focusWidget()->objectName(), focus);
    // The window stays as open as it was (a check during an operation leaves
    // it locked: tst_windowsession).
    QVERIFY(ui()->tshConfig->isEnabled());
    QVERIFY(ui()->btnSaveFile->isEnabled());
}

// What typing over the current multiplier leaves in the edit, where the caret ends, and whether
// the check then accepts the value.
void tst_ConfigEditor::currentMultiplierTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("accepted");

    // One decimal is kept and the rest dropped: 12.345 shows 12.3 with the caret after it at 4,
    // and 7.25 shows 7.2.
    QTest::newRow("12.345") << "12.345"
                            << "12.3" << 4 << true;
    // 5000 is held to the maximum, 1000.0.
    QTest::newRow("5000") << "5000"
                          << "1000.0" << 6 << true;
    // A cleared edit or a typed 0 shows 0.1, and the check still rejects it with the range
    // message.
    QTest::newRow("cleared") << ""
                             << "0.1" << 3 << false;
    QTest::newRow("0") << "0"
                       << "0.1" << 3 << false;
    QTest::newRow("7.25") << "7.25"
                          << "7.2" << 3 << true;
}

void tst_ConfigEditor::currentMultiplierTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, caret);
    QFETCH(bool, accepted);

    TNumberEdit *edit = ui()->nedCurrentMultiplier;
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    edit->setFocus();
    // Typing over the whole text, as the operator does.
    edit->selectAll();
    if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->cursorPosition(), caret);

    // Moving the focus away lets the edit react to losing it; its text must stay as shown.
    ui()->speRatedVoltage->setFocus();
    QCOMPARE(edit->text(), shown);
    QCOMPARE(editor->CheckConfig(), accepted);
    if (!accepted)
        QCOMPARE(messages, QStringList{QStringLiteral("Przekładnia prądowa poza dopuszczlnym zakresem!")});
}

void tst_ConfigEditor::powerFactorEntrySwitching()
{
    TNumberEdit *edit = ui()->nedPowerFactor;
    QCOMPARE(edit->text(), QStringLiteral("0.3"));
    edit->setText(QStringLiteral("0.484"));
    ui()->rbCos->click();
    QCOMPARE(edit->text(), QStringLiteral("0.900"));
    // The cos entry allows five characters and the tg entry six, one more for the sign.
    QCOMPARE(edit->maxLength(), 5);
    QVERIFY(!editor->tgSelected());
    // A click on the entry already chosen converts nothing.
    ui()->rbCos->click();
    QCOMPARE(edit->text(), QStringLiteral("0.900"));
    ui()->rbTg->click();
    QCOMPARE(edit->text(), QStringLiteral("0.484"));
    QCOMPARE(edit->maxLength(), 6);

    ui()->rbCos->click();
    // Nature index 1 leaves the cos text alone; the sign appears on the tg when converted back,
    // -0.484.
    ui()->rgNetworkNature->setItemIndex(1);
    QCOMPARE(edit->text(), QStringLiteral("0.900"));
    ui()->rbTg->click();
    QCOMPARE(edit->text(), QStringLiteral("-0.484"));

    // A cos of 0 has no tg.
    ui()->rbCos->click();
    // A cos of 0 has no finite tg, so the edit shows -0.000, with the sign of the nature chosen
    // earlier.
    edit->setText(QStringLiteral("0"));
    ui()->rbTg->click();
    QCOMPARE(edit->text(), QStringLiteral("-0.000"));
    // The cos entry keeps no sign.
    ui()->rbCos->click();
    edit->setText(QStringLiteral("-0.9"));
    QCOMPARE(edit->text(), QStringLiteral("0.9"));
}

// The network nature gives the sign of the tg. From tg -0.5 the collected cos is 1/√1.25 ≈ 0.894,
// stored as 894.
void tst_ConfigEditor::natureSignAndCollectedTarget()
{
    TNumberEdit *edit = ui()->nedPowerFactor;
    edit->setText(QStringLiteral("0.5"));
    ui()->rgNetworkNature->setItemIndex(1);
    QCOMPARE(edit->text(), QStringLiteral("-0.500"));
    TConfig cfg{};
    editor->FormToConfig(cfg);
    QCOMPARE(cfg.Control.Tg, qint16(-500));
    QCOMPARE(cfg.Control.Cos, quint16(894));

    ui()->rgNetworkNature->setItemIndex(0);
    QCOMPARE(edit->text(), QStringLiteral("0.500"));

    // In the cos entry the nature only gives the sign of the stored tg.
    ui()->rbCos->click();
    // In the cos entry, 0.9 is stored as 900, and the tg √(1/0.81 − 1) ≈ 0.484 takes the negative
    // sign of nature 1: -484.
    edit->setText(QStringLiteral("0.9"));
    ui()->rgNetworkNature->setItemIndex(1);
    QCOMPARE(edit->text(), QStringLiteral("0.9"));
    editor->FormToConfig(cfg);
    QCOMPARE(cfg.Control.Cos, quint16(900));
    QCOMPARE(cfg.Control.Tg, qint16(-484));

    // A record shown always comes in the tg entry.
    seq->DeviceCfg.Control.Tg = 250;
    editor->ConfigToForm();
    QVERIFY(editor->tgSelected());
    QCOMPARE(edit->text(), QStringLiteral("0.250"));
    QCOMPARE(ui()->rgNetworkNature->ItemIndex(), 0);
}

// The device clock with a valid day, and with 30 February. For the invalid day the pickers keep
// the values set at the start.
void tst_ConfigEditor::deviceClockToPickers_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");

    QTest::newRow("valid") << 28 << QDate(2021, 2, 28) << QTime(10, 11, 12);
    QTest::newRow("30 February") << 30 << QDate(2020, 5, 6) << QTime(1, 2, 3);
}

void tst_ConfigEditor::deviceClockToPickers()
{
    QFETCH(int, day);
    QFETCH(QDate, date);
    QFETCH(QTime, time);

    // The start values differ from the record in every field, so the valid row can only pass if
    // the record was copied in.
    ui()->dtpDate->setDateTime(QDateTime(QDate(2020, 5, 6), QTime(1, 2, 3)));
    ui()->dtpTime->setTime(QTime(22, 22, 22));
    ui()->chbSystemDateTime->setChecked(true);
    // The fields are year, month, day, hour, minute, second and automatic time change.
    seq->DeviceCfg.DateTime = {2021, 2, quint16(day), 10, 11, 12, 1};

    editor->ConfigDateTimeToForm();
    QCOMPARE(ui()->dtpDate->date(), date);
    QCOMPARE(ui()->dtpTime->time(), time);
    // Loading a device clock clears the system-time box and checks the automatic change box from
    // the record's 1.
    QVERIFY(ui()->chbAutoTimeChange->isChecked());
    QVERIFY(!ui()->chbSystemDateTime->isChecked());

    TConfig cfg{};
    // The pickers are collected back; for the invalid row that means 2020-05-06 01:02:03.
    editor->DateTimeToConfig(cfg);
    QCOMPARE(cfg.DateTime.Year, quint16(date.year()));
    QCOMPARE(cfg.DateTime.Day, quint16(date.day()));
    QCOMPARE(cfg.DateTime.Second, quint16(time.second()));
    QCOMPARE(cfg.DateTime.AutoTimeChange, quint16(1));
}

// Choosing another output stores everything edited for the current one, including its state boxes,
// before showing the new output's stored values.
void tst_ConfigEditor::outputChoiceKeepsEditedValues()
{
    // The stored -125 is shown with one decimal as -12.5; typing 7.5 stores 75.
    seq->DeviceCfg.Outputs[0] = {omStageL1, 20, 20, 20, 20, -125};
    seq->DeviceCfg.Outputs[1] = {omOverVoltage, 1, 2, 3, 4, 260};
    seq->FOutputStates[1] = {true, true};
    editor->ConfigToForm();
    QCOMPARE(ui()->nedParameter5->text(), QStringLiteral("-12.5"));
    // The state flags set for output 2 do not show on output 1.
    QVERIFY(!ui()->chbChangeState->isChecked());

    ui()->speParameter2->setValue(33);
    ui()->nedParameter5->setText(QStringLiteral("7.5"));
    ui()->chbChangeState->setChecked(true);
    pick(ui()->cbOutput, 1);
    QCOMPARE(form->FOutputIdx, 1);
    QCOMPARE(seq->DeviceCfg.Outputs[0].Param2, quint16(33));
    QCOMPARE(seq->DeviceCfg.Outputs[0].Param5, qint16(75));
    QVERIFY(seq->FOutputStates[0].ChangeState);
    QCOMPARE(ui()->cbOutputMode->currentText(), QStringLiteral("Przekroczenie napięcia"));
    QCOMPARE(ui()->lblParameter5->text(), QStringLiteral("Próg alarmu [V]:"));
    QCOMPARE(ui()->speParameter1->value(), 1);
    QCOMPARE(ui()->speParameter5->value(), 260);
    QVERIFY(ui()->chbState->isChecked());

    // Another mode loads its defaults; showing the output again puts back
    // what is stored.
    pick(ui()->cbOutputMode, 7);
    QCOMPARE(ui()->speParameter5->value(), 210);
    QCOMPARE(ui()->speParameter1->value(), 10);
    // While the sequencer is loading, leaving output 2 stores nothing, so its defaults never reach
    // the record and showing it again brings back 260 and 1.
    seq->FLoading = true;
    pick(ui()->cbOutput, 0);
    seq->FLoading = false;
    QCOMPARE(seq->DeviceCfg.Outputs[1].Mode, quint16(omOverVoltage));
    pick(ui()->cbOutput, 1);
    QCOMPARE(ui()->speParameter5->value(), 260);
    QCOMPARE(ui()->speParameter1->value(), 1);
}

// For modes without a fifth row, the value stored in parameter 5 must survive both switching
// outputs and collecting the form.
void tst_ConfigEditor::hiddenFifthRowKeepsStoredValue()
{
    seq->DeviceCfg.Outputs[0] = {omStage3Phase, 20, 20, 20, 20, -125};
    seq->DeviceCfg.Outputs[1] = {omOff, 10, 10, 10, 10, 77};
    seq->DeviceCfg.Outputs[2] = {omSupplyError, 10, 10, 10, 10, -5};
    editor->ConfigToForm();

    // Passing over outputs without a fifth row leaves their value alone.
    for (int i : {1, 2, 0})
        pick(ui()->cbOutput, i);
    QCOMPARE(seq->DeviceCfg.Outputs[1].Param5, qint16(77));
    QCOMPARE(seq->DeviceCfg.Outputs[2].Param5, qint16(-5));
    QCOMPARE(seq->DeviceCfg.Outputs[0].Param5, qint16(-125));

    pick(ui()->cbOutput, 1);
    TConfig cfg = seq->DeviceCfg;
    editor->FormToConfig(cfg);
    QCOMPARE(cfg.Outputs[1].Param5, qint16(77));
    QCOMPARE(cfg.Outputs[1].Mode, quint16(omOff));
}

// The display and backlight time rows appear only for mode 1 of their radio groups, and the screen
// choice only for mode 0.
void tst_ConfigEditor::displayAndBacklightRows()
{
    QVERIFY(!ui()->cbScreen->isHidden());
    QVERIFY(ui()->speScreenChangeTime->isHidden());
    QVERIFY(ui()->speScreenBacklightTime->isHidden());

    // Display mode 1, change time 17 and backlight time 30.
    seq->DeviceCfg.Display = {1, 17, 30};
    editor->ConfigToForm();
    QVERIFY(ui()->cbScreen->isHidden());
    QVERIFY(!ui()->lblScreenChangeTime->isHidden());
    QCOMPARE(ui()->speScreenChangeTime->value(), 17);
    QVERIFY(!ui()->lblScreenBacklightTime->isHidden());
    QCOMPARE(ui()->speScreenBacklightTime->value(), 30);

    // Back to index 0 in both groups, which hides the time rows again. The collected record then
    // has 0 for the mode and for the backlight time.
    ui()->rgDisplayMode->setItemIndex(0);
    ui()->rgScreenBacklight->setItemIndex(0);
    QVERIFY(!ui()->lblScreen->isHidden());
    QVERIFY(ui()->speScreenChangeTime->isHidden());
    QVERIFY(ui()->speScreenBacklightTime->isHidden());
    TConfig cfg = seq->DeviceCfg;
    editor->FormToConfig(cfg);
    QCOMPARE(cfg.Display.Mode, quint16(0));
    QCOMPARE(cfg.Display.BacklightTime, quint16(0));
}

QTEST_MAIN(tst_ConfigEditor)
#include "tst_configeditor.moc"
