/*
 * The window's device session creates the Modbus component, the sequencer that runs operations
 * over it and the views that show the results, and then serves as that sequencer's host. Button
 * clicks go straight to sequencer calls, and the sequencer calls back through the host methods
 * here, which set status panels, drive the progress dialog, raise message boxes and copy data
 * between the editor and the form. The window's profileHeld and mayClose hooks capture this
 * object, so their answers come from it. The progress dialog is shared with the window through
 * form->FProgressForm, which may be null at any call, so each progress method checks it first.
 */
#include "app/ui/mainformsession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <memory>
#include <utility>

#include "app/configbackup.h"
#include "app/notifications.h"
#include "app/sequencer.h"
#include "app/ui/clockview.h"
#include "app/ui/configchangesdialog.h"
#include "app/ui/configeditor.h"
#include "app/ui/configfiles.h"
#include "app/ui/countersview.h"
#include "app/ui/mainform.h"
#include "app/sequencertexts.h"
#include "app/ui/messagebox.h"
#include "app/ui/onlineview.h"
#include "app/ui/profilecommands.h"
#include "app/ui/reportcommands.h"
#include "app/ui/progressform.h"
#include "app/ui/scancommand.h"
#include "device/configdiff.h"
#include "device/ui/radiogroup.h"
#include "modbus/modbusdevice.h"
#include "ui_mainform.h"

// Members are initialised in their declared order, which matches the order written here: the
// sequencer takes the device it drives and this object as its host, and the editor, online view,
// files and profile parts take the sequencer, so each must exist before the next one.
TMainFormSession::TMainFormSession(TMainForm *form)
    : QObject(form), form(form), mdbsdvcMain(new TModbusDevice(this)),
      FSequencer(new TSequencer(mdbsdvcMain, this, this)), FEditor(new TConfigEditor(form, FSequencer)),
      FOnline(new TOnlineView(form, FSequencer)), FFiles(new TConfigFiles(form, FSequencer, FEditor)),
      FCounters(new TCountersView(form)), FClock(new TClockView(form)),
      FProfile(new TProfileCommands(form, FSequencer))
{
    // The engine is created as a child of this session, so the window's pointer to it stays valid
    // only as long as the session does.
    form->mdbsdvcMain = mdbsdvcMain;
    // Answered from the sequencer's profile, through hasProfile.
    form->profileHeld = [this] { return hasProfile(); };
    // The dialog's cancel reaches the window's subscriber, and from there the
    // running operation.
    connect(form, &TMainForm::readingBreakRequested, this, &TMainFormSession::breakReading);
    // A configuration that went to the device leaves nothing unsaved on the form.
    connect(FSequencer, &TSequencer::operationSucceeded, this, [this](TMachineState state) {
        // Only a write of the form's own configuration clears the edited mark; a write taken from
        // a file leaves the form's edits as they are.
        if (state == TMachineState::msWaitForWriteRS485Config && !FSequencer->FWriteFromFile)
            FEditor->markFormSaved();
    });
    form->mayClose = [this] { return mayClose(); };
    // Needs FProfile, which is built in the initialiser list above, because the three profile
    // buttons connect straight to it.
    connectControls();
    new TReportCommands(form, FSequencer, FEditor, this);
    new TScanCommand(form, this);
}

// This runs before the QObject base tears down its children, so the sequencer is deleted while
// this object is still whole as its host.
TMainFormSession::~TMainFormSession()
{
    // The sequencer reaches this host until it goes.
    delete FSequencer;
    FSequencer = nullptr;
}

// Each command button goes to a session method, except the three profile buttons, which go
// straight to the profile commands.
void TMainFormSession::connectControls()
{
    Ui::TMainForm *ui = form->widgets();
    connect(ui->btnReadDevice, &QPushButton::clicked, this, &TMainFormSession::btnReadDeviceClick);
    connect(ui->btnWriteDevice, &QPushButton::clicked, this, &TMainFormSession::btnWriteDeviceClick);
    connect(ui->btnCompareDevice, &QPushButton::clicked, this, &TMainFormSession::btnCompareDeviceClick);
    connect(ui->btnOnline, &QPushButton::clicked, this, &TMainFormSession::btnOnlineClick);
    connect(ui->btnReadDT, &QPushButton::clicked, this, &TMainFormSession::btnReadDTClick);
    connect(ui->btnWriteDT, &QPushButton::clicked, this, &TMainFormSession::btnWriteDTClick);
    connect(ui->btnAutoConfig, &QPushButton::clicked, this, &TMainFormSession::btnAutoConfigClick);
    connect(ui->btnFactorySettings, &QPushButton::clicked, this, &TMainFormSession::btnFactorySettingsClick);
    connect(ui->btnReset, &QPushButton::clicked, this, &TMainFormSession::btnResetClick);
    connect(ui->btnDeleteCounters, &QPushButton::clicked, this, &TMainFormSession::btnDeleteCountersClick);
    connect(ui->btnReadProfile, &QPushButton::clicked, FProfile, &TProfileCommands::btnReadProfileClick);
    connect(ui->btnLoadProfile, &QPushButton::clicked, FProfile, &TProfileCommands::btnLoadProfileClick);
    connect(ui->btnSaveProfile, &QPushButton::clicked, FProfile, &TProfileCommands::SaveProfileAs);
    connect(ui->rgWorkMode, &TRadioGroup::itemClicked, this, &TMainFormSession::rgWorkModeClick);
    // clicked is not emitted by setChecked, so only the operator's own click switches the output.
    connect(ui->chbState, &QCheckBox::clicked, this, &TMainFormSession::chbStateClick);
    // toggled also fires when code sets the box, which keeps chbState's visibility in step with
    // it.
    connect(ui->chbChangeState, &QCheckBox::toggled, this, &TMainFormSession::chbChangeStateClick);
}

