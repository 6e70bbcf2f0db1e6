// What a configuration write would change, as the dialog and qzm-cli list it.
#include <QtTest>

#include <functional>

#include "device/configdiff.h"

namespace
{

TConfig deviceConfig()
{
    TConfig c{};
    c.Control = {300, 958, 200, 10, 400};
    c.Connection = {1, 3, 0};
    c.Mode = 0;
    c.Language = 0;
    c.Display = {0, 1, 0};
    for (int i = 0; i < OutputCount; ++i)
        c.Outputs[i] = {omStageL1, 60, 20, 20, 10, qint16(-150)};
    return c;
}

using Edit = std::function<void(TConfig &)>;

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestConfigDiff : public QObject
{
    Q_OBJECT
private slots:
    void changes_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("tg");
        QTest::addColumn<int>("fw");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("nothing differs") << Edit([](TConfig &) {}) << true << int(fw130) << QStringList();
        QTest::newRow("tg and network nature")
            << Edit([](TConfig &c) { c.Control.Tg = -200; }) << true << int(fw130)
            << QStringList{"Docelowy współczynik mocy (tg): 0.300 (indukcyjny) → 0.200 (pojemnościowy)"};
        // With cos chosen only the cos is written: a tg that differs does not count.
        QTest::newRow("cos presentation") << Edit([](TConfig &c) {
            c.Control.Tg = 100;
            c.Control.Cos = 990;
        }) << false << int(fw130)
                                          << QStringList{"Docelowy współczynik mocy (cos): 0.958 → 0.990"};
        QTest::newRow("hysteresis") << Edit([](TConfig &c) { c.Control.Hysteresis = 150; }) << true << int(fw130)
                                    << QStringList{"Histereza regulatora: 0.2 → 0.15"};
        QTest::newRow("dead-zone shift of firmware 1.0.0")
            << Edit([](TConfig &c) { c.Control.Hysteresis = -5; }) << true << int(fw100)
            << QStringList{"Współczynnik przesunięcia strefy nieczułości [%]: 200 → -5"};
        QTest::newRow("multiplier, voltage, RS-485, work mode, language")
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
        QTest::newRow("display turns dynamic, backlight dims") << Edit([](TConfig &c) { c.Display = {1, 5, 60}; })
                                                               << true << int(fw130)
                                                               << QStringList{"Wyświetlacz: Tryb: Statyczny → Dynamiczny",
                                                                              "Wyświetlacz: Czas przełączania [s]: 1 → 5",
                                                                              "Wyświetlacz: Podświetlenie: Ciągłe → Wygaszanie",
                                                                              "Wyświetlacz: Czas podświetlenia [s]: 0 → 60"};
        QTest::newRow("stage power and delay") << Edit([](TConfig &c) {
            c.Outputs[0].Param2 = 30;
            c.Outputs[11].Param5 = 125;
        }) << true << int(fw130)
                                               << QStringList{"Wyjście 1: Czas zwłoki załączania stopnia [s]: 20 → 30",
                                                              "Wyjście 12: Moc zainstalowanego kondensatora (-)/dławika (+) "
                                                              "[kvar]: -15.0 → 12.5"};
        // A new mode: its parameters are listed under its own captions.
        QTest::newRow("output turns power guard") << Edit([](TConfig &c) {
            c.Outputs[2] = {omPowerGuard, 0, 5, 20, 10, 1500};
        }) << true << int(fw130)
                                                  << QStringList{"Wyjście 3: Tryb pracy: Kompensacja fazy L1 → Strażnik mocy",
                                                                 "Wyjście 3: Czas zwłoki załączenia wyjścia alarmowego [s]: 60 → 0",
                                                                 "Wyjście 3: Czas zwłoki wyłączenia wyjścia alarmowego [s]: 20 → 5",
                                                                 "Wyjście 3: Próg mocy [kW]: -150 → 1500"};
        QTest::newRow("output switched off") << Edit([](TConfig &c) { c.Outputs[4].Mode = omOff; }) << true
                                             << int(fw130)
                                             << QStringList{"Wyjście 5: Tryb pracy: Kompensacja fazy L1 → Wyłączony"};
        QTest::newRow("a mode the list cannot show") << Edit([](TConfig &c) { c.Outputs[5].Mode = 5; }) << true
                                                     << int(fw130)
                                                     << QStringList{"Wyjście 6: Tryb pracy: Kompensacja fazy L1 → "
                                                                    "(wartość 5)"};
    }
    void changes()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, tg);
        QFETCH(int, fw);
        QFETCH(QStringList, lines);
        const TConfig device = deviceConfig();
        TConfig target = device;
        edit(target);
        const QList<TConfigChange> changes = CompareConfigs(device, target, {tg, fw});
        const QString text = FormatConfigChanges(changes);
        QCOMPARE(text.isEmpty() ? QStringList() : text.split(u'\n'), lines);
    }

    // Fields the write does not send are not listed.
    void unwrittenFieldsAreIgnored()
    {
        const TConfig device = deviceConfig();
        TConfig target = device;
        target.DateTime = {2030, 1, 1, 0, 0, 0, 1};
        target.UnlockWrite = 0x5AA5;
        target.DeleteCntr = {1, 2, 3};
        target.Special.SN = 42;
        QVERIFY(CompareConfigs(device, target, {}).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestConfigDiff)
#include "tst_configdiff.moc"
