// The check before a configuration write: the first value the device would
// refuse, named as the form names it with the range the device accepts; and
// the simulated device's own guard accepts a write exactly when the check
// lets it through.

#include <QtTest>

#include <QRandomGenerator>

#include <functional>
#include <optional>

#include "device/blockio.h"
#include "device/configcheck.h"
#include "device/registerblocks.h"
#include "sim/simdevice.h"

using namespace qzm::sim;

namespace
{

using Edit = std::function<void(TConfig &)>;

// The simulator's factory configuration.
TConfig goodConfig()
{
    TConfig c{};
    c.Control = {300, 958, 200, 10, 400};
    c.Connection = {1, 3, 0};
    c.Display = {1, 5, 60};
    for (int i = 0; i < OutputCount; ++i)
        c.Outputs[i] = {omStage3Phase, 60, 20, 20, 10, qint16(-25 * (i + 1))};
    c.Outputs[10] = {omPowerGuard, 0, 0, 10, 10, 100};
    c.Outputs[11] = {omCompensationError, 10, 10, 10, 10, 0};
    return c;
}

// Builds a MODBUS write-multiple-registers request (function 0x10) for one block. block.start is
// counted from 1 and the request from 0, hence the minus one. The register count and the byte
// count follow, then every word high byte first. For example, a block starting at 1 with 3 words
// gives 10 00 00 00 03 06 and then six data bytes.
QByteArray writePdu(const TRegisterBlock &block, const QList<quint16> &words)
{
    QByteArray pdu;
    pdu.append(char(0x10));
    pdu.append(char((block.start - 1) >> 8)).append(char((block.start - 1) & 0xFF));
    pdu.append(char(words.size() >> 8)).append(char(words.size() & 0xFF));
    pdu.append(char(2 * words.size()));
    for (quint16 w : words)
        pdu.append(char(w >> 8)).append(char(w & 0xFF));
    return pdu;
}

} // namespace

// Registers the std::function type so that QTest can carry it in a data column.
Q_DECLARE_METATYPE(Edit)

class TestConfigCheck : public QObject
{
    Q_OBJECT

    std::optional<ProfileRing> ring;

    // Sends the whole write chain to a fresh simulated device of that
    // firmware, the hysteresis corrected as the sequencer does; true when
    // every block was accepted.
    bool deviceAccepts(const TConfig &cfg, bool tg, quint32 firmware)
    {
        // A new device for each call, so that no earlier write or refusal changes the outcome.
        DeviceSettings settings;
        settings.firmware = firmware;
        SimDevice device(settings, *ring);
        TConfig sent = cfg;
        // The record carries the simulator's own unlock value. Any refusal then comes from the
        // values, not from the lock, whatever UnlockWrite the edit set.
        sent.UnlockWrite = settings.unlockValue;
        // Firmware 0x010000 is corrected as version "1.0.0" and any other firmware as "1.3.0". For
        // "1.0.0" a hysteresis of 150, for example, is sent as 0.
        sent.Control.Hysteresis = CorrectHysteresis(sent.Control.Hysteresis, firmware == 0x010000 ? "1.0.0" : "1.3.0");
        // The blocks go in the order ConfigWriteBlocks gives, and the first MODBUS exception ends
        // the chain as a refusal.
        for (const TRegisterBlock &block : ConfigWriteBlocks(sent, tg))
            if (device.handle(writePdu(block, BlockWords(sent, block))).exceptionCode != 0)
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        QString error;
        ProfileRingParams params;
        params.slotCount = 10;
        // One profile ring with 10 slots is made once, and every simulated device in the tests
        // uses it.
        ring = ProfileRing::create(params, QDateTime(QDate(2024, 7, 1), QTime(12, 0)), &error);
        QVERIFY2(ring, qPrintable(error));
    }

