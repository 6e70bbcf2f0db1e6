// The real window, offscreen, driving the simulator through its own buttons:
// the configuration read fills the form, a write sends what the form holds,
// the clock and the counters, the online tables, the profile download and
// every fault ending idle with the window usable.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QDialog>
#include <QTableWidget>
#include <QFileDialog>
#include <QMessageBox>

#include "app/sequencer.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"
#include "app/sequencertexts.h"
#include "app/ui/clockview.h"
#include "app/ui/mainform.h"
#include "app/ui/mainformsession.h"
#include "app/ui/progressform.h"
#include "app/ui/messagebox.h"
#include "app/ui/configeditor.h"
#include "app/ui/configfiles.h"
#include "app/ui/profilecommands.h"
#include "device/configdiff.h"
#include "profile/ui/exportactions.h"
#include "device/ui/radiogroup.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "support/simprocess.h"
#include "ui_mainform.h"

// Drives the real main window and its session against the simulator started by SimProcess,
// pressing the window's own buttons and checking the form, the status and result texts, the
// messages shown and the requests the simulator logged. Each test gets a fresh temporary folder
// that serves as the executable's folder, a fresh form, and a MessageBox handler that files every
// message as an error, an information or a question and answers it. A 20 ms timer watches for
// modal dialogs, answers the list of changes and real message boxes, and notes what was in front
// of them. The press and cancelFromDialog helpers wait until the sequencer is idle with the link
// closed, and idleWindow is the common end check.
class tst_WindowSession : public QObject
{
    Q_OBJECT

    SimProcess sim;
    // A fresh folder per test; the form takes a file inside it as its executable path, so the ini
    // files, the backups under Kopie and the profiles under Profile that the tests look for land
    // here.
    std::unique_ptr<QTemporaryDir> dir;
    // Recreated by init and destroyed in cleanup before the simulator stops;
    // statusTraceNamesTheSequencerRoutine replaces it in the middle of its test.
    std::unique_ptr<TMainForm> form;
    // Created in init with the form as its argument; the profile commands, config editor, config
    // files and clock view that the tests reach all come through it.
    TMainFormSession *session = nullptr;
    // Texts of every message the handler saw, sorted by icon: Critical into errors, Information
    // into infos, any other icon into questions. They gather across a whole test unless the test
    // clears them.
    QStringList errors, infos, questions;
    // Counts calls of the table opener hooked in init, one for each time the profile commands
    // would show the profile table.
    int tables = 0;
    // The list of changes before a write: the rows seen and the button pressed.
    QStringList changeRows;
    // Object name of the button that answerChangesDialog clicks in the list of changes: btnWrite
    // goes on with the write, btnCancel drops it.
    QString changesButton = QStringLiteral("btnWrite");
    // Polls every 20 ms; its timeout still arrives while a modal dialog runs its own event loop,
    // which is how an open dialog gets answered.
    QTimer changesAnswerer;
    // Replaces the usual answers of the message boxes when set.
    std::function<QMessageBox::StandardButton(const QString &, QMessageBox::Icon, QMessageBox::StandardButtons)>
        answer;
    // Real boxes and dialogs seen while open: what was in front of them.
    struct ModalSeen {
        // The box text for a message box, the dialog's object name otherwise.
        QString what;
        // Whether the progress form existed and was visible when the modal was seen.
        bool progressShown;
        // Whether the application's override cursor was the wait cursor at that moment.
        bool busyCursor;
    };
    // Filled only by answerChangesDialog, in the order the modals appeared;
    // questionsAreNotCoveredByTheProgress compares it.
    QList<ModalSeen> modalsSeen;

    // Generated widgets of the current form; usable only while form is set.
    Ui::TMainForm *ui() const { return form->widgets(); }
    // The sequencer that runs operations; tests wait on its isIdle and operationEnded and inspect
    // its device and profile.
    TSequencer *seq() const { return session->sequencer(); }

    // Starts the simulator with the given arguments and points the connection fields at it:
    // Ethernet, the local address, the simulator's port and device address 1. Returns false if the
    // simulator did not start or if the form's interface did not follow the radio group.
    bool connectToSim(const QStringList &args = {})
    {
        if (!sim.start(args))
            return false;
        // Setting the radio group is expected to update FInterface, which the return value checks.
        ui()->rgInterface->setItemIndex(itEthernet);
        ui()->jipaIPAddress->setText(QStringLiteral("127.0.0.1"));
        ui()->speTCPPort->setValue(sim.port);
        ui()->speConnectionAddress->setValue(1);
        return form->FInterface == itEthernet;
    }

    // Presses a button and waits until the window is idle again.
    bool press(QPushButton *button, int ms = 20000)
    {
        // A disabled button would ignore the click and the waits below would report the old state,
        // so this counts as a failure at once.
        if (!button->isEnabled())
            return false;
        int ended = 0;
        // The lambda holds a reference to a local counter, so the connection must be dropped
        // before returning.
        const auto c = connect(seq(), &TSequencer::operationEnded, this, [&ended] { ++ended; });
        button->click();
        QDeadlineTimer deadline(ms);
        // Stops waiting at the first of: the operation ended, the sequencer reported idle, or the
        // deadline passed.
        while (!ended && !seq()->isIdle() && !deadline.hasExpired())
            QTest::qWait(5);
        while (!ended && !deadline.hasExpired() && !seq()->isIdle())
            QTest::qWait(5);
        // An operation that started ends with the link closed.
        while (seq()->device()->Connected() && !deadline.hasExpired())
            QTest::qWait(5);
        // Without this the connection would outlive the frame, and the next operation would write
        // through a dangling reference.
        disconnect(c);
        // Success means idle with the link closed; a time-out returns false.
        return seq()->isIdle() && !seq()->device()->Connected();
    }

