/*
 * Checks the conversions between a stored configuration record and the text and choices of the
 * configuration form. Power factor targets convert between tg and cos and get their sign from the
 * nature: a capacitive tg is stored as a negative number. Form texts are validated in a fixed
 * order, and the first failure gives the message, the control and the tab. Output mode codes map
 * to list items and back, and labels, rows and defaults depend on the mode and the firmware. Each
 * test calls the conversions directly on records it builds, with no application object. A record
 * taken through the form and back must come back byte for byte.
 */
#include <QtTest>

#include "device/configconv.h"

#include <cstring>

class TestConfigConv : public QObject
{
    Q_OBJECT
private slots:
    // tg 0.484 gives cos 1/sqrt(1 + 0.484²) = 1/sqrt(1.234256), about 0.9001, shown as "0.900".
    // Going back, the nature only chooses the sign.
    void switchEntry()
    {
        // tg 0.484 -> cos -> tg, both natures.
        QCOMPARE(CosTextFromTg(0.484), QStringLiteral("0.900"));
        QCOMPARE(TgTextFromCos(0.900, false), QStringLiteral("0.484"));
        QCOMPARE(TgTextFromCos(0.900, true), QStringLiteral("-0.484"));
        QCOMPARE(CosTextFromTg(-0.484), QStringLiteral("0.900"));
        // A cos of 0 has no tg.
        QVERIFY(qIsNaN(TgFromCos(0)));
        QCOMPARE(TgTextFromCos(0, false), QStringLiteral("0.000"));
        QCOMPARE(TgTextFromCos(0, true), QStringLiteral("-0.000"));
        // Nature change flips only a disagreeing sign.
        QCOMPARE(TgTextForNature(0.484, true), QStringLiteral("-0.484"));
        QCOMPARE(TgTextForNature(-0.484, false), QStringLiteral("0.484"));
        QVERIFY(TgTextForNature(-0.484, true).isNull());
        QVERIFY(TgTextForNature(0, true).isNull());
    }

    // Targets are stored in thousandths, and a capacitive tg is stored as a negative number. tg
    // 0.5 gives cos 1/sqrt(1.25), about 0.8944, stored as 894.
    void storedTarget_data()
    {
        QTest::addColumn<bool>("tgEntry");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("capacitive");
        QTest::addColumn<int>("tg");
        QTest::addColumn<int>("cos");
        QTest::newRow("tg 0.5 capacitive") << true << 0.5 << true << -500 << 894;
        QTest::newRow("tg -0.5 inductive") << true << -0.5 << false << 500 << 894;
        // 0.0005 and 0.0015 become 0.5 and 1.5 thousandths, which round to the even 0 and 2.
        QTest::newRow("tg 0.0005 ties to even") << true << 0.0005 << false << 0 << 1000;
        QTest::newRow("tg 0.0015 ties to even") << true << 0.0015 << false << 2 << 1000;
        QTest::newRow("cos 0.9 capacitive") << false << 0.9 << true << -484 << 900;
        QTest::newRow("cos 1") << false << 1.0 << false << 0 << 1000;
        // A cos of 0 stores a tg of 0, not the NaN that TgFromCos gives.
        QTest::newRow("cos 0 has no tg") << false << 0.0 << false << 0 << 0;
    }
    void storedTarget()
    {
        QFETCH(bool, tgEntry);
        QFETCH(double, value);
        QFETCH(bool, capacitive);
        QFETCH(int, tg);
        QFETCH(int, cos);
        const TControlTarget t = tgEntry ? TargetFromTg(value, capacitive) : TargetFromCos(value, capacitive);
        QCOMPARE(int(t.Tg), tg);
        QCOMPARE(int(t.Cos), cos);
    }

