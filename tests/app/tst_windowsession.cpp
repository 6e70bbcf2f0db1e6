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

#include "app/sequencer.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"
#include "app/sequencertexts.h"
#include "app/ui/clockview.h"
#include "app/ui/mainform.h"
#include "app/ui/mainformsession.h"
#include "app/ui/progressform.h"
#include "app/ui/messagebox.h"
#include "app/ui/profilecommands.h"
#include "device/ui/radiogroup.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "support/simprocess.h"
#include "ui_mainform.h"

class tst_WindowSession : public QObject
{
    Q_OBJECT

    SimProcess sim;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TMainForm> form;
    TMainFormSession *session = nullptr;
    QStringList errors, infos, questions;
    int tables = 0;
    // The list of changes before a write: the rows seen and the button pressed.
    QStringList changeRows;
    QString changesButton = QStringLiteral("btnWrite");
    QTimer changesAnswerer;

    Ui::TMainForm *ui() const { return form->widgets(); }
    TSequencer *seq() const { return session->sequencer(); }

    bool connectToSim(const QStringList &args = {})
    {
        if (!sim.start(args))
            return false;
        ui()->rgInterface->setItemIndex(itEthernet);
        ui()->jipaIPAddress->setText(QStringLiteral("127.0.0.1"));
        ui()->speTCPPort->setValue(sim.port);
        ui()->speConnectionAddress->setValue(1);
        return form->FInterface == itEthernet;
    }

    // Presses a button and waits until the window is idle again.
    bool press(QPushButton *button, int ms = 20000)
    {
        if (!button->isEnabled())
            return false;
        int ended = 0;
        const auto c = connect(seq(), &TSequencer::operationEnded, this, [&ended] { ++ended; });
        button->click();
        QDeadlineTimer deadline(ms);
        while (!ended && !seq()->isIdle() && !deadline.hasExpired())
            QTest::qWait(5);
        while (!ended && !deadline.hasExpired() && !seq()->isIdle())
            QTest::qWait(5);
        // An operation that started ends with the link closed.
        while (seq()->device()->Connected() && !deadline.hasExpired())
            QTest::qWait(5);
        disconnect(c);
        return seq()->isIdle() && !seq()->device()->Connected();
    }