    // Waits until the progress dialog shows a cancel button and `ready`
    // holds, clicks "Przerwij" in it, and waits until the window is idle.
    bool cancelFromDialog(const std::function<bool()> &ready, int ms = 30000)
    {
        // One deadline covers both the wait for the dialog and the wait for idle after the click.
        QDeadlineTimer deadline(ms);
        // ready() is called only once FProgressForm exists, so the predicates passed in may
        // dereference it.
        while (!(form->FProgressForm && ready()) && !deadline.hasExpired())
            QTest::qWait(5);
        // The dialog never appeared in time, so there is nothing to cancel.
        if (!form->FProgressForm)
            return false;
        auto *cancel = form->FProgressForm->findChild<QPushButton *>(QStringLiteral("btnCancel"));
        // Only a visible button labelled Przerwij counts; otherwise the call fails without
        // clicking.
        if (!cancel || !cancel->isVisible() || cancel->text() != QStringLiteral("Przerwij"))
            return false;
        // A real mouse click, so the dialog's own handling runs as it would for an operator.
        QTest::mouseClick(cancel, Qt::LeftButton);
        // After the click the operation has to go idle and close the link; the return value checks
        // idle only.
        while (!(seq()->isIdle() && !seq()->device()->Connected()) && !deadline.hasExpired())
            QTest::qWait(5);
        return seq()->isIdle();
    }