    // Each row breaks one or two fields of the factory configuration. tg chooses tg or cos entry.
    // The last three columns are the arguments expected in the OutOfRange text.
    void refusedValue_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("tg");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("allowed");
        // A positive stored tg of 1500 is shown as 1.500 with the inductive label, while the
        // allowed range is written without a nature.
        QTest::newRow("tg") << Edit([](TConfig &c) { c.Control.Tg = 1500; }) << true
                            << "Docelowy współczynik mocy (tg)" << "1.500 (indukcyjny)" << "od -1.000 do 1.000";
        QTest::newRow("cos") << Edit([](TConfig &c) { c.Control.Cos = 700; }) << false
                             << "Docelowy współczynik mocy (cos)" << "0.700" << "od 0.707 do 1.000";
        // The current multiplier is stored in tenths: 0 shows as "0.0", and the range 10..10000
        // shows as 1.0 to 1000.0.
        QTest::newRow("current multiplier") << Edit([](TConfig &c) { c.Control.CurrentMultiplier = 0; }) << true
                                            << "Mnożnik przekładni prądowej" << "0.0" << "od 1.0 do 1000.0";
        QTest::newRow("rated voltage") << Edit([](TConfig &c) { c.Control.RatedVoltage = 99; }) << true
                                       << "Napięcie znam. baterii [V]" << "99" << "od 100 do 500";
        QTest::newRow("language") << Edit([](TConfig &c) { c.Language = 2; }) << true << "Język" << "2 (spoza listy)"
                                  << "Polski, English";
        QTest::newRow("static screen") << Edit([](TConfig &c) { c.Display = {0, 3, 0}; }) << true
                                       << "Wyświetlacz: Ekran" << "3 (spoza listy)" << "Wektory, Tangens, Cosinus";
        QTest::newRow("screen change time") << Edit([](TConfig &c) { c.Display.Param = 0; }) << true
                                            << "Wyświetlacz: Czas przełączania [s]" << "0" << "od 1 do 100";
        QTest::newRow("backlight") << Edit([](TConfig &c) { c.Display.BacklightTime = 251; }) << true
                                   << "Wyświetlacz: Czas podświetlenia [s]" << "251" << "Ciągłe lub od 1 do 250";
        QTest::newRow("delay of output 7") << Edit([](TConfig &c) { c.Outputs[6].Param3 = 1000; }) << true
                                           << "Wyjście 7: Czas wyłączania stopnia [s]" << "1000" << "od 0 do 999";
        // A stage's power is stored in tenths of a kvar, so 32001 shows as 3200.1. The power
        // guard's threshold on output 11 is shown unscaled in kW, so the same word reads
        // differently by mode.
        QTest::newRow("stage power") << Edit([](TConfig &c) { c.Outputs[1].Param5 = 32001; }) << true
                                     << "Wyjście 2: Moc zainstalowanego kondensatora (-)/dławika (+) [kvar]"
                                     << "3200.1" << "od -3200.0 do 3200.0";
        QTest::newRow("threshold") << Edit([](TConfig &c) { c.Outputs[10].Param5 = -32001; }) << true
                                   << "Wyjście 11: Próg mocy [kW]" << "-32001" << "od -32000 do 32000";
        QTest::newRow("mode code") << Edit([](TConfig &c) { c.Outputs[2].Mode = 17; }) << true
                                   << "Wyjście 3: Tryb pracy" << "17 (spoza listy)" << "kody trybów od 0 do 16";
        QTest::newRow("address") << Edit([](TConfig &c) { c.Connection.ModbusAddr = 248; }) << true
                                 << "RS485: Adres MODBUS" << "248" << "od 1 do 247";
        QTest::newRow("speed") << Edit([](TConfig &c) { c.Connection.RS485Speed = 6; }) << true
                               << "RS485: Prędkość [b/s]" << "6 (spoza listy)"
                               << "1200, 4800, 9600, 19200, 56000, 115200";
        QTest::newRow("frame") << Edit([](TConfig &c) { c.Connection.RS485Frame = 5; }) << true << "RS485: Ramka"
                               << "5 (spoza listy)" << "8N1, 8E1, 8O1, 8M1, 8S1";
        QTest::newRow("work mode") << Edit([](TConfig &c) { c.Mode = 2; }) << true << "Tryb pracy" << "2 (spoza listy)"
                                   << "Automatyczny, Ręczny";
        // Several bad values: the first the write would send.
        QTest::newRow("display before outputs") << Edit([](TConfig &c) {
            // Output 1's Param1 of 1000 is out of range too, yet the language is reported.
            c.Outputs[0].Param1 = 1000;
            c.Language = 7;
        }) << true << "Język" << "7 (spoza listy)"
                                                << "Polski, English";
        QTest::newRow("outputs before the connection") << Edit([](TConfig &c) {
            c.Connection.ModbusAddr = 0;
            // Output 12 becomes a THDu alarm whose Param4 of 4000 is reported ahead of the bad
            // MODBUS address 0.
            c.Outputs[11] = {omTHDu, 1, 2, 3, 4000, 5};
        }) << true << "Wyjście 12: Czas zwłoki załączenia kompensacji po ustąpieniu alarmu [s]"
                                                       << "4000" << "od 0 do 999";
    }
    void refusedValue()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, tg);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, allowed);
        TConfig cfg = goodConfig();
        // The unedited configuration must pass first, so the refusal can only come from the edit.
        QVERIFY(CheckConfigValues(cfg, {tg, fw130}).ok());
        edit(cfg);
        const TConfigValueCheck check = CheckConfigValues(cfg, {tg, fw130});
        QVERIFY(!check.ok());
        QCOMPARE(check.message, ConfigCheckText::OutOfRange.arg(field, value, allowed));
        // The field the check names must map back to the same label that appears in the message.
        QCOMPARE(ConfigFieldName(check.field), field);
        // The simulated device on firmware 0x010300 must refuse the same configuration.
        QVERIFY(!deviceAccepts(cfg, tg, 0x010300));
    }

    // What the write does not send, or corrects, is no reason to refuse.
    void unsentValuesPass_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("tg");
        // With tg entry, the cos is not sent, so even 0 passes. The next row is the mirror case:
        // with cos entry, a tg of 30000 passes.
        QTest::newRow("cos behind a tg entry") << Edit([](TConfig &c) { c.Control.Cos = 0; }) << true;
        QTest::newRow("tg behind a cos entry") << Edit([](TConfig &c) { c.Control.Tg = 30000; }) << false;
        // Output 12 is the compensation-error alarm, whose Param5 is not checked even at the
        // lowest qint16.
        QTest::newRow("threshold of an alarm without one")
            << Edit([](TConfig &c) { c.Outputs[11].Param5 = -32768; }) << true;
        QTest::newRow("parameters of an output off") << Edit([](TConfig &c) {
            // An output that is off passes whatever its parameters hold.
            c.Outputs[3] = {omOff, 5000, 5000, 5000, 5000, -32768};
        }) << true;
        // A hysteresis of 5000 passes the check, and deviceAccepts corrects it before sending.
        QTest::newRow("hysteresis of another firmware") << Edit([](TConfig &c) { c.Control.Hysteresis = 5000; }) << true;
        QTest::newRow("clock, unlock and commands") << Edit([](TConfig &c) {
            // The clock, the unlock word and the command words are not checked, even with a month
            // of 13 and a minute of 61.
            c.DateTime = {0, 13, 40, 25, 61, 61, 7};
            c.UnlockWrite = 1;
            c.AutoConfig = 99;
            c.DeleteCntr = {0xFFFF, 0xFFFF, 3};
            c.FactorySettings = 1;
            c.Reset = 1;
        }) << true;
        // Mode codes 4 to 6 pass although the form lists them only under the entries of codes 7 to
        // 9.
        QTest::newRow("modes 4 to 6") << Edit([](TConfig &c) {
            c.Outputs[0].Mode = 4;
            c.Outputs[1].Mode = 5;
            c.Outputs[2].Mode = 6;
        }) << true;
    }
    void unsentValuesPass()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, tg);
        TConfig cfg = goodConfig();
        edit(cfg);
        QVERIFY2(CheckConfigValues(cfg, {tg, fw130}).ok(), qPrintable(CheckConfigValues(cfg, {tg, fw130}).message));
        QVERIFY(deviceAccepts(cfg, tg, 0x010300));
    }

    // Many configurations with values at and beyond every edge: the check
    // passes exactly those the device takes whole, for either firmware.
    void deviceAcceptsExactlyWhatPasses()
    {
        // A fixed seed makes every run draw the same configurations.
        QRandomGenerator rng(20240701);
        // Picks one of five values with equal chance: one below lo, lo, hi, one above hi, or any
        // value in lo..hi. For example, edge(1, 247) yields 0, 1, 247, 248 or a value from 1 to
        // 247.
        const auto edge = [&rng](int lo, int hi) {
            const int picks[] = {lo - 1, lo, hi, hi + 1, int(rng.bounded(lo, hi + 1))};
            return picks[rng.bounded(5)];
        };
        int refused = 0;
        for (int run = 0; run < 400; ++run) {
            TConfig cfg = goodConfig();
            const bool tg = rng.bounded(2) == 0;
            // A few fields at a time, so that some configurations pass.
            for (int k = 0, n = int(rng.bounded(1, 3)); k < n; ++k) {
                // Draws one of 12 cases: 0 to 10 each pick a field, and 11 falls to the default,
                // the hysteresis.
                switch (rng.bounded(12)) {
                case 0:
                    cfg.Control.Tg = qint16(edge(-1000, 1000));
                    break;
                case 1:
                    cfg.Control.Cos = quint16(edge(707, 1000));
                    break;
                case 2:
                    cfg.Control.CurrentMultiplier = quint16(edge(10, 10000));
                    break;
                case 3:
                    cfg.Control.RatedVoltage = quint16(edge(100, 500));
                    break;
                case 4:
                    // Speed and frame are indexes whose edges are 0..5 and 0..4, matching the six
                    // speeds and five frames named in refusedValue.
                    cfg.Connection = {quint16(edge(1, 247)), quint16(edge(0, 5)), quint16(edge(0, 4))};
                    break;
                case 5:
                    cfg.Mode = quint16(edge(0, 1));
                    cfg.Language = quint16(edge(0, 1));
                    break;
                case 6:
                    cfg.Display.Mode = quint16(edge(0, 1));
                    cfg.Display.Param = quint16(edge(0, 100));
                    break;
                case 7:
                    cfg.Display.BacklightTime = quint16(edge(0, 250));
                    break;
                case 8:
                    cfg.Outputs[rng.bounded(OutputCount)].Mode = quint16(edge(0, 16));
                    break;
                case 9:
                    cfg.Outputs[rng.bounded(OutputCount)].Param2 = quint16(edge(0, 999));
                    break;
                case 10:
                    cfg.Outputs[rng.bounded(OutputCount)].Param5 = qint16(edge(-32000, 32000));
                    break;
                default:
                    cfg.Control.Hysteresis = qint16(edge(-100, 1000));
                    break;
                }
            }
            // The check is run once, for firmware 1.3.0 only. The device must agree with it on
            // both firmwares, because the hysteresis is corrected for each before sending.
            const bool passes = CheckConfigValues(cfg, {tg, fw130}).ok();
            refused += passes ? 0 : 1;
            for (const quint32 firmware : {0x010000u, 0x010300u})
                QVERIFY2(deviceAccepts(cfg, tg, firmware) == passes,
                         qPrintable(QStringLiteral("run %1: %2").arg(run).arg(CheckConfigValues(cfg, {tg, fw130}).message)));
        }
        // Both outcomes were tried often.
        QVERIFY(refused > 50 && refused < 350);
    }
};

QTEST_GUILESS_MAIN(TestConfigCheck)
#include "tst_configcheck.moc"
