// The sequencer's chains end to end: the real sequencer and engine against
// qzm-sim, asserting what the simulator's write log received, in order.

#include <QtTest>

#include <cstring>

#include "app/sequencer.h"
#include "app/configwriteparts.h"
#include "app/refusedwrite.h"
#include "app/sequencertexts.h"
#include "device/configfile.h"
#include "device/registerblocks.h"
#include "modbus/modbusdevice.h"
#include "modbus/serviceoptions.h"
#include "support/simprocess.h"
#include "support/testhost.h"

namespace {

// The unlock value as decimal text, as it appears in the simulator's write log after "06 1 " or
// "16 1 ".
QString unlockText()
{
    return QString::number(TServiceConf::UnlockValue());
}

} // namespace

class TestSequencer : public QObject
{
    Q_OBJECT

    SimProcess sim;
    // Created in init and deleted in cleanup, so every test starts with a new device, host and
    // sequencer.
    TModbusDevice *device = nullptr;
    TestHost *host = nullptr;
    TSequencer *seq = nullptr;
    // Number of operationEnded signals so far; waitIdle compares it with a snapshot taken before
    // the operation starts.
    int ended = 0;

    // Starts the simulator and points the host's settings at it over Ethernet, on the loopback
    // address, the simulator's port and unit address 1; returns false if the simulator did not
    // start.
    bool startSim(const QStringList &args = {})
    {
        if (!sim.start(args))
            return false;
        host->settings.interface = itEthernet;
        host->settings.ethIP = QStringLiteral("127.0.0.1");
        host->settings.ethPort = sim.port;
        host->settings.modbusAddress = 1;
        return true;
    }

    // Waits until the operation has ended and the window is idle again.
    bool waitIdle(int before, int ms = 20000)
    {
        // Polls every 5 ms. It returns true only when at least one more operation has ended and
        // the sequencer also reports idle, so an end signal alone is not enough.
        QDeadlineTimer deadline(ms);
        while (ended <= before && !deadline.hasExpired())
            QTest::qWait(5);
        return ended > before && seq->isIdle();
    }

    void readConfigFromSim()
    {
        // Reads the configuration and expects success with the read message last in done; done is
        // cleared afterwards so later checks see only the next operation.
        const int before = ended;
        QVERIFY(seq->readConfig());
        QVERIFY(waitIdle(before));
        QVERIFY(host->errors.isEmpty());
        QCOMPARE(host->done.value(host->done.size() - 1),
                 QStringLiteral("Odczytano konfigurację z urządzenia 021-1234567."));
        host->done.clear();
    }

private slots:
    void init()
    {
        device = new TModbusDevice;
        host = new TestHost;
        seq = new TSequencer(device, host);
        ended = 0;
        connect(seq, &TSequencer::operationEnded, this, [this] { ++ended; });
    }
    void cleanup()
    {
        // The sequencer is deleted first because it was given the device and the host; the
        // simulator is stopped last.
        delete seq;
        delete host;
        delete device;
        sim.stop();
    }

    void configReadFillsRecordsAndEndsIdle()
    {
        QVERIFY(startSim({QStringLiteral("--fw"), QStringLiteral("1.2.0")}));
        readConfigFromSim();
        QCOMPARE(host->configShown, 1);
        QCOMPARE(seq->FFwVersionStr, QStringLiteral("1.2.0"));
        // 24, +63, +5, +8 of the four blocks.
        QCOMPARE(host->positions, (QList<int>{24, 87, 92, 100}));
        QCOMPARE(host->status5.last(), QStringLiteral("Port zamknięty."));
        // A read unlocks at least once and leaves the repeat count at 3 once idle; it writes
        // nothing.
        QVERIFY(host->unlocked >= 1);
        QCOMPARE(device->MaxRepeat(), quint16(3));
        QVERIFY(seq->DeviceCfg.Connection.ModbusAddr >= 1);
        QVERIFY(sim.writes().isEmpty());
    }