void TMainFormSession::breakReading()
{
    FSequencer->breakReading();
}

bool TMainFormSession::hasProfile() const
{
    return !FSequencer->Profile.isEmpty();
}

// ---------------------------------------------------------------- commands

void TMainFormSession::btnReadDeviceClick()
{
    // Reading replaces what the form shows, so unsaved edits are only thrown away after the
    // operator answers Yes; with no edits the read starts at once.
    if (FEditor->formEdited() && !AskQuestion(SeqText::AskDiscardEdits))
        return;
    FSequencer->readConfig();
}

void TMainFormSession::btnWriteDeviceClick()
{
    FSequencer->writeConfig();
}

void TMainFormSession::btnCompareDeviceClick()
{
    FSequencer->compareWithDevice();
}

void TMainFormSession::btnOnlineClick()
{
    FSequencer->toggleOnline();
}

void TMainFormSession::btnReadDTClick()
{
    FSequencer->readDateTime();
}

void TMainFormSession::btnWriteDTClick()
{
    FSequencer->writeDateTime();
}

void TMainFormSession::btnAutoConfigClick()
{
    FSequencer->autoConfig();
}

void TMainFormSession::btnFactorySettingsClick()
{
    FSequencer->factorySettings();
}

void TMainFormSession::btnResetClick()
{
    FSequencer->reset();
}

void TMainFormSession::btnDeleteCountersClick()
{
    // The selections from the counters page are passed as they stand; the counters page decides
    // which counters the masks pick.
    FSequencer->deleteCounters(FCounters->workTimeMask(), FCounters->switchOnMask(), FCounters->energyTicked());
}

void TMainFormSession::rgWorkModeClick()
{
    Ui::TMainForm *ui = form->widgets();
    // Only option index 1 offers chbChangeState. Calling chbChangeStateClick then fixes chbState
    // too: for example, leaving index 1 hides both boxes even though chbChangeState stays checked.
    ui->chbChangeState->setVisible(ui->rgWorkMode->ItemIndex() == 1);
    chbChangeStateClick();
    // Ignored while the group shows a reply.
    FSequencer->setWorkMode();
}

void TMainFormSession::chbChangeStateClick()
{
    Ui::TMainForm *ui = form->widgets();
    // chbState shows only when both conditions hold: mode index 1 is selected and chbChangeState
    // is ticked.
    ui->chbState->setVisible(ui->rgWorkMode->ItemIndex() == 1 && ui->chbChangeState->isChecked());
}

void TMainFormSession::chbStateClick()
{
    FSequencer->switchOutput();
}

// ---------------------------------------------------------------- host

TConnectionSettings TMainFormSession::connectionSettings() const
{
    // The settings are collected fresh on each call, so the sequencer uses whatever the panel
    // shows at the moment it asks. A speed text that is not a whole number gives 0 through toInt.
    Ui::TMainForm *ui = form->widgets();
    TConnectionSettings c;
    c.interface = form->FInterface;
    c.comNumber = form->GetComNumber();
    c.modbusAddress = ui->speConnectionAddress->value();
    c.speed = ui->cbConnectionSpeed->currentText().toInt();
    c.frame = ui->cbConnectionFrame->currentText();
    c.ethIP = ui->jipaIPAddress->text();
    c.ethPort = ui->speTCPPort->value();
    return c;
}

bool TMainFormSession::askQuestion(const QString &text)
{
    return AskQuestion(text);
}

