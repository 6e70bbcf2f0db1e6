/*
 * Checks the helpers that turn an online record and the power-guard settings into the texts of the
 * online tables. powerGuard pairs P15Text, which scales and formats a P15 reading, with P15Alarm,
 * which compares the unscaled reading against a threshold parsed from text. cells builds one
 * TOnline record by storing a raw Online1 reply and setting a few fields by hand, then reads
 * single cells through OnlineCellText. tableDefinitions checks row counts, widths, headers and
 * hints of the table definitions.
 */
#include <QtTest>

#include "device/blockio.h"
#include "device/onlinetext.h"

class TestOnlineText : public QObject
{
    Q_OBJECT
private slots:
    void powerGuard_data()
    {
        QTest::addColumn<qint32>("p15");
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("red");
        // P15 is held in thousandths: 12345 times multiplier 2 shows as 24.690. The alarm compares
        // the raw 12345 with the threshold 12.345 read as 12345, and equal values turn red.
        QTest::newRow("at threshold") << 12345 << "2"
                                      << "12.345"
                                      << "24.690" << true;
        QTest::newRow("below threshold") << 12345 << "2"
                                         << "12.346"
                                         << "24.690" << false;
        // The multiplier scales the shown value only.
        QTest::newRow("multiplied above") << 6000 << "3"
                                          << "10"
                                          << "18.000" << false;
        // A threshold that is not a number falls back to 10000, as powerGuardEdits checks, so a
        // reading of exactly 10000 turns red.
        QTest::newRow("threshold not a number") << 10000 << "x"
                                                << "abc"
                                                << "10.000" << true;
        // An empty multiplier leaves 9999 unscaled, and values below 10 are padded on the left
        // with a blank, as in  9.999.
        QTest::newRow("just under 10 kW") << 9999 << ""
                                          << "-"
                                          << " 9.999" << false;
        // The alarm also holds for negative readings: -1500 is not below the threshold -1.5.
        QTest::newRow("negative power") << -1500 << "1"
                                        << "-1.5"
                                        << "-1.500" << true;
        QTest::newRow("stopped") << 0 << "2"
                                 << "10"
                                 << " 0.000" << false;
    }
    void powerGuard()
    {
        QFETCH(qint32, p15);
        QFETCH(QString, multiplier);
        QFETCH(QString, threshold);
        QFETCH(QString, shown);
        QFETCH(bool, red);
        QCOMPARE(P15Text(p15, MultiplierFromText(multiplier)), shown);
        QCOMPARE(P15Alarm(p15, ThresholdFromText(threshold)), red);
    }
    void powerGuardEdits()
    {
        // Threshold texts are parsed into thousandths and formatted back without trailing zeros,
        // 10000 as 10.
        QCOMPARE(ThresholdFromText("12.345"), 12345);
        QCOMPARE(ThresholdFromText("abc"), 10000);
        QCOMPARE(ThresholdText(12345), QStringLiteral("12.345"));
        QCOMPARE(ThresholdText(10000), QStringLiteral("10"));
        QCOMPARE(MultiplierText(2.5), QStringLiteral("2.5"));
    }