    void configWriteSendsBlocksInOrder_data()
    {
        QTest::addColumn<bool>("tg");
        QTest::addColumn<QString>("fw");
        QTest::addColumn<int>("hysteresis");
        QTest::addColumn<int>("written");
        // tg selects the layout of the first two blocks, fw the simulated firmware, hysteresis the
        // form's value and written what the device holds afterwards. 150 arrives unchanged on
        // 1.3.0 but becomes 0 on 1.0.0, and -5 becomes 200 on 1.2.0.
        QTest::newRow("tg 1.3.0") << true << "1.3.0" << 150 << 150;
        QTest::newRow("cos 1.3.0") << false << "1.3.0" << 150 << 150;
        QTest::newRow("fw 1.0.0, 150 out of range") << true << "1.0.0" << 150 << 0;
        QTest::newRow("fw 1.2.0, -5 out of range") << true << "1.2.0" << -5 << 200;
    }
    void configWriteSendsBlocksInOrder()
    {
        QFETCH(bool, tg);
        QFETCH(QString, fw);
        QFETCH(int, hysteresis);
        QFETCH(int, written);
        QVERIFY(startSim({QStringLiteral("--fw"), fw}));
        readConfigFromSim();

        TConfig cfg = seq->DeviceCfg;
        cfg.Control.Hysteresis = qint16(hysteresis);
        // Twelve modes chosen so that all three output request lengths checked below occur: mode
        // 0, modes 11 and 12, and the rest.
        const quint16 modes[12] = {0, 11, 12, 1, 2, 3, 7, 8, 9, 10, 13, 16};
        for (int i = 0; i < 12; ++i)
            cfg.Outputs[i].Mode = modes[i];
        host->form = cfg;
        host->useForm = true;
        host->tg = tg;
        host->positions.clear();

        const int before = ended;
        QVERIFY(seq->writeConfig());
        QVERIFY(waitIdle(before));
        QVERIFY2(host->errors.isEmpty(), qPrintable(host->errors.join(';')));
        QCOMPARE(host->questions.size(), 1);

        const QStringList log = sim.writes();
        // Sixteen requests: the unlock at register 1, the block at 3 or 4, the block at 24, twelve
        // output blocks and the block at 14.
        QCOMPARE(log.size(), 2 + 1 + 12 + 1);
        // Each log entry is space-separated: function code, start register, then the values, so
        // size() - 2 is the register count.
        const QStringList first = log[0].split(' ');
        QCOMPARE(first[0], QStringLiteral("16"));
        QCOMPARE(first[1], QStringLiteral("1"));
        QCOMPARE(first[2], unlockText());
        // With tg, the unlock request carries one more value, and the next block starts at 4 with
        // 3 values instead of at 3 with 4; hysteresis is its first value with tg and its second
        // without.
        QCOMPARE(first.size(), tg ? 4 : 3);
        const QStringList second = log[1].split(' ');
        QCOMPARE(second[1], tg ? QStringLiteral("4") : QStringLiteral("3"));
        QCOMPARE(second.size() - 2, tg ? 3 : 4);
        QCOMPARE(second[tg ? 2 : 3].toInt(), written);
        QVERIFY(log[2].startsWith(QStringLiteral("16 24 ")));
        QCOMPARE(log[2].split(' ').size() - 2, 4);
        for (int i = 0; i < 12; ++i) {
            const QStringList out = log[3 + i].split(' ');
            // Output i starts at 101 + 6 * i, so output 3 (i = 2, mode 12) starts at 113 and
            // writes 5 registers. Mode 0 writes 1 and the other modes write 6; the first value is
            // always the mode.
            QCOMPARE(out[1].toInt(), 101 + 6 * i);
            const int expected = modes[i] == 0 ? 1 : (modes[i] == 11 || modes[i] == 12) ? 5 : 6;
            QCOMPARE(out.size() - 2, expected);
            QCOMPARE(out[2].toInt(), int(modes[i]));
        }
        QVERIFY(log[15].startsWith(QStringLiteral("16 14 ")));
        QCOMPARE(log[15].split(' ').size() - 2, 4);
        QCOMPARE(host->positions.last(), 100);
        QCOMPARE(host->descriptions.last(), QStringLiteral("Postęp zapisu konfiguracji:"));

        // Reading back gives what was written.
        readConfigFromSim();
        // For the out-of-range rows, the read-back hysteresis equals the written column, not the
        // value set in the form.
        QCOMPARE(int(seq->DeviceCfg.Control.Hysteresis), written);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(seq->DeviceCfg.Outputs[i].Mode, modes[i]);
    }

