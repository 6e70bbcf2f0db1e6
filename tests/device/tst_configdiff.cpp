// What a configuration write would change, as the dialog and qzm-cli list it.
#include <QtTest>

#include <functional>

#include "device/configdiff.h"
#include "device/registerblocks.h"

namespace
{

// Baseline record every row of changes() and registerField() starts from. All OutputCount outputs
// get the same phase-L1 stage values, so a row that edits one output lists only that output's
// lines.
TConfig deviceConfig()
{
    // Start from a zeroed record so fields not set here compare equal on both sides.
    TConfig c{};
    // Field order, as the expected lines show: Tg and Cos in thousandths (300 → 0.300), Hysteresis
    // in thousandths (200 → 0.2), CurrentMultiplier in tenths (10 → 1.0), RatedVoltage in volts.
    c.Control = {300, 958, 200, 10, 400};
    // Modbus address, speed code and frame code. The rows show code 3 as 19200, 5 as 115200, 0 as
    // 8N1 and 1 as 8E1.
    c.Connection = {1, 3, 0};
    c.Mode = 0;
    c.Language = 0;
    // Static mode, screen 1 (listed as Tangens) and backlight time 0, which is listed as always
    // on.
    c.Display = {0, 1, 0};
    for (int i = 0; i < OutputCount; ++i)
        c.Outputs[i] = {omStageL1, 60, 20, 20, 10, qint16(-150)};
    return c;
}

using Edit = std::function<void(TConfig &)>;
// No-op edit, used where the device side keeps the baseline.
const Edit Same = [](TConfig &) {};

} // namespace

// Registers std::function with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(Edit)