    void cells_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        // These two rows get temperature sentinel values in cells(), chosen by tag, and expect
        // message texts instead of a number.
        QTest::newRow("no sensor") << int(otOther) << 0 << 1 << "Brak czujnika!";
        QTest::newRow("sensor CRC") << int(otOther) << 0 << 1 << "Błąd CRC czujnika!";
        // Temperature is held in tenths: -2729 shows as -272.9.
        QTest::newRow("-272.9 degC") << int(otOther) << 0 << 1 << "-272.9";
        QTest::newRow("frequency") << int(otOther) << 0 << 0 << "50.012";
        QTest::newRow("current -0.05 A") << int(otCurrent) << 0 << 1 << "-0.05";
        QTest::newRow("neutral row") << int(otCurrent) << 3 << 0 << "N";
        // In the voltage table only row index 6 shows asymmetry, 123 as 1.23 padded to six
        // characters. Its name and value columns show a dash, as does the asymmetry column of the
        // other rows.
        QTest::newRow("voltage row 7 name") << int(otVoltage) << 6 << 0 << "-";
        QTest::newRow("voltage row 7 U") << int(otVoltage) << 6 << 1 << "-";
        QTest::newRow("voltage row 7 asymmetry") << int(otVoltage) << 6 << 2 << "  1.23";
        QTest::newRow("voltage L31") << int(otVoltage) << 5 << 1 << "400.01";
        QTest::newRow("voltage L31 asymmetry") << int(otVoltage) << 5 << 2 << "-";
        // 32-bit power values in watts are shown in kilowatts: P = -1 shows -0.001. S is read
        // unsigned, so all ones, 4294967295, shows 4294967.295.
        QTest::newRow("P -1 W") << int(otPower) << 3 << 1 << "-0.001";
        QTest::newRow("S unsigned") << int(otPower) << 3 << 3 << "4294967.295";
        // P15 appears only in row index 3; the phase rows show a dash.
        QTest::newRow("P15 phase row") << int(otPower) << 0 << 4 << "-";
        QTest::newRow("P15 3F row") << int(otPower) << 3 << 4 << "12.345";
        QTest::newRow("Qz percent") << int(otPower) << 3 << 6 << "85";
        QTest::newRow("tg capacitive") << int(otFactor) << 3 << 1 << "-0.484";
        QTest::newRow("angle") << int(otTHD) << 2 << 4 << "359.9";
        // Harmonic arrays hold HarmonicCount entries per phase. Index HarmonicCount + 2 is the
        // second phase at row 2, shown in column 2, and row 14 is labelled harmonic 15.
        QTest::newRow("UL2 harmonic 3") << int(otHarmonic) << 2 << 2 << "  1.23";
        QTest::newRow("IL3 harmonic 15") << int(otHarmonic) << 14 << 6 << " 0.07";
        QTest::newRow("harmonic number") << int(otHarmonic) << 14 << 0 << "15";
        // EPP is unsigned and in tenths: 4294967295 shows as 429496729.5 with a leading blank.
        QTest::newRow("EP+ unsigned") << int(otCounter) << 0 << 0 << " 429496729.5";
        QTest::newRow("switch-ons unsigned") << int(otOperation) << 11 << 1 << "65535";
        // OnOffTime is signed, so -1 stays -1 padded to five characters, while OnCount 65535 is
        // unsigned.
        QTest::newRow("on/off time signed") << int(otOperation) << 11 << 4 << "   -1";
        QTest::newRow("output number") << int(otOperation) << 11 << 0 << "12";
        // Rows or columns past the table's size give an empty text.
        QTest::newRow("outside the rows") << int(otVoltage) << 7 << 0 << "";
        QTest::newRow("outside the columns") << int(otCounter) << 0 << 6 << "";
    }
    void cells()
    {
        QFETCH(int, table);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);

        // Value-initialised, so every field not set below starts at zero.
        TOnline o{};
        // Online block 1 as the device sends it: 32-bit values high word first.
        QList<quint16> b1(Blocks::Online1.count, 0);
        b1[6] = b1[7] = 0xFFFF;   // P = -1 W
        b1[22] = b1[23] = 0xFFFF; // S all ones
        b1[27] = quint16(-484);   // Tg
        b1[37] = 40001;           // UL31
        b1[38] = 0xFFFF;          // IL1 high word
        b1[39] = quint16(-5);     // IL1 = -5 (0.01 A)
        b1[46] = 50012;           // frequency
        b1[47] = 123;             // asymmetry
        b1[49] = 0;               // P15 high word
        b1[50] = 12345;           // P15
        b1[62] = 85;              // QPercent
        b1[70] = 3599;            // FiIL3
        // StoreReply returns the number of registers stored, all 77 of Online1 here.
        QCOMPARE(StoreReply(o, Blocks::Online1, WordsToRegs(b1)), 77);
        o.VoltageHarmonic[HarmonicCount + 2] = 123;
        o.CurrentHarmonic[2 * HarmonicCount + 14] = 7;
        o.Energy.EPP = 4294967295u;
        o.OutputOperationData[11].OnCount = 65535;
        o.OutputCounter[11].OnOffTime = -1;
        // One record serves every row; only the temperature depends on the data tag, so the
        // sentinel rows share the same cell.
        const QByteArray tag = QTest::currentDataTag();
        o.Temperature = tag == "no sensor"    ? TemperatureNoSensor
                        : tag == "sensor CRC" ? TemperatureBadCrc
                                              : qint16(-2729);
        QCOMPARE(OnlineCellText(o, TOnlineTable(table), row, column), text);
    }

    void tableDefinitions()
    {
        // Expected row counts in TOnlineTable order, one per table.
        const int rows[OnlineTableCount] = {4, 4, 7, 4, 3, 15, 1, 12, 1};
        for (int t = 0; t < OnlineTableCount; ++t)
            QCOMPARE(OnlineTableDef(TOnlineTable(t)).rows, rows[t]);
        const TOnlineTableDef &power = OnlineTableDef(otPower);
        QCOMPARE(power.objectName, QStringLiteral("vstPower"));
        QCOMPARE(power.columns.size(), 7);
        QCOMPARE(power.columns[0].width, 40);
        QCOMPARE(power.columns[5].hint, QStringLiteral("Załączona moc stopni"));
        QCOMPARE(power.columns[6].header, QStringLiteral("Qz [%]"));
        const TOnlineTableDef &op = OnlineTableDef(otOperation);
        QCOMPARE(op.columns[3].width, 112);
        QCOMPARE(op.columns[3].hint, QStringLiteral("Wskaźnik degradacji"));
        QCOMPARE(OnlineTableDef(otOther).columns[1].header, QStringLiteral("Temperatura ['C]"));
    }
};

QTEST_APPLESS_MAIN(TestOnlineText)
#include "tst_onlinetext.moc"