    // Before a write the device's configuration is read and saved as a
    // backup, before the first write request; the host sees the changes and
    // decides. A backup that cannot be saved, or a "no", writes nothing.
    void configWriteIsBackedUpAndConfirmed_data()
    {
        QTest::addColumn<bool>("backupFolderUsable");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("written after backup and confirmation") << true << true;
        QTest::newRow("cancelled in the list of changes") << true << false;
        QTest::newRow("backup cannot be saved") << false << true;
    }
    void configWriteIsBackedUpAndConfirmed()
    {
        QFETCH(bool, backupFolderUsable);
        QFETCH(bool, confirm);
        QTemporaryDir folder;
        QVERIFY(startSim());
        readConfigFromSim();
        const TConfig deviceBefore = seq->DeviceCfg;

        TConfig cfg = deviceBefore;
        cfg.Control.RatedVoltage = 231;
        cfg.Outputs[2].Mode = omPowerGuard;
        host->form = cfg;
        host->useForm = true;
        host->confirmWrite = confirm;
        host->backupRoot = folder.filePath(QStringLiteral("Kopie"));
        // A plain file at the backup path makes it impossible to create the backup folder there.
        if (!backupFolderUsable) // a file where the folder should be
            QVERIFY(QFile(host->backupRoot).open(QIODevice::WriteOnly));
        QStringList writesWhenAsked;
        QStringList backups;
        // Runs when the host is asked to confirm. It records the write log and the .qzm files in
        // the device's backup folder at that moment, proving the backup exists and nothing was
        // written before the question.
        host->onConfirm = [&] {
            writesWhenAsked = sim.writes();
            backups = QDir(host->backupRoot + QStringLiteral("/021-1234567")).entryList({"*.qzm"}, QDir::Files);
        };

        const int before = ended;
        QVERIFY(seq->writeConfig());
        QVERIFY(waitIdle(before));

        // A backup that fails ends with one error, no question and no write.
        if (!backupFolderUsable) {
            QVERIFY(host->confirmations.isEmpty());
            QCOMPARE(host->errors.size(), 1);
            QVERIFY(host->errors.first().startsWith(QStringLiteral("Nie można zapisać kopii konfiguracji")));
            QVERIFY(sim.writes().isEmpty());
            return;
        }
        QVERIFY(host->errors.isEmpty());
        QCOMPARE(host->confirmations.size(), 1);
        // The new mode's parameters under its own captions: they meant
        // something else before.
        QCOMPARE(FormatConfigChanges(host->confirmations.first()),
                 QStringLiteral("Napięcie znam. baterii [V]: 400 → 231\n"
                                "Wyjście 3: Tryb pracy: Kompensacja trójfazowa → Strażnik mocy\n"
                                "Wyjście 3: Czas zwłoki załączenia wyjścia alarmowego [s]: — → 60\n"
                                "Wyjście 3: Czas zwłoki wyłączenia wyjścia alarmowego [s]: — → 20\n"
                                "Wyjście 3: Czas zwłoki wyłączenia kompensacji po detekcji alarmu [s]: — → 20\n"
                                "Wyjście 3: Czas zwłoki załączenia kompensacji po ustąpieniu alarmu [s]: — → 10\n"
                                "Wyjście 3: Próg mocy [kW]: — → -100"));
        // Asked with the backup saved and nothing written yet.
        QVERIFY(writesWhenAsked.isEmpty());
        QCOMPARE(backups.size(), 1);
        const QString backupPath = host->backupRoot + QStringLiteral("/021-1234567/") + backups.first();
        TConfig backup{};
        QVERIFY(LoadConfigFile(backupPath, backup));
        // Control and outputs are compared bytewise, the other blocks by one field each.
        QVERIFY(std::memcmp(&backup.Control, &deviceBefore.Control, sizeof backup.Control) == 0);
        QVERIFY(std::memcmp(&backup.Outputs, &deviceBefore.Outputs, sizeof backup.Outputs) == 0);
        QCOMPARE(backup.Connection.RS485Speed, deviceBefore.Connection.RS485Speed);
        QCOMPARE(backup.Display.Mode, deviceBefore.Display.Mode);

        if (!confirm) {
            QVERIFY(sim.writes().isEmpty());
            QCOMPARE(host->done, QStringList{SeqText::WriteCancelled});
            return;
        }
        // After a yes, the sixteen requests of a full configuration write follow, and the done
        // message names the backup by its path from the Kopie folder on.
        QCOMPARE(sim.writes().size(), 16);
        QCOMPARE(host->done, QStringList{SeqText::ConfigWrittenWithBackup.arg(
                                 QStringLiteral("Kopie/021-1234567/") + backups.first())});
    }