    // Waits until the progress dialog shows a cancel button and `ready`
    // holds, clicks "Przerwij" in it, and waits until the window is idle.
    bool cancelFromDialog(const std::function<bool()> &ready, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!(form->FProgressForm && ready()) && !deadline.hasExpired())
            QTest::qWait(5);
        if (!form->FProgressForm)
            return false;
        auto *cancel = form->FProgressForm->findChild<QPushButton *>(QStringLiteral("btnCancel"));
        if (!cancel || !cancel->isVisible() || cancel->text() != QStringLiteral("Przerwij"))
            return false;
        QTest::mouseClick(cancel, Qt::LeftButton);
        while (!(seq()->isIdle() && !seq()->device()->Connected()) && !deadline.hasExpired())
            QTest::qWait(5);
        return seq()->isIdle();
    }

    void answerChangesDialog()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("ConfigChangesDialog"))
            return;
        if (auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblChanges")))
            for (int row = 0; row < table->rowCount(); ++row)
                changeRows << table->item(row, 0)->text() + QStringLiteral(": ") + table->item(row, 1)->text() +
                                  QStringLiteral(" → ") + table->item(row, 2)->text();
        if (auto *button = dialog->findChild<QPushButton *>(changesButton))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    bool idleWindow() const
    {
        return form->statusText(4) == QStringLiteral("Port zamknięty.") && ui()->tshConfig->isEnabled() &&
               ui()->btnReadDevice->isEnabled() && seq()->device()->MaxRepeat() == 3 && !form->FProgressForm;
    }

private slots:
    void init()
    {
        errors.clear();
        infos.clear();
        questions.clear();
        tables = 0;
        changeRows.clear();
        changesButton = QStringLiteral("btnWrite");
        changesAnswerer.setInterval(20);
        connect(&changesAnswerer, &QTimer::timeout, this, &tst_WindowSession::answerChangesDialog,
                Qt::UniqueConnection);
        changesAnswerer.start();
        MessageBox::setHandler([this](const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons) {
            if (icon == QMessageBox::Critical)
                errors << text;
            else if (icon == QMessageBox::Information)
                infos << text;
            else
                questions << text;
            return icon == QMessageBox::Warning ? QMessageBox::Yes : QMessageBox::Ok;
        });
        dir = std::make_unique<QTemporaryDir>();
        TMainForm::TEnvironment env;
        env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        form = std::make_unique<TMainForm>(env);
        session = new TMainFormSession(form.get());
        session->profileCommands()->setTableOpener([this] { ++tables; });
        form->show();
    }
    void cleanup()
    {
        changesAnswerer.stop();
        form.reset();
        sim.stop();
        MessageBox::setHandler({});
    }

    void readEditWriteReadBack()
    {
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
        QVERIFY(sim.writes().isEmpty());

        // "Zapisz" writes it, after a backup beside the configurations.
        changesButton = QStringLiteral("btnWrite");
        QVERIFY(press(ui()->btnWriteDevice));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        QCOMPARE(questions.size(), 2);
        const QStringList log = sim.writes();
        QCOMPARE(log.size(), 16);
        QVERIFY(log[1].endsWith(QStringLiteral(" 410")));
        const QStringList backups =
            QDir(dir->filePath(QStringLiteral("Kopie/021-1234567"))).entryList({QStringLiteral("*.qzm")});
        QCOMPARE(backups.size(), 2);
        QVERIFY2(form->resultText().startsWith(QStringLiteral("Zapisano konfigurację do urządzenia; kopia: Kopie/021-1234567/")),
                 qPrintable(form->resultText()));

        ui()->speRatedVoltage->setValue(230);
        QVERIFY(press(ui()->btnReadDevice));
        QCOMPARE(ui()->speRatedVoltage->value(), 410);
    }

    void faultEndsIdleWithMessage()
    {
        QVERIFY(connectToSim({QStringLiteral("--fault"), QStringLiteral("exception:3:2")}));
        QVERIFY(press(ui()->btnReadDevice));
        QCOMPARE(errors, QStringList{QStringLiteral("Nieprawidłowy adres początkowy lub końcowy (kod: 22)!")});
        QVERIFY(idleWindow());
        // The window is usable: the next read works.
        QVERIFY(press(ui()->btnReadDevice));
        QCOMPARE(errors.size(), 1);
    }

    void clockAndCounters()
    {
        QVERIFY(connectToSim());
        ui()->chbAutoTimeChange->setChecked(true);
        QVERIFY(press(ui()->btnWriteDT));
        QVERIFY(sim.writes().last().startsWith(QStringLiteral("16 7 ")));
        QVERIFY(sim.writes().last().endsWith(QStringLiteral(" 1")));

        ui()->chbWorkTimeCntr1->click();
        ui()->chbWorkTimeCntr3->click();
        ui()->chbWorkTimeCntr12->click();
        QCOMPARE(ui()->chbCheckAllWTC->checkState(), Qt::PartiallyChecked);
        QVERIFY(press(ui()->btnDeleteCounters));
        QCOMPARE(sim.writes().last(), QStringLiteral("16 19 2053 0 0"));
        QVERIFY(idleWindow());
    }

    void onlineTablesFillAndStop()
    {
        QVERIFY(connectToSim());
        ui()->btnOnline->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui()->vstPower->model() && ui()->vstPower->model()->rowCount() == 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!ui()->vstVoltage->model()->index(0, 1).data().toString().isEmpty(), 10000);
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
        ui()->btnAutoConfig->click();
        QVERIFY(cancelFromDialog(
            [this] { return form->FProgressForm->Description().contains(QStringLiteral("wyjście")); }));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        // Stopped as written: 0 into register 18 before the link closed.
        const QStringList writes = sim.writes();
        QVERIFY(writes.size() >= 3);
        QCOMPARE(writes.at(writes.size() - 2), QStringLiteral("06 18 1"));
        QCOMPARE(writes.last(), QStringLiteral("06 18 0"));
        QVERIFY(idleWindow());
    }

    void cancelProfileDownloadInTheDialog()
    {
        QVERIFY(connectToSim({QStringLiteral("--ring"), QStringLiteral("5000")}));
        session->profileCommands()->setRangeChooser([](int) {
            TProfileCommands::TRange r;
            r.accepted = true;
            r.kind = 0;
            return r;
        });
        QString proposed;
        const QString partial = dir->filePath(QStringLiteral("partial.pro"));
        session->profileCommands()->setFileChooser([&](const QString &start, const QString &, bool save) {
            proposed = save ? start : QString();
            return partial;
        });
        ui()->btnReadProfile->click();
        QVERIFY(cancelFromDialog([this] { return seq()->FStepper.readCount() >= 20; }, 60000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        // What was read is kept, said to be an interrupted read, offered to
        // be saved as a partial profile, and shown.
        const int kept = int(seq()->Profile.size());
        QVERIFY(kept >= 20 && kept < 5000);
        QVERIFY(infos.isEmpty());
        QCOMPARE(form->resultText(), QStringLiteral("Przerwano odczyt: odczytano %1 wpisów profilowych.").arg(kept));
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().startsWith(
                     QStringLiteral("Odczyt przerwany: odczytano %1 z 5000 wpisów.\r\nZapisać odczytane wpisy").arg(kept)),
                 qPrintable(questions.first()));
        QVERIFY2(proposed.endsWith(QStringLiteral("/Profile/021-1234567_%1_czesciowy.pro")
                                       .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))),
                 qPrintable(proposed));
        const auto saved = ReadProfileFile(partial);
        QVERIFY(saved);
        QCOMPARE(saved->entries.size(), kept);
        QCOMPARE(saved->serial, QStringLiteral("021-1234567"));
        QCOMPARE(tables, 1);
        QVERIFY(idleWindow());

        // "Dokończenie przerwanego odczytu" continues from that file.
        session->profileCommands()->setRangeChooser([](int) {
            TProfileCommands::TRange r;
            r.accepted = true;
            r.kind = TProfileCommands::TRange::Resume;
            return r;
        });
        QVERIFY(press(ui()->btnReadProfile, 120000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        QCOMPARE(infos.size(), 1);
        QVERIFY2(infos.first().startsWith(QStringLiteral("Dokończono odczyt profilu: plik %1 zawiera 5000 wpisów")
                                              .arg(partial)),
                 qPrintable(infos.first()));
        QCOMPARE(seq()->Profile.size(), 5000);
        QCOMPARE(tables, 2);
        QVERIFY(idleWindow());
    }

    void systemClockFillsBothPickers()
    {
        // Stale values in both: the date picker's time and the time picker's date.
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
        ui()->dtpDate->setDateTime(old);
        ui()->dtpTime->setDateTime(old);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ui()->chbSystemDateTime->setChecked(true);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        for (const QDateTimeEdit *picker :
             {static_cast<QDateTimeEdit *>(ui()->dtpDate), static_cast<QDateTimeEdit *>(ui()->dtpTime)}) {
            QVERIFY(!picker->isEnabled());
            QVERIFY2(picker->dateTime() >= before && picker->dateTime() <= after,
                     qPrintable(picker->objectName() + QLatin1Char(' ') + picker->dateTime().toString(Qt::ISODate)));
        }
        // Each tick does the same.
        ui()->dtpDate->setDateTime(old);
        ui()->dtpTime->setDateTime(old);
        const QDateTime beforeTick = QDateTime::currentDateTime().addSecs(-1);
        session->clockView()->tmSystemDateTimeTimer();
        const QDateTime afterTick = QDateTime::currentDateTime().addSecs(1);
        for (const QDateTimeEdit *picker :
             {static_cast<QDateTimeEdit *>(ui()->dtpDate), static_cast<QDateTimeEdit *>(ui()->dtpTime)})
            QVERIFY(picker->dateTime() >= beforeTick && picker->dateTime() <= afterTick);
        ui()->chbSystemDateTime->setChecked(false);
    }

    void statusTraceNamesTheSequencerRoutine()
    {
        // A window in diagnostic mode.
        form.reset();
        QFile ini(dir->filePath(QStringLiteral("QZMCfg.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Main]\r\nWithDebug=1\r\n");
        ini.close();
        TMainForm::TEnvironment env;
        env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        form = std::make_unique<TMainForm>(env);
        QVERIFY(form->WithDebug);
        session = new TMainFormSession(form.get());
        form->show();
        QVERIFY(connectToSim());
        QVERIFY(press(ui()->btnReadDT));

        QFile log(form->FLogFileName);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        for (const char *routine : {"TSequencer::StartOperation", "TSequencer::mdbsdvcMainConnect",
                                    "TSequencer::FinishOperation", "TSequencer::LinkClosed"})
            QVERIFY2(text.contains(QLatin1String(routine)), routine);
        QVERIFY(!text.contains(QStringLiteral("TMainFormSession::setStatus")));
        QVERIFY(!text.contains(QStringLiteral("TSequencer::setStatus")));
    }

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
        d.write(bytes + "2021-10-06 10:30;1,5\r\n" + bytes.mid(bytes.indexOf("2021-10-06 10:00;")));
        d.close();

        QString chosen = good;
        session->profileCommands()->setFileChooser([&chosen](const QString &, const QString &, bool) { return chosen; });
        session->profileCommands()->btnLoadProfileClick();
        QCOMPARE(infos, QStringList{QStringLiteral("Odczytano 2 wpisów profilowych.")});
        QCOMPARE(seq()->ProfileSerial, QStringLiteral("021-1234567"));
        QCOMPARE(tables, 1);

        chosen = damaged;
        session->profileCommands()->btnLoadProfileClick();
        QCOMPARE(errors, QStringList{QStringLiteral("Nie można wczytać pliku z profilem!\r\nWiersz 5: pól jest 2 zamiast 39.")});
        QCOMPARE(seq()->Profile.size(), 2);
        QCOMPARE(infos.size(), 1);
        QCOMPARE(tables, 1);
        QVERIFY(!seq()->FLoading);
    }

    // "Nowe wpisy (dopisz do pliku…)": the file is asked for, its newest
    // entry confirmed beside the serial number, and only the new entries read.
    void profileNewEntriesIntoAFile()
    {
        const QStringList ring{QStringLiteral("--ring"), QStringLiteral("120"), QStringLiteral("--start"),
                               QStringLiteral("2026-01-01T00:00")};
        QVERIFY(connectToSim(ring + QStringList{QStringLiteral("--filled"), QStringLiteral("100")}));
        TProfileCommands::TRange range;
        range.accepted = true;
        session->profileCommands()->setRangeChooser([&range](int) { return range; });
        QVERIFY(press(ui()->btnReadProfile, 60000));
        const QString file = dir->filePath(QStringLiteral("month.pro"));
        QVERIFY(SaveProfile(file, seq()->Profile, seq()->LastProfileDT));

        sim.stop();
        QVERIFY(connectToSim(ring));
        range.kind = TProfileCommands::TRange::NewEntries;
        session->profileCommands()->setFileChooser([&file](const QString &, const QString &, bool) { return file; });
        questions.clear();
        infos.clear();
        QVERIFY(press(ui()->btnReadProfile, 60000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions.first().contains(QStringLiteral("2026-01-02 00:45")));
        QVERIFY(questions.first().contains(QStringLiteral("Nr: 021-1234567")));
        QCOMPARE(seq()->FStepper.readCount(), 21);
        QCOMPARE(infos, QStringList{SeqText::ProfileAppended.arg(20).arg(file).arg(120)});
        QList<TProfile> onDisk;
        QDateTime last;
        bool withMultiplier = false;
        QVERIFY(LoadProfile(file, onDisk, last, withMultiplier));
        QCOMPARE(onDisk.size(), 120);
        QVERIFY(idleWindow());

        // The file now names its device; from another device's file the
        // window offers the whole profile in a new file, and the file stays.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        QVERIFY(bytes.contains(";Nr: 021-1234567\r\n"));
        bytes.replace(";Nr: 021-1234567\r\n", ";Nr: 021-7654321\r\n");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const QString fresh = dir->filePath(QStringLiteral("fresh.pro"));
        QString proposed;
        session->profileCommands()->setFileChooser([&](const QString &start, const QString &, bool save) {
            if (save)
                proposed = start;
            return save ? fresh : file;
        });
        questions.clear();
        infos.clear();
        QVERIFY(press(ui()->btnReadProfile, 60000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(';')));
        QCOMPARE(questions, QStringList{ProfileTexts::SerialMismatch.arg(QDir::toNativeSeparators(file),
                                                                          QStringLiteral("021-7654321"),
                                                                          QStringLiteral("021-1234567")) +
                                        QStringLiteral("\r\n") + ProfileTexts::AskFullRead});
        QCOMPARE(QFileInfo(proposed).absolutePath(), QFileInfo(file).absolutePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        f.close();
        QCOMPARE(ReadProfileFile(fresh)->entries.size(), 120);
        QCOMPARE(infos, QStringList{QStringLiteral("Odczytano 120 wpisów profilowych.")});
        QVERIFY(idleWindow());
    }
};

QTEST_MAIN(tst_WindowSession)
#include "tst_windowsession.moc"