    // Timer slot that answers whatever modal dialog is active. A QMessageBox is recorded by its
    // text and gets its Tak or OK button. The list of changes (object name ConfigChangesDialog) is
    // recorded by name, its rows are copied into changeRows and changesButton is clicked. Any
    // other dialog is left open.
    void answerChangesDialog()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The snapshot is taken before any click, so it shows what was in front while the modal
        // was open.
        const QCursor *cursor = QGuiApplication::overrideCursor();
        const ModalSeen seen{dialog->objectName(), form->FProgressForm && form->FProgressForm->isVisible(),
                             cursor && cursor->shape() == Qt::WaitCursor};
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            // A real box: its first button that goes on ("Tak", "OK").
            modalsSeen << ModalSeen{box->text(), seen.progressShown, seen.busyCursor};
            // Buttons with other labels are not clicked; a box without Tak or OK stays open for
            // the next tick.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("Tak") || b->text() == QStringLiteral("OK")) {
                    b->click();
                    return;
                }
            return;
        }
        // Other dialogs are neither recorded nor answered.
        if (dialog->objectName() != QStringLiteral("ConfigChangesDialog"))
            return;
        modalsSeen << seen;
        // Each row becomes name: old → new from columns 0, 1 and 2, for example Napięcie znam.
        // baterii [V]: 400 → 410.
        if (auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblChanges")))
            for (int row = 0; row < table->rowCount(); ++row)
                changeRows << table->item(row, 0)->text() + QStringLiteral(": ") + table->item(row, 1)->text() +
                                  QStringLiteral(" → ") + table->item(row, 2)->text();
        // If the button named in changesButton is missing, the dialog stays open.
        if (auto *button = dialog->findChild<QPushButton *>(changesButton))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    // The end state every operation must return to: panel 4 says Port zamknięty., the
    // configuration tab and the read button are enabled, the device's MaxRepeat is back to 3 and
    // no progress form exists.
    bool idleWindow() const
    {
        return form->statusText(4) == QStringLiteral("Port zamknięty.") && ui()->tshConfig->isEnabled() &&
               ui()->btnReadDevice->isEnabled() && seq()->device()->MaxRepeat() == 3 && !form->FProgressForm;
    }

private slots:
    // Runs before each test function and rebuilds all per-test state.
    void init()
    {
        errors.clear();
        infos.clear();
        questions.clear();
        tables = 0;
        changeRows.clear();
        changesButton = QStringLiteral("btnWrite");
        changesAnswerer.setInterval(20);
        // UniqueConnection keeps a single connection even though init runs for every test; without
        // it the slot would run once more for each test already run.
        connect(&changesAnswerer, &QTimer::timeout, this, &tst_WindowSession::answerChangesDialog,
                Qt::UniqueConnection);
        changesAnswerer.start();
        // With no answer set, the handler below falls back to Yes for a Warning and Ok for any
        // other icon.
        answer = {};
        modalsSeen.clear();
        // Every message goes through this handler instead of a real box, until a test clears it.
        MessageBox::setHandler(
            [this](const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
                if (icon == QMessageBox::Critical)
                    errors << text;
                else if (icon == QMessageBox::Information)
                    infos << text;
                else
                    questions << text;
                // A test's own answer overrides the default, but the text is filed first.
                if (answer)
                    return answer(text, icon, buttons);
                return icon == QMessageBox::Warning ? QMessageBox::Yes : QMessageBox::Ok;
            });
        // Replacing the unique_ptr deletes the previous test's folder.
        dir = std::make_unique<QTemporaryDir>();
        TMainForm::TEnvironment env;
        env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
        // Every folder counts as writable, so the form keeps its files in the temporary folder.
        env.isWritableDir = [](const QString &) { return true; };
        form = std::make_unique<TMainForm>(env);
        session = new TMainFormSession(form.get());
        // Replaces opening the profile table with a counter that the tests compare.
        session->profileCommands()->setTableOpener([this] { ++tables; });
        // Shown so that isVisible checks and real modal dialogs behave as they do on screen.
        form->show();
    }
    // Runs after each test function, including one that failed.
    void cleanup()
    {
        // Stopped first, because the slot reads form, which is destroyed next.
        changesAnswerer.stop();
        form.reset();
        sim.stop();
        MessageBox::setHandler({});
        // Clears any folder set by cancelEndsTheWaitForASilentDevice, so the next test does not
        // read its ten-minute time-out.
        TServiceConf::SetFolder(QString());
    }

    // Full round trip: read, edit the rated voltage, cancel a write, write, then read back what
    // the device holds.
    void readEditWriteReadBack()
    {
        // Firmware 1.3.0 is passed to the simulator and checked in status panel 1 and in the
        // version combo.
        QVERIFY(connectToSim({QStringLiteral("--fw"), QStringLiteral("1.3.0")}));
        QVERIFY(press(ui()->btnReadDevice));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        QVERIFY(idleWindow());
        QCOMPARE(form->statusText(0), QStringLiteral("Nr: 021-1234567"));
        QCOMPARE(form->statusText(1), QStringLiteral("Fw.: 1.3.0"));
        QCOMPARE(ui()->cbDeviceVersion->currentText(), QStringLiteral("1.3.0"));
        QCOMPARE(ui()->speRatedVoltage->value(), 400);

        // Change the rated voltage on the form; the list of changes says so,
        // and "Anuluj" there writes nothing.
        ui()->speRatedVoltage->setValue(410);
        changesButton = QStringLiteral("btnCancel");
        QVERIFY(press(ui()->btnWriteDevice));
        QCOMPARE(changeRows, QStringList{QStringLiteral("Napięcie znam. baterii [V]: 400 → 410")});
        // Nothing reached the simulator, because Anuluj in the list of changes stopped the write.
        QVERIFY(sim.writes().isEmpty());

        // "Zapisz" writes it, after a backup beside the configurations.
        changesButton = QStringLiteral("btnWrite");
        QVERIFY(press(ui()->btnWriteDevice));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        // questions gathers across both write presses; two are expected in all.
        QCOMPARE(questions.size(), 2);
        const QStringList log = sim.writes();
        // A whole configuration write is sixteen logged requests;
        // questionsAreNotCoveredByTheProgress counts 32 for two writes.
        QCOMPARE(log.size(), 16);
        // The second logged request carries the new voltage at its end.
        QVERIFY(log[1].endsWith(QStringLiteral(" 410")));
        const QStringList backups =
            QDir(dir->filePath(QStringLiteral("Kopie/021-1234567"))).entryList({QStringLiteral("*.qzm")});
        // Two .qzm files are expected in the serial number's backup folder after this write.
        QCOMPARE(backups.size(), 2);
        QVERIFY2(form->resultText().startsWith(QStringLiteral("Zapisano konfigurację do urządzenia; kopia: Kopie/021-1234567/")),
                 qPrintable(form->resultText()));

        // A form value that differs from the device, so the read below must overwrite it; getting
        // 410 back shows the write stuck.
        ui()->speRatedVoltage->setValue(230);
        QVERIFY(press(ui()->btnReadDevice));
        QCOMPARE(ui()->speRatedVoltage->value(), 410);
    }

    // A device exception during a read ends in one error message and an idle, usable window.
    void faultEndsIdleWithMessage()
    {
        QVERIFY(connectToSim({QStringLiteral("--fault"), QStringLiteral("exception:3:2")}));
        QVERIFY(press(ui()->btnReadDevice));
        // The exact text the window shows for this exception.
        QCOMPARE(errors, QStringList{QStringLiteral("Nieprawidłowy adres początkowy lub końcowy (kod: 22)!")});
        QVERIFY(idleWindow());
        // The window is usable: the next read works.
        QVERIFY(press(ui()->btnReadDevice));
        // The second read adds no error.
        QCOMPARE(errors.size(), 1);
    }

    // A clock write with automatic time change, then clearing three chosen work-time counters.
    void clockAndCounters()
    {
        QVERIFY(connectToSim());
        // With this box checked, the logged clock write is expected to end in 1.
        ui()->chbAutoTimeChange->setChecked(true);
        QVERIFY(press(ui()->btnWriteDT));
        QVERIFY(sim.writes().last().startsWith(QStringLiteral("16 7 ")));
        QVERIFY(sim.writes().last().endsWith(QStringLiteral(" 1")));

        ui()->chbWorkTimeCntr1->click();
        ui()->chbWorkTimeCntr3->click();
        ui()->chbWorkTimeCntr12->click();
        // Checking three of the counters leaves the select-all box partially checked.
        QCOMPARE(ui()->chbCheckAllWTC->checkState(), Qt::PartiallyChecked);
        QVERIFY(press(ui()->btnDeleteCounters));
        // A single logged request covers all three chosen counters.
        QCOMPARE(sim.writes().last(), QStringLiteral("16 19 2053 0 0"));
        QVERIFY(idleWindow());
    }

    // Online readings fill the tables until the same button stops them.
    void onlineTablesFillAndStop()
    {
        QVERIFY(connectToSim());
        ui()->btnOnline->click();
        // Four rows in the power table and a value in the first voltage row show that readings
        // arrived; each wait allows 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(ui()->vstPower->model() && ui()->vstPower->model()->rowCount() == 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!ui()->vstVoltage->model()->index(0, 1).data().toString().isEmpty(), 10000);
        // The button stays enabled during online reading, so press() can use it to stop.
        QVERIFY(ui()->btnOnline->isEnabled());
        QVERIFY(press(ui()->btnOnline));
        QVERIFY(errors.isEmpty());
        QVERIFY(idleWindow());
        QVERIFY(!form->onlineRunning());
    }

    void cancelAutoConfigurationInTheDialog()
    {
        // Twelve outputs of half a second each: time to press "Przerwij".
        QVERIFY(connectToSim({QStringLiteral("--autoconfig-ms"), QStringLiteral("500")}));
        // Clicked directly, not through press(), because the test has to act while the operation
        // runs.
        ui()->btnAutoConfig->click();
        QVERIFY(cancelFromDialog(
            [this] { return form->FProgressForm->Description().contains(QStringLiteral("wyjście")); }));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        // Stopped as written: 0 into register 18 before the link closed.
        const QStringList writes = sim.writes();
        QVERIFY(writes.size() >= 3);
        // The write just before the stop carried 1; the stop's own write follows it.
        QCOMPARE(writes.at(writes.size() - 2), QStringLiteral("06 18 1"));
        QCOMPARE(writes.last(), QStringLiteral("06 18 0"));
        QVERIFY(idleWindow());
    }

    // Cancels a 5000-entry download part-way, keeps and saves what was read, then resumes from the
    // partial file.
    void cancelProfileDownloadInTheDialog()
    {
        QVERIFY(connectToSim({QStringLiteral("--ring"), QStringLiteral("5000")}));
        // Accepts range kind 0 without showing a dialog.
        session->profileCommands()->setRangeChooser([](int) {
            TProfileCommands::TRange r;
            r.accepted = true;
            r.kind = 0;
            return r;
        });
        QString proposed;
        const QString partial = dir->filePath(QStringLiteral("partial.pro"));
        // Records the start path only for save dialogs; open and save dialogs both get the partial
        // file.
        session->profileCommands()->setFileChooser([&](const QString &start, const QString &, bool save) {
            proposed = save ? start : QString();
            return partial;
        });
        ui()->btnReadProfile->click();
        // Cancels once at least 20 entries have been read; up to 60 s are allowed.
        QVERIFY(cancelFromDialog([this] { return seq()->FStepper.readCount() >= 20; }, 60000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        // What was read is kept, said to be an interrupted read, offered to
        // be saved as a partial profile, and shown.
        const int kept = int(seq()->Profile.size());
        // Some, but not all, of the entries were kept.
        QVERIFY(kept >= 20 && kept < 5000);
        QVERIFY(infos.isEmpty());
        QCOMPARE(form->resultText(), QStringLiteral("Przerwano odczyt: odczytano %1 wpisów profilowych.").arg(kept));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().startsWith(
                     QStringLiteral("Odczyt przerwany: odczytano %1 z 5000 wpisów.\r\nZapisać odczytane wpisy").arg(kept)),
                 qPrintable(questions.first()));
        // The proposed name is the Profile folder, the serial number, today's date and _czesciowy,
        // that is 021-1234567_<today>_czesciowy.pro.
        QVERIFY2(proposed.endsWith(QStringLiteral("/Profile/021-1234567_%1_czesciowy.pro")
                                       .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))),
                 qPrintable(proposed));
        const auto saved = ReadProfileFile(partial);
        QVERIFY(saved);
        QCOMPARE(saved->entries.size(), kept);
        QCOMPARE(saved->serial, QStringLiteral("021-1234567"));
        // The partial profile was shown once.
        QCOMPARE(tables, 1);
        QVERIFY(idleWindow());

        // "Dokończenie przerwanego odczytu" continues from that file.
        session->profileCommands()->setRangeChooser([](int) {
            TProfileCommands::TRange r;
            r.accepted = true;
            r.kind = TProfileCommands::TRange::Resume;
            return r;
        });
        // Resuming reads the remaining entries into the same partial file; 120 s are allowed.
        QVERIFY(press(ui()->btnReadProfile, 120000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        QCOMPARE(infos.size(), 1);
        // The message names the completed file and its full count of 5000.
        QVERIFY2(infos.first().startsWith(QStringLiteral("Dokończono odczyt profilu: plik %1 zawiera 5000 wpisów")
                                              .arg(partial)),
                 qPrintable(infos.first()));
        QCOMPARE(seq()->Profile.size(), 5000);
        // The completed profile was shown a second time.
        QCOMPARE(tables, 2);
        QVERIFY(idleWindow());
    }

    // Checking the system time box sets both pickers to now and disables them, and the timer slot
    // does the same on each tick.
    void systemClockFillsBothPickers()
    {
        // Stale values in both: the date picker's time and the time picker's date.
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
        ui()->dtpDate->setDateTime(old);
        ui()->dtpTime->setDateTime(old);
        // One second of slack on each side brackets the moment the box is checked.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ui()->chbSystemDateTime->setChecked(true);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        for (const QDateTimeEdit *picker :
             {static_cast<QDateTimeEdit *>(ui()->dtpDate), static_cast<QDateTimeEdit *>(ui()->dtpTime)}) {
            // Disabled while the system time drives them.
            QVERIFY(!picker->isEnabled());
            QVERIFY2(picker->dateTime() >= before && picker->dateTime() <= after,
                     qPrintable(picker->objectName() + QLatin1Char(' ') + picker->dateTime().toString(Qt::ISODate)));
        }
        // Each tick does the same.
        ui()->dtpDate->setDateTime(old);
        ui()->dtpTime->setDateTime(old);
        const QDateTime beforeTick = QDateTime::currentDateTime().addSecs(-1);
        // Calls the tick slot directly instead of waiting for the timer.
        session->clockView()->tmSystemDateTimeTimer();
        const QDateTime afterTick = QDateTime::currentDateTime().addSecs(1);
        for (const QDateTimeEdit *picker :
             {static_cast<QDateTimeEdit *>(ui()->dtpDate), static_cast<QDateTimeEdit *>(ui()->dtpTime)})
            QVERIFY(picker->dateTime() >= beforeTick && picker->dateTime() <= afterTick);
        ui()->chbSystemDateTime->setChecked(false);
    }

    // With WithDebug=1 in the ini beside the executable, the log names the sequencer routines and
    // not the status setters.
    void statusTraceNamesTheSequencerRoutine()
    {
        // A window in diagnostic mode.
        form.reset();
        // Written before the new form is built, since the WithDebug check below expects the
        // constructor to have read it.
        QFile ini(dir->filePath(QStringLiteral("QZMCfg.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\r\nWithDebug=1\r\n");
        ini.close();
        TMainForm::TEnvironment env;
        env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        form = std::make_unique<TMainForm>(env);
        QVERIFY(form->WithDebug);
        // No table opener is hooked here; this test never reaches the profile table.
        session = new TMainFormSession(form.get());
        form->show();
        QVERIFY(connectToSim());
        QVERIFY(press(ui()->btnReadDT));

        // FLogFileName is the log that the debug form writes.
        QFile log(form->FLogFileName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // Each routine of the clock read, from the start of the operation to the closed link, must
        // appear.
        for (const char *routine : {"TSequencer::StartOperation", "TSequencer::mdbsdvcMainConnect",
                                    "TSequencer::FinishOperation", "TSequencer::LinkClosed"})
            QVERIFY2(text.contains(QLatin1String(routine)), routine);
        // Status updates are not traced under their setter names.
        QVERIFY(!text.contains(QStringLiteral("TMainFormSession::setStatus")));
        QVERIFY(!text.contains(QStringLiteral("TSequencer::setStatus")));
    }

    // A complete small download reports its count, offers the table once and enables saving.
    void profileDownloadOffersTheTable()
    {
        QVERIFY(connectToSim({QStringLiteral("--ring"), QStringLiteral("120")}));
        session->profileCommands()->setRangeChooser([](int) {
            TProfileCommands::TRange r;
            r.accepted = true;
            r.kind = 0;
            return r;
        });
        QVERIFY(press(ui()->btnReadProfile, 60000));
        QVERIFY(errors.isEmpty());
        QCOMPARE(infos, QStringList{QStringLiteral("Odczytano 120 wpisów profilowych.")});
        QCOMPARE(tables, 1);
        QVERIFY(idleWindow());
        QVERIFY(ui()->btnSaveProfile->isEnabled());
    }

    // "Odczyt profilu z pliku": a file that does not load whole is refused,
    // naming its line, and the profile held stays as it was.
    void loadingADamagedProfileKeepsTheOneHeld()
    {
        // Two entries 15 minutes apart with multiplier 10, saved with a serial number as the good
        // file.
        QList<TProfile> two(2);
        two[0].DateTime = DateTimeToProfileDT(QDateTime(QDate(2021, 10, 6), QTime(10, 0), Qt::UTC));
        two[1].DateTime = DateTimeToProfileDT(QDateTime(QDate(2021, 10, 6), QTime(10, 15), Qt::UTC));
        two[0].Multiplier = two[1].Multiplier = 10;
        const QString good = dir->filePath(QStringLiteral("good.pro"));
        QVERIFY(SaveProfileFile(good, {two, ProfileDTToDateTime(two[1].DateTime), true, QStringLiteral("021-1234567")}));
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        const QString damaged = dir->filePath(QStringLiteral("damaged.pro"));
        QFile d(damaged);
        QVERIFY(d.open(QIODevice::WriteOnly));
        // The damaged file is the good file, then a line with only two fields, then the good data
        // again from the 10:00 entry on, so loading must fail at that short line.
        d.write(bytes + "2021-10-06 10:30;1,5\r\n" + bytes.mid(bytes.indexOf("2021-10-06 10:00;")));
        d.close();

        QString chosen = good;
        // No device is needed, because loading reads the chosen file directly.
        session->profileCommands()->setFileChooser([&chosen](const QString &, const QString &, bool) { return chosen; });
        // Calls the click handler directly.
        session->profileCommands()->btnLoadProfileClick();
        QCOMPARE(infos, QStringList{QStringLiteral("Odczytano 2 wpisów profilowych.")});
        QCOMPARE(seq()->ProfileSerial, QStringLiteral("021-1234567"));
        QCOMPARE(tables, 1);

        chosen = damaged;
        session->profileCommands()->btnLoadProfileClick();
        // The error names the short line and its field count.
        QCOMPARE(errors, QStringList{QStringLiteral("Nie można wczytać pliku z profilem!\r\nWiersz 5: pól jest 2 zamiast 39.")});
        // The two entries loaded before are still held, no info or table is added, and the loading
        // flag is cleared.
        QCOMPARE(seq()->Profile.size(), 2);
        QCOMPARE(infos.size(), 1);
        QCOMPARE(tables, 1);
        QVERIFY(!seq()->FLoading);
    }

    // "Nowe wpisy (dopisz do pliku…)": the file is asked for, its newest
    // entry confirmed beside the serial number, and only the new entries read.
    void profileNewEntriesIntoAFile()
    {
        // A ring of 120 entries starting at 2026-01-01 00:00.
        const QStringList ring{QStringLiteral("--ring"), QStringLiteral("120"), QStringLiteral("--start"),
                               QStringLiteral("2026-01-01T00:00")};
        // The first device holds only 100 filled entries; that read is saved as the month file.
        QVERIFY(connectToSim(ring + QStringList{QStringLiteral("--filled"), QStringLiteral("100")}));
        TProfileCommands::TRange range;
        range.accepted = true;
        // The chooser returns range by reference, so changing range.kind later changes what the
        // next read gets.
        session->profileCommands()->setRangeChooser([&range](int) { return range; });
        QVERIFY(press(ui()->btnReadProfile, 60000));
        const QString file = dir->filePath(QStringLiteral("month.pro"));
        QVERIFY(SaveProfile(file, seq()->Profile, seq()->LastProfileDT));

        // Same serial number, now with all 120 entries filled, so 20 of them are new.
        sim.stop();
        QVERIFY(connectToSim(ring));
        range.kind = TProfileCommands::TRange::NewEntries;
        session->profileCommands()->setFileChooser([&file](const QString &, const QString &, bool) { return file; });
        // Cleared so that the counts below cover only this read.
        questions.clear();
        infos.clear();
        QVERIFY(press(ui()->btnReadProfile, 60000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        QCOMPARE(questions.size(), 1);
        // The confirmation names the newest entry in the file, taken from the first read's hundred
        // entries.
        QVERIFY(questions.first().contains(QStringLiteral("2026-01-02 00:45")));
        // The serial number under its one label.
        QVERIFY2(questions.first().contains(QStringLiteral("Urządzenie: 021-1234567")) &&
                     !questions.first().contains(QStringLiteral("Nr:")),
                 qPrintable(questions.first()));
        // 21 entry reads for the 20 new entries.
        QCOMPARE(seq()->FStepper.readCount(), 21);
        QCOMPARE(infos, QStringList{SeqText::ProfileAppended.arg(20).arg(file).arg(120)});
        QList<TProfile> onDisk;
        QDateTime last;
        bool withMultiplier = false;
        // The file on disk now holds all 120 entries.
        QVERIFY(LoadProfile(file, onDisk, last, withMultiplier));
        QCOMPARE(onDisk.size(), 120);
        QVERIFY(idleWindow());

        // The file now names its device; from another device's file the
        // window offers the whole profile in a new file, and the file stays.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // The appended file carries the device's serial in a ;Nr: line; swapping it makes it
        // another device's file.
        QVERIFY(bytes.contains(";Nr: 021-1234567\r\n"));
        bytes.replace(";Nr: 021-1234567\r\n", ";Nr: 021-7654321\r\n");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const QString fresh = dir->filePath(QStringLiteral("fresh.pro"));
        QString proposed;
        // Save dialogs get the fresh file and record their start path; open dialogs get the
        // altered month file.
        session->profileCommands()->setFileChooser([&](const QString &start, const QString &, bool save) {
            if (save)
                proposed = start;
            return save ? fresh : file;
        });
        questions.clear();
        infos.clear();
        QVERIFY(press(ui()->btnReadProfile, 60000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        // A single question: the serial mismatch with the file path, the file's serial and the
        // device's serial, followed by the offer of a full read.
        QCOMPARE(questions, QStringList{ProfileTexts::SerialMismatch.arg(QDir::toNativeSeparators(file),
                                                                          QStringLiteral("021-7654321"),
                                                                          QStringLiteral("021-1234567")) +
                                        QStringLiteral("\r\n") + ProfileTexts::AskFullRead});
        // The new file is proposed in the same folder as the mismatched one.
        QCOMPARE(QFileInfo(proposed).absolutePath(), QFileInfo(file).absolutePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The other device's file is left byte for byte as it was.
        QCOMPARE(f.readAll(), bytes);
        f.close();
        // The whole profile went into the fresh file.
        QCOMPARE(ReadProfileFile(fresh)->entries.size(), 120);
        QCOMPARE(infos, QStringList{QStringLiteral("Odczytano 120 wpisów profilowych.")});
        QVERIFY(idleWindow());
    }

    // A write the device refuses part-way says what it has, where the backup
    // is, and writes the backup back when asked, through the same path: a
    // new backup, the list of changes, every block. The form keeps its edits.
    void writeStoppedPartwayRestoresTheBackup()
    {
        // Four reads of the configuration, three before the write, three
        // blocks written: the fourth (output 1) is refused.
        QVERIFY(connectToSim({QStringLiteral("--fw"), QStringLiteral("1.3.0"), QStringLiteral("--fault"),
                              QStringLiteral("exception:3:11")}));
        QVERIFY(press(ui()->btnReadDevice));
        ui()->speRatedVoltage->setValue(410);
        // Retry stands for Przywróć z kopii on the error; warnings still get Yes and every other
        // message Ok.
        answer = [](const QString &, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
            if (icon == QMessageBox::Critical && buttons.testFlag(QMessageBox::Retry))
                return QMessageBox::Retry; // "Przywróć z kopii"
            return icon == QMessageBox::Warning ? QMessageBox::Yes : QMessageBox::Ok;
        };
        // Two operations must end: the failed write and the restore it starts.
        int ended = 0;
        connect(seq(), &TSequencer::operationEnded, this, [&ended] { ++ended; });
        // Clicked directly because one click runs two operations, and press() would stop waiting
        // after the first.
        ui()->btnWriteDevice->click();
        QTRY_VERIFY_WITH_TIMEOUT(ended == 2 && seq()->isIdle(), 30000);

        QCOMPARE(errors.size(), 1);
        // The error has five lines: the device's exception, the cause naming the refused register
        // and field, what was and was not written, the backup path, and how to restore.
        const QStringList lines = errors.first().split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("Nieprawidłowy adres początkowy lub końcowy (kod: 22)!"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("Przyczyna: urządzenie odrzuciło jedną z wartości rejestrów "
                                                    "101–106 (wyjątek 3: wartość spoza zakresu urządzenia): 101 = ")) &&
                     lines[1].contains(QStringLiteral("(„Wyjście 1: Tryb pracy”)")),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("Zapisano: regulacja, wyświetlacz. Nie zapisano: wyjścia 1–12, parametry RS485."));
        QVERIFY2(lines[3].startsWith(QStringLiteral("Kopia konfiguracji sprzed zapisu: Kopie/021-1234567/")),
                 qPrintable(lines[3]));
        QCOMPARE(lines[4], QStringLiteral("Aby przywrócić konfigurację sprzed zapisu, wybierz „Przywróć z kopii”."));

        // The restore listed the voltage going back, kept a backup of its own
        // and wrote all sixteen blocks.
        QVERIFY2(changeRows.contains(QStringLiteral("Napięcie znam. baterii [V]: 410 → 400")),
                 qPrintable(changeRows.join(u'|')));
        // Two backups: one made before the failed write and one made before the restore.
        QCOMPARE(QDir(dir->filePath(QStringLiteral("Kopie/021-1234567"))).entryList({QStringLiteral("*.qzm")}).size(),
                 2);
        // Four requests come from the failed write (three blocks accepted, the fourth refused),
        // then sixteen from the restore.
        QCOMPARE(sim.writes().size(), 4 + 16);
        QVERIFY(idleWindow());
        // The form still holds what the operator typed, not yet written.
        QCOMPARE(ui()->speRatedVoltage->value(), 410);
        // The editor still counts the form as edited, so the next read asks before discarding it.
        QVERIFY(session->configEditor()->formEdited());

        // With default answers the discard question lets the read go on.
        answer = {};
        QVERIFY(press(ui()->btnReadDevice));
        QCOMPARE(questions.last(), SeqText::AskDiscardEdits);
        // 400 is the value the restore put back on the device.
        QCOMPARE(ui()->speRatedVoltage->value(), 400);
    }

    // "Przerwij" ends the wait for a device that does not answer, in every
    // operation, long before the time-out would; the link closes and the
    // window says what happened.
    void cancelEndsTheWaitForASilentDevice_data()
    {
        // button is the object name to click; result is the expected result line.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result");
        const QString cancelled = SeqText::OperationCancelled;
        QTest::newRow("clock read") << "btnReadDT" << cancelled;
        QTest::newRow("configuration read") << "btnReadDevice" << cancelled;
        QTest::newRow("configuration write") << "btnWriteDevice" << SeqText::WriteCancelled;
        QTest::newRow("profile download") << "btnReadProfile" << cancelled;
        // Stopped with its own button, which stays enabled.
        QTest::newRow("online readings") << "btnOnline" << QString();
    }
    void cancelEndsTheWaitForASilentDevice()
    {
        // Each row runs once with its own button and expected result.
        QFETCH(QString, button);
        QFETCH(QString, result);
        // Ten minutes a try: without "Przerwij" the operation would outlast the test.
        QFile ini(dir->filePath(QStringLiteral("service.ini")));
        // The ten-minute time-out goes into a service.ini in the test folder.
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[SERVICE]\r\nModbusTimeout=600000\r\n");
        ini.close();
        // Points the service settings at this folder; cleanup clears it again.
        TServiceConf::SetFolder(dir->path());
        // drop:all makes the simulator silent, as the test name says.
        QVERIFY(connectToSim({QStringLiteral("--fault"), QStringLiteral("drop:all")}));
        // Accepts the download range so that the profile row reaches the device.
        session->profileCommands()->setRangeChooser([](int) {
            TProfileCommands::TRange r;
            r.accepted = true;
            return r;
        });

        // Looked up by object name from the data row.
        auto *start = form->findChild<QPushButton *>(button);
        start->click();
        // Online reading has no cancel dialog: after the wait-notice delay plus 200 ms the
        // progress form is still absent, and the button is still enabled to stop it.
        if (button == QLatin1String("btnOnline")) {
            QTRY_VERIFY_WITH_TIMEOUT(seq()->device()->Connected(), 10000);
            QTest::qWait(TSequencer::kWaitNoticeMs + 200);
            QVERIFY(!form->FProgressForm);
            QVERIFY(start->isEnabled());
            start->click();
            QTRY_VERIFY_WITH_TIMEOUT(seq()->isIdle() && !seq()->device()->Connected(), 30000);
        } else {
            // Every other row cancels as soon as the progress dialog shows its cancel button.
            QVERIFY(cancelFromDialog([this] { return form->FProgressForm->VisibleCancelButton(); }));
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        // Cancelled operations set their own result text, while stopped online reading leaves it
        // empty.
        QCOMPARE(form->resultText(), result);
        // This holds for the configuration write row too: nothing was sent.
        QVERIFY(sim.writes().isEmpty());
        QVERIFY(idleWindow());
        QVERIFY(!form->onlineRunning());
    }

    // Questions and messages come in front: the progress dialog steps aside
    // and the hourglass gives way while they are open.
    void questionsAreNotCoveredByTheProgress()
    {
        QVERIFY(connectToSim());
        QVERIFY(press(ui()->btnReadDevice));
        // From here on, the 20 ms timer answers real boxes and records what was visible.
        MessageBox::setHandler({}); // real boxes from here on
        // Nothing changed: the "no changes" question, then a write.
        QVERIFY(press(ui()->btnWriteDevice));
        // Now the form differs from the device, so the second write shows the list of changes.
        ui()->speRatedVoltage->setValue(410);
        // A change: the list of changes.
        QVERIFY(press(ui()->btnWriteDevice));

        QStringList seen;
        for (const ModalSeen &m : modalsSeen) {
            // Keeps only the first line of each text; the texts use \r\n, so the kept line ends in
            // \r.
            seen << m.what.section(u'\n', 0, 0);
            QVERIFY2(!m.progressShown, qPrintable(m.what));
            QVERIFY2(!m.busyCursor, qPrintable(m.what));
        }
        // The order is: confirmation, the no-changes question, confirmation, the list of changes.
        QCOMPARE(seen, (QStringList{QStringLiteral("Czy na pewno zapisać konfigurację do urządzenia?\r"),
                                    ConfigDiffText::NoChanges + u'\r',
                                    QStringLiteral("Czy na pewno zapisać konfigurację do urządzenia?\r"),
                                    QStringLiteral("ConfigChangesDialog")}));
        // Both writes went through, with 16 requests each.
        QCOMPARE(sim.writes().size(), 32);
    }

    // The result of an operation has a line of its own: the five panels
    // stay in view, during the next operation too.
    void resultsLeaveTheStatusPanelsInView()
    {
        QVERIFY(connectToSim());
        QVERIFY(press(ui()->btnReadDevice));
        // The read's result line names the serial number.
        QCOMPARE(form->resultText(), QStringLiteral("Odczytano konfigurację z urządzenia 021-1234567."));
        ui()->speRatedVoltage->setValue(410);
        QVERIFY(press(ui()->btnWriteDevice));
        QVERIFY(form->resultText().startsWith(QStringLiteral("Zapisano konfigurację do urządzenia; kopia: ")));

        // Clicked directly, because the checks below must run during online reading.
        ui()->btnOnline->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->statusText(4).startsWith(QStringLiteral("Odczyt online")), 10000);
        // All kStatusPanels labels stay visible while the status and result are shown.
        for (int i = 0; i < TMainForm::kStatusPanels; ++i)
            QVERIFY(form->findChild<QLabel *>(QStringLiteral("stbStatusPanel%1").arg(i + 1))->isVisible());
        QCOMPARE(form->statusText(0), QStringLiteral("Nr: 021-1234567"));
        // The previous result keeps its own line during the next operation.
        QVERIFY(form->resultText().startsWith(QStringLiteral("Zapisano konfigurację do urządzenia; kopia: ")));

        // The report is locked with the other commands; a check that fails
        // meanwhile leaves the window locked.
        QVERIFY(!ui()->btnReport->isEnabled());
        // The check below is expected to reject this power factor.
        ui()->nedPowerFactor->setText(QStringLiteral("5"));
        // A failing check during an operation does not unlock the window.
        QVERIFY(!session->configEditor()->CheckConfig());
        QVERIFY(!ui()->tshConfig->isEnabled());
        QVERIFY(!ui()->gbConnection->isEnabled());
        QVERIFY(!ui()->btnReadDevice->isEnabled());
        // Stopping online reading unlocks everything, including the report.
        QVERIFY(press(ui()->btnOnline));
        QVERIFY(idleWindow());
        QVERIFY(ui()->btnReport->isEnabled());
        // Outside an operation the same check leaves the window open.
        QVERIFY(!session->configEditor()->CheckConfig());
        QVERIFY(ui()->tshConfig->isEnabled() && ui()->btnReadDevice->isEnabled() && ui()->btnReport->isEnabled());
    }

    // Closing with edits neither written nor saved asks first.
    void closingWithUnsavedEditsAsks_data()
    {
        // edited changes the form first; choice answers the close question; fileChosen says
        // whether the save dialog returns a file; closes is the expected result of close().
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("fileChosen");
        QTest::addColumn<bool>("closes");
        // Without edits no question is asked, so choice is never used.
        QTest::newRow("nothing edited") << false << int(QMessageBox::Cancel) << false << true;
        QTest::newRow("Anuluj") << true << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("Zamknij bez zapisu") << true << int(QMessageBox::Discard) << false << true;
        QTest::newRow("Zapisz do pliku") << true << int(QMessageBox::Save) << true << true;
        QTest::newRow("Zapisz do pliku, no file chosen") << true << int(QMessageBox::Save) << false << false;
    }
    void closingWithUnsavedEditsAsks()
    {
        QFETCH(bool, edited);
        QFETCH(int, choice);
        QFETCH(bool, fileChosen);
        QFETCH(bool, closes);
        const QString file = dir->filePath(QStringLiteral("przed-zamknieciem.qzm"));
        // Returns the file or an empty path, as fileChosen says.
        session->configFiles()->setFileChooser(
            [&](const TConfigFiles::TFileDialog &) { return fileChosen ? file : QString(); });
        QMessageBox::StandardButtons offered;
        // Records the buttons offered and answers with the row's choice.
        answer = [&](const QString &, QMessageBox::Icon, QMessageBox::StandardButtons buttons) {
            offered = buttons;
            return QMessageBox::StandardButton(choice);
        };
        if (edited)
            ui()->speRatedVoltage->setValue(410);

        // close() returns whether the window accepted closing.
        QCOMPARE(form->close(), closes);
        QCOMPARE(questions, edited ? QStringList{QStringLiteral("Zapisać zmiany w konfiguracji przed zamknięciem?")}
                                   : QStringList{});
        if (edited)
            QCOMPARE(offered, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // A file exists only when Save was chosen and a file was given.
        QCOMPARE(QFile::exists(file), fileChosen);
        // A window that refused to close stays visible.
        QCOMPARE(form->isVisible(), !closes);
    }

    // Every profile file dialog starts where a profile was last saved, with
    // a name from the serial number and the date of the newest entry.
    void profileDialogsStartWhereTheProfileWasSaved()
    {
        // 30 entries starting at 2026-03-01 08:00.
        QVERIFY(connectToSim({QStringLiteral("--ring"), QStringLiteral("30"), QStringLiteral("--start"),
                              QStringLiteral("2026-03-01T08:00")}));
        TProfileCommands *profile = session->profileCommands();
        // Accepts the default range kind.
        profile->setRangeChooser([](int) {
            TProfileCommands::TRange r;
            r.accepted = true;
            return r;
        });
        QVERIFY(press(ui()->btnReadProfile, 60000));
        // The file name uses the date of the newest entry, not today's date.
        const QString day = seq()->LastProfileDT.date().toString(QStringLiteral("yyyy-MM-dd"));
        const QString name = QStringLiteral("021-1234567_") + day;
        // Before any save, exports start in the Profile folder beside the executable.
        QCOMPARE(profile->startPath(QStringLiteral("xlsx")),
                 QDir(dir->filePath(QStringLiteral("Profile"))).filePath(name + QStringLiteral(".xlsx")));

        // Saved elsewhere: every export starts there from now on.
        const QString elsewhere = dir->filePath(QStringLiteral("gdzie-indziej"));
        QVERIFY(QDir().mkpath(elsewhere));
        QString offered;
        // Records the start path and saves to maj.pro in the other folder.
        profile->setFileChooser([&](const QString &start, const QString &, bool) {
            offered = start;
            return QDir(elsewhere).filePath(QStringLiteral("maj.pro"));
        });
        profile->SaveProfileAs();
        // Save As offered the Profile folder with the .pro name.
        QCOMPARE(offered, QDir(dir->filePath(QStringLiteral("Profile"))).filePath(name + QStringLiteral(".pro")));
        QVERIFY(QFile::exists(QDir(elsewhere).filePath(QStringLiteral("maj.pro"))));
        // After the save, every extension starts in the new folder, still with the serial-and-date
        // name.
        for (const QString &extension : {QStringLiteral("xlsx"), QStringLiteral("csv"), QStringLiteral("png"),
                                         QStringLiteral("pdf"), QStringLiteral("pro")})
            QCOMPARE(profile->startPath(extension), QDir(elsewhere).filePath(name + u'.' + extension));

        // The real dialog of the table's exports opens there with that name.
        QString dialogFolder, dialogName;
        // Fires inside the modal file dialog's event loop: it records the folder and the
        // preselected file, then rejects the dialog.
        QTimer::singleShot(200, this, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                dialogFolder = dialog->directory().absolutePath();
                dialogName = dialog->selectedFiles().value(0);
                dialog->reject();
            }
        });
        // The export hooks use startPath to place their real dialog.
        const TExportHooks hooks =
            DefaultExportHooks([profile](const QString &extension) { return profile->startPath(extension); });
        int filter = 0;
        // A rejected dialog makes chooseFile return an empty path.
        QCOMPARE(hooks.chooseFile(form.get(), {QStringLiteral("Excel (*.xlsx)")}, filter, QStringLiteral("xlsx")),
                 QString());
        QCOMPARE(dialogFolder, QDir(elsewhere).absolutePath());
        QCOMPARE(QFileInfo(dialogName).fileName(), name + QStringLiteral(".xlsx"));
    }
};

// Generates main, which builds the application object and runs every private slot, each one
// wrapped by init and cleanup.
QTEST_MAIN(tst_WindowSession)
#include "tst_windowsession.moc"