    // A comparison reads the device and lists what differs; nothing is written.
    void comparisonWritesNothing()
    {
        QVERIFY(startSim());
        readConfigFromSim();
        TConfig cfg = seq->DeviceCfg;
        cfg.Language = 1;
        host->form = cfg;
        host->useForm = true;
        const int before = ended;
        QVERIFY(seq->compareWithDevice());
        QVERIFY(waitIdle(before));
        QVERIFY(host->errors.isEmpty());
        QCOMPARE(host->comparisons.size(), 1);
        // Language 1 is the only difference, so the comparison lists exactly one line.
        QCOMPARE(FormatConfigChanges(host->comparisons.first()), QStringLiteral("Język: Polski → English"));
        QVERIFY(sim.writes().isEmpty());
        QVERIFY(host->confirmations.isEmpty());
    }

    void failedValidationStartsNothing()
    {
        QVERIFY(startSim());
        // A form that fails validation makes writeConfig return false at once: the sequencer stays
        // idle and no request is sent.
        host->configValid = false;
        QVERIFY(!seq->writeConfig());
        QVERIFY(seq->isIdle());
        QVERIFY(sim.writes().isEmpty());
    }

    void faultEndsReadWithMessage_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("exception 2") << QStringList{"--fault", "exception:2:2"}
                                     << QStringLiteral("Nieprawidłowy numer rejestru kod: (21)!");
        // A damaged or foreign reply is re-sent: reported when all four tries get one.
        QTest::newRow("crc") << QStringList{"--fault", "crc:3-6"}
                             << QStringLiteral("Nieprawidłowa suma kontrolna (kod: 7)!");
        QTest::newRow("unit") << QStringList{"--fault", "unit:1-4"}
                              << QStringLiteral("Nieprawidłowy identyfikator urządzenia (kod: 9)!");
    }
    // Whatever the fault, a read ends with exactly that one error and no configuration shown; the
    // port is closed, the repeat count is back to 3 and the device is disconnected.
    void faultEndsReadWithMessage()
    {
        QFETCH(QStringList, fault);
        QFETCH(QString, message);
        QVERIFY(startSim(fault));
        const int before = ended;
        QVERIFY(seq->readConfig());
        QVERIFY(waitIdle(before));
        QCOMPARE(host->errors, QStringList{message});
        QCOMPARE(host->configShown, 0);
        QCOMPARE(host->status5.last(), QStringLiteral("Port zamknięty."));
        QCOMPARE(device->MaxRepeat(), quint16(3));
        QVERIFY(!device->Connected());
    }

    void clockSetWritesSummerTimeFlag()
    {
        QVERIFY(startSim());
        const int before = ended;
        QVERIFY(seq->writeDateTime());
        QVERIFY(waitIdle(before));
        QVERIFY(host->errors.isEmpty());
        // Two requests: the unlock through function 06, then one block of seven values at register
        // 7, the last of which is the summer-time flag set to 1.
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(),
                                            QStringLiteral("16 7 2024 7 1 12 34 56 1")}));
        const int before2 = ended;
        // Reading back returns the written year and the flag as 1.
        QVERIFY(seq->readDateTime());
        QVERIFY(waitIdle(before2));
        QCOMPARE(seq->DeviceCfg.DateTime.Year, quint16(2024));
        QCOMPARE(seq->DeviceCfg.DateTime.AutoTimeChange, quint16(1));
    }

    void autoConfigRunsToTheEnd()
    {
        QVERIFY(startSim({QStringLiteral("--autoconfig-ms"), QStringLiteral("20")}));
        const int before = ended;
        QVERIFY(seq->autoConfig());
        QVERIFY(waitIdle(before));
        QVERIFY(host->errors.isEmpty());
        // Only two writes, the unlock and 1 to register 18; the progress reports add no writes.
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(), QStringLiteral("06 18 1")}));
        // Each reported output n moves the bar to round(n / 12 * 100).
        QVERIFY(!host->positions.isEmpty());
        for (int p : host->positions)
            QVERIFY(p > 0 && p <= 100);
        QVERIFY(host->descriptions.contains(QStringLiteral("Postęp autokonfiguracji: wyjście 1 z 12...")));
        QCOMPARE(host->done, QStringList{QStringLiteral("Autokonfiguracja zakończona.")});
    }

    void autoConfigCancelWritesZero()
    {
        QVERIFY(startSim({QStringLiteral("--autoconfig-ms"), QStringLiteral("300")}));
        // breakReading is called on every progress report, so the run is cancelled as soon as the
        // first one arrives.
        host->onProgress = [this] { seq->breakReading(); };
        const int before = ended;
        QVERIFY(seq->autoConfig());
        QVERIFY(waitIdle(before));
        // The cancel writes 0 to the same register 18, after the 1 that started the run.
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(), QStringLiteral("06 18 1"),
                                            QStringLiteral("06 18 0")}));
        QCOMPARE(host->done, QStringList{QStringLiteral("Autokonfiguracja przerwana.")});
    }

    void countersCarryMasks_data()
    {
        QTest::addColumn<int>("workTime");
        QTest::addColumn<int>("switchOns");
        QTest::addColumn<bool>("energy");
        QTest::addColumn<QString>("block");
        // 0x805 = 2048 + 4 + 1 = 2053, bits 0, 2 and 11, which are boxes 1, 3 and 12. The energy
        // flag instead puts ConfirmValue into the last of the three values at register 19.
        QTest::newRow("boxes 1, 3, 12") << 0x805 << 0 << false << QStringLiteral("16 19 2053 0 0");
        QTest::newRow("only energy") << 0 << 0 << true
                                     << QStringLiteral("16 19 0 0 %1").arg(TServiceConf::ConfirmValue());
    }
    void countersCarryMasks()
    {
        QFETCH(int, workTime);
        QFETCH(int, switchOns);
        QFETCH(bool, energy);
        QFETCH(QString, block);
        QVERIFY(startSim());
        const int before = ended;
        QVERIFY(seq->deleteCounters(quint16(workTime), quint16(switchOns), energy));
        QVERIFY(waitIdle(before));
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(), block}));
    }

    void nothingToClearStartsNothing()
    {
        QVERIFY(startSim());
        // All masks zero and no energy: deleteCounters refuses and nothing starts.
        QVERIFY(!seq->deleteCounters(0, 0, false));
        QVERIFY(seq->isIdle());
    }

    void outputSwitchFromAutomaticMode()
    {
        QVERIFY(startSim());
        // Switching output 2 on from automatic mode takes three writes: the unlock, 1 to register
        // 17, then coil 3 set to 1. Afterwards the host's work mode reads 1 and FSetOutputState is
        // cleared.
        host->output = 2;
        host->state = true;
        host->changeState = true;
        const int before = ended;
        QVERIFY(seq->switchOutput());
        QVERIFY(waitIdle(before));
        QVERIFY2(host->errors.isEmpty(), qPrintable(host->errors.join(';')));
        QCOMPARE(host->workMode, 1);
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(), QStringLiteral("06 17 1"),
                                            QStringLiteral("05 3 1")}));
        QVERIFY(!seq->FSetOutputState);

        // Now in manual mode: only the unlock and the coil.
        host->state = false;
        const int before2 = ended;
        QVERIFY(seq->switchOutput());
        QVERIFY(waitIdle(before2));
        // mid(3) skips the three writes of the first switch.
        QCOMPARE(sim.writes().mid(3), (QStringList{QStringLiteral("06 1 ") + unlockText(),
                                                   QStringLiteral("05 3 0")}));
    }

    void workModeReadIsShownWithoutStartingAChange()
    {
        // The device is in manual mode: the reply shows it, and the group set
        // from the reply starts no work-mode change of its own.
        QVERIFY(startSim());
        // First switches the device to manual mode, which writes the unlock and 1 to register 17.
        host->workMode = 1;
        int before = ended;
        QVERIFY(seq->setWorkMode());
        QVERIFY(waitIdle(before));
        QList<bool> readingFlags;
        // Runs while the window shows the work mode taken from the reply. FReadWorkMode must be
        // set at that point, and a setWorkMode call made then must be refused.
        host->onShowWorkMode = [this, &readingFlags] {
            readingFlags << seq->FReadWorkMode;
            // A click of the group while it shows the reply is ignored.
            QVERIFY(!seq->setWorkMode());
        };
        host->workMode = 0; // the form shows something else
        host->shownWorkModes.clear();
        before = ended;
        QVERIFY(seq->switchOutput());
        QVERIFY(waitIdle(before));
        // The reply value 1 is shown once even though the form held 0, and the flag is clear again
        // afterwards. mid(2) skips the two writes of the first setWorkMode, leaving the unlock and
        // the coil write.
        QCOMPARE(host->shownWorkModes, QList<int>{1});
        QCOMPARE(readingFlags, QList<bool>{true});
        QVERIFY(!seq->FReadWorkMode);
        QCOMPARE(sim.writes().mid(2), (QStringList{QStringLiteral("06 1 ") + unlockText(), QStringLiteral("05 1 1")}));
    }

    void nothingStartsWhileAWorkModeWriteIsInFlight()
    {
        // Requests: 1 the unlock, 2 register 17, answered late.
        QVERIFY(startSim({QStringLiteral("--fault"), QStringLiteral("delay:1500:2")}));
        host->workMode = 1;
        const int before = ended;
        QVERIFY(seq->setWorkMode());
        // Waits until the state machine is at msNone while the delayed reply to register 17 is
        // still outstanding: the device stays connected and the sequencer is not idle.
        QDeadlineTimer deadline(10000);
        while (seq->FState != TMachineState::msNone && !deadline.hasExpired())
            QTest::qWait(5);
        QCOMPARE(seq->FState, TMachineState::msNone);
        QVERIFY(device->Connected());
        QVERIFY(!seq->isIdle());
        // Every other operation is refused in that window, and none of the refusals changes the
        // state.
        QVERIFY(!seq->readConfig());
        QVERIFY(!seq->readDateTime());
        QVERIFY(!seq->toggleOnline());
        QVERIFY(!seq->switchOutput());
        QVERIFY(!seq->readProfile(pkFull, 0));
        QCOMPARE(seq->FState, TMachineState::msNone);
        QVERIFY(waitIdle(before));
        QVERIFY(host->errors.isEmpty());
        // Once the late reply arrives, the operation ends with no error, and the log holds only
        // the two work-mode writes.
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(), QStringLiteral("06 17 1")}));
    }

    void incompleteIPAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("three numbers") << "127.0.0";
        QTest::newRow("trailing dot") << "127.0.0.1.";
        QTest::newRow("empty") << "";
        QTest::newRow("number above 255") << "127.0.0.256";
    }
    void incompleteIPAddressSendsNothing()
    {
        QFETCH(QString, address);
        QVERIFY(startSim());
        // Each malformed address is rejected before connecting. The two calls give two errors, the
        // first being IncompleteIPAddress naming the field, and no operation starts or ends.
        host->settings.ethIP = address;
        QVERIFY(!seq->readConfig());
        QVERIFY(!seq->writeDateTime());
        QCOMPARE(host->errors.size(), 2);
        QCOMPARE(host->errors.first(), SeqText::IncompleteIPAddress);
        QVERIFY(host->errors.first().contains(QStringLiteral("Adres IP:")));
        QVERIFY(seq->isIdle());
        QVERIFY(!device->Connected());
        QCOMPARE(ended, 0);
        QVERIFY(sim.writes().isEmpty());
    }

    void onlineCycleRepeatsUntilStopped()
    {
        QVERIFY(startSim());
        // At the third cycle the second press is posted with a zero-delay timer, so it runs from
        // the event loop after the cycle callback returns; exactly three cycles complete.
        host->onCycle = [this] {
            if (host->cycles == 3) // the operator presses the button again
                QTimer::singleShot(0, seq, [this] { seq->toggleOnline(); });
        };
        const int before = ended;
        QVERIFY(seq->toggleOnline());
        // The host is switched to running as soon as toggleOnline starts the cycle.
        QVERIFY(host->running);
        QVERIFY(waitIdle(before));
        QCOMPARE(host->cycles, 3);
        QVERIFY(!host->running);
        QVERIFY(host->errors.isEmpty());
        // The values were read from the simulator: the L1 voltage is above 20000.
        QVERIFY(seq->Online.Voltage.UL1 > 20000);
    }

    void resetRunsWithoutRepeatsAndSilently()
    {
        QVERIFY(startSim());
        const int before = ended;
        QVERIFY(seq->reset());
        // During a reset the repeat count is 0, so each request is sent only once; it returns to 3
        // when the operation ends, and no error is reported.
        QCOMPARE(device->MaxRepeat(), quint16(0));
        QVERIFY(waitIdle(before));
        QVERIFY(host->errors.isEmpty());
        QCOMPARE(device->MaxRepeat(), quint16(3));
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(),
                                            QStringLiteral("06 23 %1").arg(TServiceConf::ConfirmValue())}));
    }

    void factorySettingsWritesConfirmation()
    {
        QVERIFY(startSim());
        const int before = ended;
        QVERIFY(seq->factorySettings());
        QVERIFY(waitIdle(before));
        // Factory settings write ConfirmValue to register 22, where a reset uses register 23.
        QCOMPARE(sim.writes(), (QStringList{QStringLiteral("06 1 ") + unlockText(),
                                            QStringLiteral("06 22 %1").arg(TServiceConf::ConfirmValue())}));
    }

    void declinedQuestionStartsNothing()
    {
        QVERIFY(startSim());
        // A no to the host's question makes both calls return false and leaves the sequencer idle.
        host->answer = false;
        QVERIFY(!seq->factorySettings());
        QVERIFY(!seq->reset());
        QVERIFY(seq->isIdle());
    }

    // What a write that stopped after some blocks says the device has.
    void writePartsNameWhatTheDeviceHas_data()
    {
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<bool>("tg");
        QTest::addColumn<QString>("text");
        // confirmed counts the requests the device acknowledged, in write order: 1 is the unlock,
        // 2 adds the control block, 3 the display, then one per output, then RS485. So 14 = 3 + 11
        // outputs and 6 = 3 + 3 outputs.
        QTest::newRow("cos, unlock only") << 1 << false << "Do urządzenia nic nie zapisano.";
        QTest::newRow("cos, control") << 2 << false
                                      << "Zapisano: regulacja. Nie zapisano: wyświetlacz, wyjścia 1–12, parametry RS485.";
        QTest::newRow("one output") << 4 << true
                                    << "Zapisano: regulacja, wyświetlacz, wyjście 1. Nie zapisano: wyjścia 2–12, "
                                       "parametry RS485.";
        QTest::newRow("all but output 12") << 14 << true
                                           << "Zapisano: regulacja, wyświetlacz, wyjścia 1–11. Nie zapisano: "
                                              "wyjście 12, parametry RS485.";
        QTest::newRow("as the example") << 6 << true
                                        << "Zapisano: regulacja, wyświetlacz, wyjścia 1–3. Nie zapisano: wyjścia "
                                           "4–12, parametry RS485.";
    }
    void writePartsNameWhatTheDeviceHas()
    {
        QFETCH(int, confirmed);
        QFETCH(bool, tg);
        QFETCH(QString, text);
        QCOMPARE(ConfigWriteParts::Text(confirmed, tg), text);
    }

    // The cause line of a refused write names the register, its value and
    // the field of the form.
    void refusedValueNamesTheField_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<quint16>>("values");
        QTest::addColumn<QString>("cause");
        // Every row reports exception 3; the rows differ in whether and how the registers map to
        // fields of the form.
        const QString range = QStringLiteral("(wyjątek 3: wartość spoza zakresu urządzenia)");
        QTest::newRow("one register of a field")
            << 24 << QList<quint16>{7} << QStringLiteral("Przyczyna: urządzenie odrzuciło wartość 7 rejestru 24 %1 – "
                                                         "pole „Język”.")
                                              .arg(range);
        QTest::newRow("a command register") << 18 << QList<quint16>{1}
                                            << QStringLiteral("Przyczyna: urządzenie odrzuciło wartość 1 rejestru 18 %1.")
                                                   .arg(range);
        QTest::newRow("a block")
            << 4 << QList<quint16>{quint16(-5), 30, 600}
            << QStringLiteral("Przyczyna: urządzenie odrzuciło jedną z wartości rejestrów 4–6 %1: 4 = -5 („Histereza "
                              "regulatora”), 5 = 30 („Mnożnik przekładni prądowej”), 6 = 600 („Napięcie znam. baterii "
                              "[V]”).")
                   .arg(range);
        QTest::newRow("an output") << 113 << QList<quint16>{30}
                                   << QStringLiteral("Przyczyna: urządzenie odrzuciło wartość 30 rejestru 113 %1 – pole "
                                                     "„Wyjście 3: Tryb pracy”.")
                                          .arg(range);
    }
    void refusedValueNamesTheField()
    {
        QFETCH(int, start);
        QFETCH(QList<quint16>, values);
        QFETCH(QString, cause);
        TConfig cfg{};
        cfg.Control = {300, 958, 150, 20, 230};
        cfg.Display = {0, 1, 60};
        for (int i = 0; i < OutputCount; ++i)
            cfg.Outputs[i] = {3, 60, 20, 20, 10, 0};
        // The cause is built from the start register, the values, this fixed configuration and the
        // {true, fw130} pair, so it does not depend on any device.
        QCOMPARE(RefusedWriteCause(quint16(start), values, cfg, {true, fw130}), cause);
    }

    void missingPortStartsNothing()
    {
        // USB with COM number 0 has no port, so readConfig refuses and the sequencer stays idle.
        host->settings.interface = itUSB;
        host->settings.comNumber = 0;
        QVERIFY(!seq->readConfig());
        QVERIFY(seq->isIdle());
        // The online button still turns to its running images.
        QVERIFY(!seq->toggleOnline());
        QVERIFY(host->running);
    }
};

QTEST_GUILESS_MAIN(TestSequencer)
#include "tst_sequencer.moc"