// Returns an empty string when backups before writes are turned off.
QString TMainFormSession::configBackupRoot() const
{
    // Beside Konfiguracje.
    return form->BackupBeforeWrite ? QDir(form->DocumentsPath).filePath(ConfigBackupText::Folder) : QString();
}

bool TMainFormSession::confirmConfigChanges(const QList<TConfigChange> &changes)
{
    // With no differences the operator gets a plain Yes/No question instead of an empty list;
    // otherwise the dialog lists the changes and its answer decides.
    if (changes.isEmpty())
        return AskQuestion(ConfigDiffText::NoChangesAsk);
    return TConfigChangesDialog::ask(form, changes, TConfigChangesDialog::Purpose::BeforeWrite);
}

void TMainFormSession::showConfigComparison(const QList<TConfigChange> &changes)
{
    // This is the same dialog, used only to show the changes; its answer is ignored.
    TConfigChangesDialog::ask(form, changes, TConfigChangesDialog::Purpose::Comparison);
}

bool TMainFormSession::confirmProfileAppend(const QString &file, const QString &newest, const QString &serial)
{
    // The placeholders are filled in order: the file path with native separators, then newest,
    // then serial.
    return AskQuestion(SeqText::AskProfileAppend.arg(QDir::toNativeSeparators(file), newest, serial));
}

void TMainFormSession::partialProfileRead(const QString &text)
{
    FProfile->offerPartialProfile(text);
}

TProfileFileChoice TMainFormSession::profileFileMismatch(const QString &text)
{
    // There are only two outcomes: agreeing to the full read gives FullReadIntoNewFile, and any
    // other answer gives Stop.
    return FProfile->askFullRead(text) ? TProfileFileChoice::FullReadIntoNewFile : TProfileFileChoice::Stop;
}

void TMainFormSession::saveProfileAsNew(const QString &oldFile)
{
    FProfile->saveAsNewFile(oldFile);
}

QString TMainFormSession::documentsRelative(const QString &path) const
{
    // With documents folder D:/Docs, the path D:/Docs/Kopie/a.cfg becomes Kopie\a.cfg on Windows;
    // a path outside the folder comes back starting with "..".
    return QDir::toNativeSeparators(QDir(form->DocumentsPath).relativeFilePath(path));
}

void TMainFormSession::showWriteStopped(const TWriteStopped &stopped)
{
    const QString text = SeqText::writeStoppedText(stopped, documentsRelative(stopped.backupPath), SeqText::RestoreHint);
    // Without a backup only the error is shown; with one, the box offers the restore action on its
    // Retry button, and choosing it starts restoreFromBackup.
    if (stopped.backupPath.isEmpty()) {
        ShowErrorBox(text);
        return;
    }
    if (ShowErrorWithAction(text, SeqText::RestoreButton))
        restoreFromBackup(stopped.backupPath);
}

void TMainFormSession::restoreFromBackup(const QString &backupPath)
{
    // Asked from inside the failing operation: its link closes first.
    const auto start = [this, backupPath] { FSequencer->writeConfigFile(backupPath); };
    // Even when the sequencer is idle, the write is deferred to the next pass of the event loop,
    // so the message box's caller unwinds first.
    if (FSequencer->isIdle()) {
        QTimer::singleShot(0, this, start);
        return;
    }
    // Otherwise the write waits for the running operation to end. The shared pointer lets the
    // lambda reach its own connection and disconnect after the first signal, so one request gives
    // one restore.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(FSequencer, &TSequencer::operationEnded, this, [this, start, connection] {
        disconnect(*connection);
        // The write is deferred again, so it starts only after every slot on operationEnded has
        // returned.
        QTimer::singleShot(0, this, start);
    });
}