    // field chooses which form value checkConfig sets. An empty message means the form must pass.
    // control is the name of the widget the failure points to. outputsTab is compared only when
    // the check fails.
    void checkConfig_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("outputsTab");
        const QString pf = QStringLiteral("nedPowerFactor");
        QTest::newRow("defaults pass") << ""
                                       << "" << QString() << QString() << false;
        QTest::newRow("pf not a number") << "powerFactor"
                                         << "-" << ConfigText::BadPowerFactor << pf << false;
        // The tg must lie in -1.000..1.000 and the cos in 0.707..1.000, ends included.
        QTest::newRow("tg 1") << "powerFactor"
                              << "1" << QString() << QString() << false;
        QTest::newRow("tg -1.001") << "powerFactor"
                                   << "-1.001" << ConfigText::PowerFactorRange << pf << false;
        QTest::newRow("cos 0.707") << "cos"
                                   << "0.707" << QString() << QString() << false;
        QTest::newRow("cos 0.706") << "cos"
                                   << "0.706" << ConfigText::PowerFactorRange << pf << false;
        QTest::newRow("cos 1.001") << "cos"
                                   << "1.001" << ConfigText::PowerFactorRange << pf << false;
        // With firmware 1.0.0, the hysteresis is read from the spin box, so its bad text points to
        // speHysteresis.
        QTest::newRow("fw 1.0.0 spin text") << "hysteresisSpin"
                                            << "x" << ConfigText::BadDeadZone << "speHysteresis" << false;
        QTest::newRow("hysteresis 1.5") << "hysteresisEdit"
                                        << "1.5" << ConfigText::BadHysteresis << "nedHysteresis" << false;
        QTest::newRow("hysteresis not a number") << "hysteresisEdit"
                                                 << "" << QString() << QString() << false;
        // The current multiplier must lie in 1.0..1000.0, so 0.1 is refused and 1000.0 passes.
        QTest::newRow("multiplier 0.1") << "currentMultiplier"
                                        << "0.1" << ConfigText::CurrentMultiplierRange << "nedCurrentMultiplier"
                                        << false;
        QTest::newRow("multiplier 1000.0") << "currentMultiplier"
                                           << "1000.0" << QString() << QString() << false;
        QTest::newRow("rated voltage") << "ratedVoltage"
                                       << "2.5" << ConfigText::BadRatedVoltage << "speRatedVoltage" << false;
        QTest::newRow("address") << "address"
                                 << "" << ConfigText::BadAddress << "speAddress" << false;
        // The screen-change time is checked only in display mode 1. In mode 0 the same bad text
        // passes.
        QTest::newRow("change time shown") << "dynamicChangeTime"
                                           << "a" << ConfigText::BadScreenChangeTime << "speScreenChangeTime" << false;
        QTest::newRow("change time hidden") << "staticChangeTime"
                                            << "a" << QString() << QString() << false;
        QTest::newRow("stage power 3200.0") << "param5Edit"
                                            << "3200.0" << QString() << QString() << false;
        // Only 3200.0 and -3200.0 and values between pass. A refused stage power points to the
        // outputs tab.
        QTest::newRow("stage power -3200.1") << "param5Edit"
                                             << "-3200.1" << ConfigText::BadStagePower << "nedParameter5" << true;
        // Item 5, the power guard, takes its threshold from a spin box, so even 99999 in the
        // stage-power edit is ignored.
        QTest::newRow("power guard not checked") << "guard"
                                                 << "99999" << QString() << QString() << false;
        // The first failing check wins.
        QTest::newRow("first failure") << "addressAndPf"
                                       << "" << ConfigText::PowerFactorRange << pf << false;
    }
    void checkConfig()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, control);
        QFETCH(bool, outputsTab);

        TConfigFormValues f;
        // Item 1 is a stage, so the stage-power edit is checked. The other form values keep the
        // defaults, which pass on their own.
        f.output.modeItem = 1;
        if (field == "powerFactor") {
            f.powerFactor = value;
        } else if (field == "cos") {
            f.tgEntry = false;
            f.powerFactor = value;
        } else if (field == "hysteresisSpin") {
            f.fwIndex = fw100;
            f.hysteresisSpin = value;
            f.hysteresisEdit = "5"; // not the edit in use
        } else if (field == "hysteresisEdit") {
            f.hysteresisEdit = value;
        } else if (field == "currentMultiplier") {
            f.currentMultiplier = value;
        } else if (field == "ratedVoltage") {
            f.ratedVoltage = value;
        } else if (field == "address") {
            f.address = value;
        } else if (field == "dynamicChangeTime" || field == "staticChangeTime") {
            f.displayMode = field == "dynamicChangeTime" ? 1 : 0;
            f.screenChangeTime = value;
        } else if (field == "param5Edit") {
            f.output.param5Edit = value;
        } else if (field == "guard") {
            f.output.modeItem = 5;
            f.output.param5Edit = value;
        } else if (field == "addressAndPf") {
            f.address = "";
            f.powerFactor = "2";
        }
        const TConfigCheck c = CheckConfig(f);
        QCOMPARE(c.message, message);
        QCOMPARE(c.ok(), message.isEmpty());
        QCOMPARE(c.control, control);
        if (!c.ok())
            QCOMPARE(c.tab == TConfigTab::ctOutputs, outputsTab);
    }

    // The text is cut to one decimal, with the caret moved to its end: "12.345" with the caret at
    // 2 becomes "12.3" with the caret at 4. Above 1000.0 it is clamped to "1000.0". Empty or zero
    // becomes "0.1".
    void currentMultiplierTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("newCaret");
        QTest::newRow("second decimal dropped") << "12.34" << 5 << "12.3" << 4;
        QTest::newRow("12.345 pasted") << "12.345" << 2 << "12.3" << 4;
        QTest::newRow("one decimal") << "12.3" << 4 << "12.3" << 4;
        QTest::newRow("separator typed") << "12." << 3 << "12." << 3;
        QTest::newRow("5000") << "5000" << 4 << "1000.0" << 6;
        QTest::newRow("1000.0 stays") << "1000.0" << 6 << "1000.0" << 6;
        QTest::newRow("cleared") << "" << 0 << "0.1" << 3;
        QTest::newRow("zero") << "0.0" << 3 << "0.1" << 3;
    }
    void currentMultiplierTyping()
    {
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(QString, text);
        QFETCH(int, newCaret);
        const TEditText r = CurrentMultiplierTyped(typed, caret);
        QCOMPARE(r.text, text);
        QCOMPARE(r.caret, newCaret);
    }
    void currentMultiplierClearedIsRejected()
    {
        TConfigFormValues f;
        // A cleared field becomes "0.1", below the 1.0 minimum, so the form check refuses it
        // instead of storing a zero.
        f.currentMultiplier = CurrentMultiplierTyped(QString(), 0).text;
        QCOMPARE(f.currentMultiplier, QStringLiteral("0.1"));
        QCOMPARE(CheckConfig(f).message, ConfigText::CurrentMultiplierRange);
        QCOMPARE(CurrentMultiplierLeft(""), QStringLiteral("0.1"));
        QCOMPARE(CurrentMultiplierLeft("7.5"), QStringLiteral("7.5"));
    }

    // Codes 0 to 6 show as the item of the same number. From code 7 the item is three lower (7 is
    // item 4, 16 is item 13). An unknown code gives -1. Stored back without a new choice, every
    // code comes back as read.
    void modeItems_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("storedCode");
        QTest::newRow("off") << 0 << 0 << 0;
        QTest::newRow("L3") << 3 << 3 << 3;
        // Shown under the entries of 7..9, and written back as read.
        QTest::newRow("code 4") << 4 << 4 << 4;
        QTest::newRow("code 5 shows as guard") << 5 << 5 << 5;
        QTest::newRow("code 6") << 6 << 6 << 6;
        QTest::newRow("3-phase") << 7 << 4 << 7;
        QTest::newRow("guard") << 8 << 5 << 8;
        QTest::newRow("temperature") << 16 << 13 << 16;
        QTest::newRow("unknown code kept") << 17 << -1 << 17;
    }
    void modeItems()
    {
        QFETCH(int, code);
        QFETCH(int, item);
        QFETCH(int, storedCode);
        QCOMPARE(ModeItemFromCode(code), item);

        // Shown in the editor and stored back.
        TOutputCfg out{quint16(code), 1, 2, 3, 4, 100};
        TOutputState st{true, false};
        const TOutputEditorValues e = ShowOutput(out, st, fw130, {});
        QCOMPARE(e.modeItem, item);
        TOutputCfg back{};
        back.Mode = quint16(code);
        back.Param5 = 100;
        TOutputState stBack{};
        StoreOutput(e, back, stBack);
        QCOMPARE(int(back.Mode), storedCode);
        QCOMPARE(back.Param1, quint16(1));
        QCOMPARE(back.Param4, quint16(4));
        QVERIFY(stBack.ChangeState && !stBack.State);

        // Another entry picked: the code of that entry.
        if (item >= 0) {
            TOutputEditorValues other = e;
            // Picks item 5 when the row showed item 4, and item 4 otherwise, so the choice always
            // differs and the stored code must be ModeCodeFromItem of it.
            other.modeItem = item == 4 ? 5 : 4;
            StoreOutput(other, back, stBack);
            QCOMPARE(int(back.Mode), ModeCodeFromItem(other.modeItem));
        }
    }

    void powerGuardPresentation()
    {
        // On firmware 1.3.0 the power guard shows only its first two rows, with defaults 0, 0, 10,
        // 10, and a threshold spin box up to 32000. On firmware 1.1.0 all four rows show, the
        // defaults are all 10, and the threshold label differs.
        const TOutputModePresentation newFw = OutputModePresentation(5, fw130);
        QCOMPARE(newFw.rowVisible, (std::array<bool, 4>{true, true, false, false}));
        QCOMPARE(newFw.spinDefaults, (std::array<int, 4>{0, 0, 10, 10}));
        QCOMPARE(newFw.labels[4], QStringLiteral("Próg mocy [kW]:"));
        QVERIFY(newFw.param5SpinVisible && !newFw.param5EditVisible);
        QCOMPARE(newFw.spin5Maximum, 32000);

        const TOutputModePresentation oldFw = OutputModePresentation(5, fw110);
        QCOMPARE(oldFw.rowVisible, (std::array<bool, 4>{true, true, true, true}));
        QCOMPARE(oldFw.spinDefaults, (std::array<int, 4>{10, 10, 10, 10}));
        QCOMPARE(oldFw.labels[4], QStringLiteral("Moc progowa [kW]:"));

        const TOutputModePresentation supply = OutputModePresentation(8, fw130);
        QVERIFY(!supply.label5Visible && !supply.param5SpinVisible && !supply.param5EditVisible);
        const TOutputModePresentation off = OutputModePresentation(0, fw130);
        // For an output that is off, the first row is hidden, its label is null and its default is
        // -1.
        QVERIFY(!off.rowVisible[0] && off.labels[0].isNull() && off.spinDefaults[0] == -1);
    }

    void stagePowerClamped()
    {
        TOutputEditorValues e;
        e.modeItem = 1;
        // An oversized stage power is clamped to StagePowerLimit instead of overflowing the stored
        // word.
        e.param5Edit = "9999999";
        TOutputCfg out{};
        TOutputState st{};
        StoreOutput(e, out, st);
        QCOMPARE(int(out.Param5), StagePowerLimit);
        e.param5Edit = "-12.35";
        StoreOutput(e, out, st);
        QCOMPARE(int(out.Param5), -124); // -123.5 ties to even
    }

    void firmware_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("hysteresis");
        QTest::addColumn<int>("corrected");
        QTest::addColumn<int>("index");
        // With "1.0.0", 150 becomes 0 while -100 is kept. With "1.2.0", -5 becomes 200. With
        // "1.3.0", 1000 is kept. Unknown versions and "0.0.0" get the index fw120.
        QTest::newRow("1.0.0 150") << "1.0.0" << 150 << 0 << int(fw100);
        QTest::newRow("1.0.0 -100") << "1.0.0" << -100 << -100 << int(fw100);
        QTest::newRow("1.2.0 -5") << "1.2.0" << -5 << 200 << int(fw120);
        QTest::newRow("1.3.0 1000") << "1.3.0" << 1000 << 1000 << int(fw130);
        QTest::newRow("unknown 1001") << "2.0.0" << 1001 << 200 << int(fw120);
        QTest::newRow("no device yet") << "0.0.0" << 300 << 300 << int(fw120);
    }
    void firmware()
    {
        QFETCH(QString, version);
        QFETCH(int, hysteresis);
        QFETCH(int, corrected);
        QFETCH(int, index);
        QCOMPARE(int(CorrectHysteresis(qint16(hysteresis), version)), corrected);
        QCOMPARE(FwVersionIndex(version), index);
    }

    // A record shown on the form and collected again comes back unchanged,
    // including the words the form does not edit.
    void formRoundTrip_data()
    {
        QTest::addColumn<int>("fwIndex");
        QTest::newRow("1.0.0") << int(fw100);
        QTest::newRow("1.3.0") << int(fw130);
    }
    void formRoundTrip()
    {
        QFETCH(int, fwIndex);
        TConfig cfg{};
        cfg.UnlockWrite = 0xBEEF;
        // A tg of -500 must show as "-0.500" with the capacitive nature and tg entry, and a
        // multiplier of 125 as "12.5". The hysteresis shows as "0.2" from -40 on firmware 1.0.0
        // and as "0.15" from 150 on 1.3.0.
        cfg.Control = {-500, 894, qint16(fwIndex == fw100 ? -40 : 150), 125, 400};
        cfg.DateTime = {2024, 2, 29, 13, 14, 15, 1};
        cfg.Connection = {17, 5, 2};
        cfg.Mode = 1;
        cfg.AutoConfig = 3;
        cfg.DeleteCntr = {1, 2, 3};
        cfg.FactorySettings = 4;
        cfg.Reset = 5;
        cfg.Language = 1;
        cfg.Display = {1, 42, 90};
        cfg.Outputs[0] = {omPowerGuard, 11, 12, 13, 14, 3000};
        cfg.Outputs[5] = {omStageL2, 1, 2, 3, 4, -125};
        cfg.Special = {12, 345, 6, 7, {2021, 3, 4}};
        TOutputStates states{};
        states[0] = {true, true};

        const TConfigFormValues f = ConfigToFormValues(cfg, states, fwIndex);
        QCOMPARE(f.powerFactor, QStringLiteral("-0.500"));
        QVERIFY(f.capacitive && f.tgEntry);
        QCOMPARE(f.currentMultiplier, QStringLiteral("12.5"));
        QCOMPARE(f.hysteresisEdit, fwIndex == fw100 ? QStringLiteral("0.2") : QStringLiteral("0.15"));
        QVERIFY(CheckConfig(f).ok());

        TConfig back = cfg;
        // The parts the form fills are zeroed first, so matching bytes prove that FormToConfig
        // rewrote them. The unlock word, the commands and the special words are left as they are,
        // and must come back untouched.
        std::memset(&back.Control, 0, sizeof back.Control);
        std::memset(&back.DateTime, 0, sizeof back.DateTime);
        std::memset(&back.Display, 0, sizeof back.Display);
        back.Outputs[0] = {};
        TOutputStates statesBack{};
        FormToConfig(f, back, statesBack);
        // The whole record is compared as raw bytes, so any field the form changes or fails to
        // restore shows up.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&back), sizeof back),
                 QByteArray(reinterpret_cast<const char *>(&cfg), sizeof cfg));
        // Output 1's state must come back with ChangeState set and State kept.
        QVERIFY(statesBack[0].ChangeState && statesBack[0].State);
    }

    void invalidClockKeepsPickers()
    {
        TConfig cfg{};
        // February 30 is not a date, so both pickers stay unset. FormToConfig then leaves the
        // stored clock as it was.
        cfg.DateTime = {2021, 2, 30, 10, 0, 0, 0};
        const TConfigFormValues f = ConfigToFormValues(cfg, {}, fw120);
        QVERIFY(!f.date.isValid() && !f.time.isValid());
        TConfig back = cfg;
        TOutputStates states{};
        FormToConfig(f, back, states);
        QCOMPARE(back.DateTime.Day, quint16(30)); // nothing to collect from an unset picker
    }
};

QTEST_APPLESS_MAIN(TestConfigConv)
#include "tst_configconv.moc"