class TestConfigDiff : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives an edit for the device side and another for the target copied from it. It
    // also gives tg (true when the factor is written as tg, false for cos), a firmware code and
    // the expected lines in order. QCOMPARE on lists is order-sensitive.
    void changes_data()
    {
        QTest::addColumn<Edit>("deviceEdit");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("tg");
        QTest::addColumn<int>("fw");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("nothing differs") << Same << Edit([](TConfig &) {}) << true << int(fw130) << QStringList();
        // The sign of Tg chooses the nature: 300 is inductive and -200 capacitive, both shown as
        // magnitude/1000.
        QTest::newRow("tg and network nature") << Same
            << Edit([](TConfig &c) { c.Control.Tg = -200; }) << true << int(fw130)
            << QStringList{"Docelowy współczynik mocy (tg): 0.300 (indukcyjny) → 0.200 (pojemnościowy)"};
        // With cos chosen only the cos is written: a tg that differs does not count.
        QTest::newRow("cos presentation") << Same << Edit([](TConfig &c) {
            // This Tg change of 300 → 100 must not appear, because tg is false.
            c.Control.Tg = 100;
            c.Control.Cos = 990;
        }) << false << int(fw130)
                                          << QStringList{"Docelowy współczynik mocy (cos): 0.958 → 0.990"};
        // 150 thousandths is shown as 0.15, with no trailing zero.
        QTest::newRow("hysteresis") << Same << Edit([](TConfig &c) { c.Control.Hysteresis = 150; }) << true << int(fw130)
                                    << QStringList{"Histereza regulatora: 0.2 → 0.15"};
        // Under fw100 the same field has another caption and is shown raw, so 200 → -5 rather than
        // a fraction.
        QTest::newRow("dead-zone shift of firmware 1.0.0") << Same
            << Edit([](TConfig &c) { c.Control.Hysteresis = -5; }) << true << int(fw100)
            << QStringList{"Współczynnik przesunięcia strefy nieczułości [%]: 200 → -5"};
        QTest::newRow("multiplier, voltage, RS-485, work mode, language") << Same
            << Edit([](TConfig &c) {
                   c.Control.CurrentMultiplier = 25;
                   c.Control.RatedVoltage = 230;
                   c.Connection = {7, 5, 1};
                   c.Mode = 1;
                   c.Language = 1;
               })
            << true << int(fw130)
            << QStringList{"Mnożnik przekładni prądowej: 1.0 → 2.5", "Napięcie znam. baterii [V]: 400 → 230",
                           "RS485: Adres MODBUS: 1 → 7",           "RS485: Prędkość [b/s]: 19200 → 115200",
                           "RS485: Ramka: 8N1 → 8E1",              "Tryb pracy: Automatyczny → Ręczny",
                           "Język: Polski → English"};
        // The old side shows "—" for the change time and backlight time: in static mode with
        // backlight 0 those registers carry other meanings. The new mode's captions are therefore
        // used.
        QTest::newRow("display turns dynamic, backlight dims") << Same << Edit([](TConfig &c) { c.Display = {1, 5, 60}; })
                                                               << true << int(fw130)
                                                               << QStringList{"Wyświetlacz: Tryb: Statyczny → Dynamiczny",
                                                                              "Wyświetlacz: Czas przełączania [s]: — → 5",
                                                                              "Wyświetlacz: Podświetlenie: Ciągłe → Wygaszanie",
                                                                              "Wyświetlacz: Czas podświetlenia [s]: — → 60"};
        // Outputs are numbered from 1 in captions, so Outputs[11] is "Wyjście 12"; 125 tenths
        // reads 12.5.
        QTest::newRow("stage power and delay") << Same << Edit([](TConfig &c) {
            c.Outputs[0].Param2 = 30;
            c.Outputs[11].Param5 = 125;
        }) << true << int(fw130)
                                               << QStringList{"Wyjście 1: Czas zwłoki załączania stopnia [s]: 20 → 30",
                                                              "Wyjście 12: Moc zainstalowanego kondensatora (-)/dławika (+) "
                                                              "[kvar]: -15.0 → 12.5"};
        // A new mode: its parameters are listed under its own captions.
        QTest::newRow("output turns power guard") << Same << Edit([](TConfig &c) {
            // All five parameters move to the guard's captions, so each has "—" on the old side.
            // The threshold is shown unscaled (1500 → 1500).
            c.Outputs[2] = {omPowerGuard, 0, 5, 20, 10, 1500};
        }) << true << int(fw130)
                                                  << QStringList{"Wyjście 3: Tryb pracy: Kompensacja fazy L1 → Strażnik mocy",
                                                                 "Wyjście 3: Czas zwłoki załączenia wyjścia alarmowego [s]: — → 0",
                                                                 "Wyjście 3: Czas zwłoki wyłączenia wyjścia alarmowego [s]: — → 5",
                                                                 "Wyjście 3: Czas zwłoki wyłączenia kompensacji po detekcji alarmu [s]: — → 20",
                                                                 "Wyjście 3: Czas zwłoki załączenia kompensacji po ustąpieniu alarmu [s]: — → 10",
                                                                 "Wyjście 3: Próg mocy [kW]: — → 1500"};
        // Only the mode line is expected: an output set to off lists none of its parameters.
        QTest::newRow("output switched off") << Same << Edit([](TConfig &c) { c.Outputs[4].Mode = omOff; }) << true
                                             << int(fw130)
                                             << QStringList{"Wyjście 5: Tryb pracy: Kompensacja fazy L1 → Wyłączony"};
        // An unknown mode code is shown with "(spoza listy)". Its parameters are captioned as for
        // a power guard, with the baseline values unscaled, so -150 stays -150.
        QTest::newRow("a mode the list cannot show") << Same << Edit([](TConfig &c) { c.Outputs[5].Mode = 5; }) << true
                                                     << int(fw130)
                                                     << QStringList{"Wyjście 6: Tryb pracy: Kompensacja fazy L1 → "
                                                                    "5 (spoza listy)",
                                                                    "Wyjście 6: Czas zwłoki załączenia wyjścia alarmowego [s]: — → 60",
                                                                    "Wyjście 6: Czas zwłoki wyłączenia wyjścia alarmowego [s]: — → 20",
                                                                    "Wyjście 6: Czas zwłoki wyłączenia kompensacji po detekcji alarmu [s]: — → 20",
                                                                    "Wyjście 6: Czas zwłoki załączenia kompensacji po ustąpieniu alarmu [s]: — → 10",
                                                                    "Wyjście 6: Próg mocy [kW]: — → -150"};
        // Rows the form hides for the firmware are still written, and listed.
        QTest::newRow("hidden rows of a power guard")
            << Edit([](TConfig &c) { c.Outputs[0] = {omPowerGuard, 0, 0, 10, 10, 100}; })
            << Edit([](TConfig &c) { c.Outputs[0].Param3 = 30; }) << true << int(fw130)
            << QStringList{"Wyjście 1: Czas zwłoki wyłączenia kompensacji po detekcji alarmu [s]: 10 → 30"};
        // The display's parameter in the words of each side's own mode.
        QTest::newRow("display turns static")
            << Edit([](TConfig &c) { c.Display = {1, 5, 60}; })
            << Edit([](TConfig &c) { c.Display = {0, 1, 60}; }) << true << int(fw130)
            << QStringList{"Wyświetlacz: Tryb: Dynamiczny → Statyczny", "Wyświetlacz: Ekran: — → Tangens"};
        // A screen code past the list is shown raw with "(spoza listy)".
        QTest::newRow("screen outside the list")
            << Same << Edit([](TConfig &c) { c.Display.Param = 5; }) << true << int(fw130)
            << QStringList{"Wyświetlacz: Ekran: Tangens → 5 (spoza listy)"};
        // Going to backlight time 0 lists only the backlight mode, with no time line.
        QTest::newRow("backlight always on")
            << Edit([](TConfig &c) { c.Display.BacklightTime = 60; })
            << Edit([](TConfig &c) { c.Display.BacklightTime = 0; }) << true << int(fw130)
            << QStringList{"Wyświetlacz: Podświetlenie: Wygaszanie → Ciągłe"};
    }
    // The target is a copy of the device after deviceEdit, so only the fields that edit touches
    // can differ.
    void changes()
    {
        QFETCH(Edit, deviceEdit);
        QFETCH(Edit, edit);
        QFETCH(bool, tg);
        QFETCH(int, fw);
        QFETCH(QStringList, lines);
        TConfig device = deviceConfig();
        deviceEdit(device);
        TConfig target = device;
        edit(target);
        const QList<TConfigChange> changes = CompareConfigs(device, target, {tg, fw});
        const QString text = FormatConfigChanges(changes);
        // Splitting an empty QString yields one empty element, so an empty text is mapped to an
        // empty list.
        QCOMPARE(text.isEmpty() ? QStringList() : text.split(u'\n'), lines);
    }

    // Fields the write does not send are not listed.
    void unwrittenFieldsAreIgnored()
    {
        // DateTime, UnlockWrite, DeleteCntr and Special all differ below, yet the list must stay
        // empty under default options.
        const TConfig device = deviceConfig();
        TConfig target = device;
        target.DateTime = {2030, 1, 1, 0, 0, 0, 1};
        target.UnlockWrite = 0x5AA5;
        target.DeleteCntr = {1, 2, 3};
        target.Special.SN = 42;
        QVERIFY(CompareConfigs(device, target, {}).isEmpty());
    }

    // The list holds a field for every register the write sends (but the
    // unlock word), whatever the modes, the firmware and the factor chosen.
    void everySentRegisterIsAField_data()
    {
        QTest::addColumn<int>("code");
        // Runs through one code past omOverTemperature, so a code beyond that named mode is also
        // tried.
        for (int code = omOff; code <= omOverTemperature + 1; ++code)
            QTest::addRow("mode code %d", code) << code;
    }
    void everySentRegisterIsAField()
    {
        QFETCH(int, code);
        // Every firmware code from fw100 to fw130 inclusive, with both factor choices. Both a
        // static display with backlight 0 and a dynamic one with backlight 90 are tried, so each
        // reading of the display registers is covered.
        for (int fw = fw100; fw <= fw130; ++fw) {
            for (const bool tg : {true, false}) {
                for (const TDisplayCfg display : {TDisplayCfg{0, 2, 0}, TDisplayCfg{1, 30, 90}}) {
                    TConfig cfg = deviceConfig();
                    cfg.Display = display;
                    for (TOutputCfg &o : cfg.Outputs)
                        o.Mode = quint16(code);
                    QSet<int> sent, listed;
                    // Block ranges are inclusive of b.last(). The unlock word is sent but never
                    // listed as a field.
                    for (const TRegisterBlock &b : ConfigWriteBlocks(cfg, tg))
                        for (int reg = b.start; reg <= b.last(); ++reg)
                            if (reg != Regs::UnlockWrite)
                                sent << reg;
                    for (const TConfigField &f : ListConfigFields(cfg, {tg, fw}))
                        listed << f.reg;
                    // Set comparison: order and repeats do not count, but each sent register must
                    // be listed and nothing else.
                    QCOMPARE(listed, sent);
                }
            }
        }
    }

    // A register (and a value) named as the form names its field.
    void registerField_data()
    {
        // The edit sets the context (display mode, output mode) that decides how a raw register is
        // named and formatted.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Register 2 is read signed, so -200 gives the capacitive text.
        QTest::newRow("tg") << Same << 2 << -200 << "Docelowy współczynik mocy (tg)" << "0.200 (pojemnościowy)";
        QTest::newRow("cos") << Same << 3 << 950 << "Docelowy współczynik mocy (cos)" << "0.950";
        QTest::newRow("language") << Same << 24 << 2 << "Język" << "2 (spoza listy)";
        // Register 26 depends on the display mode: static names a screen (2 → Cosinus), dynamic
        // gives a change time in seconds.
        QTest::newRow("static screen") << Same << 26 << 2 << "Wyświetlacz: Ekran" << "Cosinus";
        QTest::newRow("screen change time") << Edit([](TConfig &c) { c.Display.Mode = 1; }) << 26 << 0
                                            << "Wyświetlacz: Czas przełączania [s]" << "0";
        // Register 27: 0 means always on, and any other value is a backlight time in seconds.
        QTest::newRow("backlight always on") << Same << 27 << 0 << "Wyświetlacz: Podświetlenie" << "Ciągłe";
        QTest::newRow("backlight time") << Same << 27 << 300 << "Wyświetlacz: Czas podświetlenia [s]" << "300";
        // quint16(-25) passes the two's-complement word. The field reads it signed, in tenths,
        // giving -2.5.
        QTest::newRow("stage power") << Same << 106 << int(quint16(-25)) << "Wyjście 1: Moc zainstalowanego kondensatora "
                                                                         "(-)/dławika (+) [kvar]"
                                     << "-2.5";
        // 106 is output 1's Param5 and 107 output 2's Mode, so each output spans 6 registers.
        // Output 12's Param5 is 106 + 11·6 = 172.
        QTest::newRow("threshold of a guard")
            << Edit([](TConfig &c) { c.Outputs[11].Mode = omPowerGuard; }) << 172 << 1000
            << "Wyjście 12: Próg mocy [kW]" << "1000";
        // For a mode that does not send this register, a generic "Parametr 5" caption is used and
        // the value is shown raw.
        QTest::newRow("not sent for the mode")
            << Edit([](TConfig &c) { c.Outputs[11].Mode = omSupplyError; }) << 172 << 5 << "Wyjście 12: Parametr 5"
            << "5";
        QTest::newRow("output mode") << Same << 107 << 17 << "Wyjście 2: Tryb pracy" << "17 (spoza listy)";
        QTest::newRow("clock") << Same << 9 << 32 << "Data/Czas" << "32";
        // A register outside the map gets a generic name with its number.
        QTest::newRow("outside the map") << Same << 99 << 1 << "Rejestr 99" << "1";
    }
    void registerField()
    {
        QFETCH(Edit, edit);
        QFETCH(int, reg);
        QFETCH(int, value);
        QFETCH(QString, name);
        QFETCH(QString, text);
        TConfig cfg = deviceConfig();
        edit(cfg);
        const TConfigField field = ConfigFieldForRegister(reg, quint16(value), cfg, {true, fw130});
        QCOMPARE(ConfigFieldName(field), name);
        QCOMPARE(field.value, text);
        // The field must carry back the register it was asked for.
        QCOMPARE(field.reg, reg);
    }
};

// Runs the tests without constructing any application object.
QTEST_APPLESS_MAIN(TestConfigDiff)
#include "tst_configdiff.moc"