// True lets the window close. Save closes it only if the save reports success, Discard always
// closes it, and Cancel or dismissing the box keeps it open.
bool TMainFormSession::mayClose()
{
    if (!FEditor->formEdited())
        return true;
    switch (AskSaveBeforeClose(SeqText::AskSaveBeforeClose)) {
    case QMessageBox::Save:
        return FFiles->btnSaveFileClick();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void TMainFormSession::requestWaiting(bool waiting)
{
    // There are two cases. With no dialog open, one is opened just for the wait, indeterminate and
    // marked FWaitDialogOnly. With an operation's dialog already open, the state of its cancel
    // button is remembered and the button is shown.
    if (waiting) {
        if (!form->FProgressForm) {
            form->ShowProgress(SeqText::CaptionWaiting, SeqText::WaitingForDevice, true);
            // ShowProgress may leave no dialog, hence the check.
            if (form->FProgressForm)
                form->FProgressForm->setIndeterminate(true);
            FWaitDialogOnly = true;
        } else {
            FCancelShownBefore = form->FProgressForm->VisibleCancelButton();
            form->FProgressForm->setVisibleCancelButton(true);
        }
        return;
    }
    // std::exchange reads and clears the flag in one step. A dialog opened here for the wait is
    // closed here; an operation's own dialog only gets its cancel button back as it was.
    if (std::exchange(FWaitDialogOnly, false))
        form->CloseProgress();
    else if (form->FProgressForm)
        form->FProgressForm->setVisibleCancelButton(FCancelShownBefore);
}

void TMainFormSession::reportDone(const QString &text)
{
    form->ShowResult(text);
}

bool TMainFormSession::tgSelected() const
{
    return FEditor->tgSelected();
}

bool TMainFormSession::checkAndCollectConfig(TConfig &cfg)
{
    if (!FEditor->CheckConfig())
        return false;
    FEditor->FormToConfig(cfg);
    return true;
}

void TMainFormSession::dateTimeToConfig(TConfig &cfg)
{
    FEditor->DateTimeToConfig(cfg);
}

int TMainFormSession::workModeIndex() const
{
    return form->widgets()->rgWorkMode->ItemIndex();
}

bool TMainFormSession::changeStateChecked() const
{
    return form->widgets()->chbChangeState->isChecked();
}

bool TMainFormSession::stateChecked() const
{
    return form->widgets()->chbState->isChecked();
}

int TMainFormSession::outputIndex() const
{
    return form->FOutputIdx;
}

void TMainFormSession::setStatus(int panel, const QString &text, std::source_location caller)
{
    // The host numbers panels from 1 and the window indexes them from 0, so panel 1 becomes index
    // 0; an index outside the bar is ignored by the window.
    form->SetStatus(text, panel - 1, caller);
}

void TMainFormSession::lockControls()
{
    // The window's state copies the sequencer's current state while controls are locked; unlocking
    // resets it to msNone.
    form->FState = FSequencer->FState;
    form->LockControls();
}

void TMainFormSession::unlockControls()
{
    form->FState = TMachineState::msNone;
    form->UnlockControls();
}

void TMainFormSession::setBusyCursor()
{
    // Keeps the cursor shown before the hourglass, so restoreCursor brings that cursor back rather
    // than always the arrow.
    form->FCursor = form->SetBusyCursor();
}

void TMainFormSession::restoreCursor()
{
    form->RestoreCursor(form->FCursor);
}

void TMainFormSession::setOnlineRunning(bool running)
{
    form->setOnlineRunning(running);
}

bool TMainFormSession::onlineRunning() const
{
    return form->onlineRunning();
}

void TMainFormSession::showProgress(const QString &caption, const QString &description, bool cancel)
{
    form->ShowProgress(caption, description, cancel);
}

void TMainFormSession::setProgressPosition(int percent)
{
    // Progress calls do nothing when no dialog is open.
    if (form->FProgressForm)
        form->FProgressForm->setPosition(percent);
}

void TMainFormSession::incProgressPosition(int percent)
{
    if (form->FProgressForm)
        form->FProgressForm->IncPosition(percent);
}

void TMainFormSession::setProgressDescription(const QString &text)
{
    if (form->FProgressForm)
        form->FProgressForm->setDescription(text);
}

void TMainFormSession::progressLog(const QString &line)
{
    if (form->FProgressForm)
        form->FProgressForm->log(line);
}

void TMainFormSession::closeProgress()
{
    // Clearing the flag first means a later requestWaiting(false) finds no dialog of its own to
    // close.
    FWaitDialogOnly = false;
    form->CloseProgress();
}

void TMainFormSession::showError(const QString &text)
{
    ShowErrorBox(text);
}

bool TMainFormSession::showInformation(const QString &text)
{
    return ShowInformationBox(text);
}

void TMainFormSession::configToForm()
{
    FEditor->ConfigToForm();
}

void TMainFormSession::configDateTimeToForm()
{
    FEditor->ConfigDateTimeToForm();
    // Once the date and time are on the form, the clock view follows the device.
    FClock->followDevice();
}

void TMainFormSession::selectFwVersion(const QString &version)
{
    FEditor->SelectFwVersion(version);
}

void TMainFormSession::onlineCycleDone()
{
    FOnline->RefreshTree();
}

void TMainFormSession::onlineStopped()
{
    FOnline->ShowP15(0);
}

void TMainFormSession::showWorkMode(int index)
{
    form->widgets()->rgWorkMode->setItemIndex(index);
}

void TMainFormSession::showProfile()
{
    FProfile->ShowProfile();
}

void TMainFormSession::trace(const QString &line)
{
    // Trace lines reach the window's debug log only when WithDebug is set; otherwise they are
    // dropped.
    if (form->WithDebug)
        form->TraceDebug(line);
}
