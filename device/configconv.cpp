/*
 * Converts between the configuration record and the form's texts and indexes, and holds the
 * firmware and output-mode rules the form applies. ConfigToFormValues fills the form from a record
 * and shows output 1 through ShowOutput. CheckConfig validates the texts in a fixed order and
 * names the control to focus, and FormToConfig writes the texts back, ending with StoreOutput for
 * the output in the editor. Both directions go through ModeItemFromCode, ModeCodeFromItem and
 * OutputModePresentation, so the captions, visibility and ranges of the fifth parameter are
 * decided in one place. Several fields whose text does not parse keep their record values.
 */
#include "device/configconv.h"

#include <cmath>
#include <limits>

namespace
{

// Captions of the five rows for the stage modes (items 1..4), in row order.
const QString StageCaptions[OutputParamCount] = {
    QStringLiteral("Czas rozładowania kondensatora [s]:"),
    QStringLiteral("Czas zwłoki załączania stopnia [s]:"),
    QStringLiteral("Czas wyłączania stopnia [s]:"),
    QStringLiteral("Czas wyłączania stopnia przy innym charakterze sieci [s]:"),
    QStringLiteral("Moc zainstalowanego kondensatora (-)/dławika (+) [kvar]:"),
};
// Captions of rows 1..4 for the alarm and power guard items; the fifth caption comes from
// AlarmRows.
const QString AlarmCaptions[4] = {
    QStringLiteral("Czas zwłoki załączenia wyjścia alarmowego [s]:"),
    QStringLiteral("Czas zwłoki wyłączenia wyjścia alarmowego [s]:"),
    QStringLiteral("Czas zwłoki wyłączenia kompensacji po detekcji alarmu [s]:"),
    QStringLiteral("Czas zwłoki załączenia kompensacji po ustąpieniu alarmu [s]:"),
};

// Fifth row of the alarm items 5..13 (items 8 and 9 have none).
struct TAlarmRow {
    int item;
    // Null when the caption depends on the firmware, which OutputModePresentation then chooses.
    const char *caption; // UTF-8
    // Text length, range and default of the fifth spin field for this item.
    int maxLength, minimum, maximum, value;
};
// Looked up by item through alarmRow, so the order of the rows does not matter.
const TAlarmRow AlarmRows[] = {
    {5, nullptr, 5, 0, 32000, 10}, // caption depends on the firmware
    {6, "Próg alarmu [V]:", 3, 50, 300, 250},
    {7, "Próg alarmu [V]:", 3, 50, 300, 210},
    {10, "Próg alarmu [%]:", 3, 0, 300, 150},
    {11, "Próg alarmu [%]:", 3, 0, 100, 8},
    {12, "Próg alarmu [%]:", 3, 0, 100, 20},
    {13, "Próg alarmu [°C]:", 3, 0, 100, 50},
};
// Power guard caption for firmware 1.2.0 and later; earlier versions get PowerThresholdOld.
const QString PowerThresholdNew = QStringLiteral("Próg mocy [kW]:");
const QString PowerThresholdOld = QStringLiteral("Moc progowa [kW]:");

constexpr int ItemStage3Phase = 4;
constexpr int ItemPowerGuard = 5;
constexpr int ItemLast = 13;
constexpr int LastDirectItem = 3; // items 0..3 are codes 0..3
constexpr int CodeShift = 3;      // items 4..13 are codes 7..16
constexpr int LastShownAsIs = 6;  // codes 4..6 show as items 4..6

// What the current multiplier edit falls back to when it holds 0 or no number.
const QString DefaultCurrentMultiplier = QStringLiteral("0.1");
const QString MaxCurrentMultiplier = QStringLiteral("1000.0");
constexpr double CurrentMultiplierMax = 1000;
constexpr double CurrentMultiplierMin = 1;

// Shown in the hysteresis edit under firmware 1.0.0, where the spin field carries the value.
const QString DeadZoneShownWithSpin = QStringLiteral("0.2");

// What CorrectHysteresis substitutes for an out-of-range value: 0 under 1.0.0, 200 otherwise.
constexpr qint16 HysteresisFallback100 = 0;
constexpr qint16 HysteresisFallback = 200;

// Linear search; returns null for items without a fifth spin row, i.e. the stage items and items 8
// and 9.
const TAlarmRow *alarmRow(int item)
{
    for (const TAlarmRow &r : AlarmRows)
        if (r.item == item)
            return &r;
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ power factor

double TgFromCos(double cos)
{
    // Catches only an exact zero; a cos above 1 also yields NaN, from the square root of a
    // negative number.
    if (cos == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // E.g. cos 0.8: sqrt(0.36) / 0.8 = 0.75.
    return std::sqrt(1 - cos * cos) / cos;
}

double CosFromTg(double tg)
{
    // E.g. tg ±0.75: sqrt(1 / 1.5625) = 0.8; the sign of tg is lost, so the network nature has to
    // be carried separately.
    return std::sqrt(1 / (tg * tg + 1));
}

QString TgTextFromCos(double cos, bool capacitive)
{
    const double tg = TgFromCos(cos);
    // A cos of 0 (or above 1) has no tg: show zero rather than "nan".
    const QString text = std::isfinite(tg) ? FormatFixed3(std::fabs(tg)) : FormatFixed3(0);
    return capacitive ? QLatin1Char('-') + text : text;
}

QString CosTextFromTg(double tg)
{
    return FormatFixed3(CosFromTg(tg));
}

QString TgTextForNature(double tg, bool capacitive)
{
    // The sign of tg encodes the nature: positive is inductive and negative capacitive. Only a
    // disagreeing sign is flipped, and a tg of 0 never is.
    if ((!capacitive && tg < 0) || (capacitive && tg > 0))
        return FormatFixed3(-tg);
    return {};
}

TControlTarget TargetFromTg(double tg, bool capacitive)
{
    // Rounded to thousandths first, and the cos is then derived from the rounded tg so that the
    // two stored words agree: tg 0.75 capacitive gives Tg -750 and Cos 800.
    double t = RoundHalfEven(tg * 1000);
    if ((!capacitive && t < 0) || (capacitive && t > 0))
        t = -t;
    const qint16 stored = RoundToInt16(t);
    return {stored, RoundToUInt16(1000 * CosFromTg(stored / 1000.0))};
}

TControlTarget TargetFromCos(double cos, bool capacitive)
{
    // Here the cos is rounded first and the tg derived from it: cos 0.8 gives Cos 800 and Tg 750,
    // or -750 when capacitive.
    const quint16 c = RoundToUInt16(cos * 1000);
    qint16 t = RoundToInt16(1000 * TgFromCos(c / 1000.0));
    if (capacitive)
        t = qint16(-t);
    return {t, c};
}

// ------------------------------------------------------------ firmware

int FwVersionIndex(const QString &version)
{
    const int i = FwVersions.indexOf(version);
    // A version text not in the list falls back to the 1.2.0 entry.
    return i >= 0 ? i : fw120;
}

qint16 CorrectHysteresis(qint16 hysteresis, const QString &fwVersion)
{
    // Compared by version text, not by index, so an unknown text gets the range of the later
    // versions.
    if (fwVersion == FwVersions[fw100])
        return (hysteresis < HysteresisSpinMin || hysteresis > HysteresisSpinMax) ? HysteresisFallback100 : hysteresis;
    return (hysteresis < 0 || hysteresis > 1000) ? HysteresisFallback : hysteresis;
}

QString HysteresisCaptionFor(int fwIndex)
{
    return HysteresisInSpin(fwIndex) ? ConfigText::DeadZoneCaption : ConfigText::HysteresisCaption;
}

// ------------------------------------------------------------ outputs

int ModeCodeFromItem(int item)
{
    if (item < 0 || item > ItemLast)
        return -1;
    // E.g. item 4 gives code 7 and item 5 gives code 8.
    return item <= LastDirectItem ? item : item + CodeShift;
}

int ModeItemFromCode(int code)
{
    if (code < 0 || code > omOverTemperature)
        return -1;
    // Codes 4..6 and 7..9 both map to items 4..6, so for codes 4..6 this is not undone by
    // ModeCodeFromItem: code 4 gives item 4, which converts back to code 7.
    return code <= LastShownAsIs ? code : code - CodeShift;
}

TOutputModePresentation OutputModePresentation(int item, int fwIndex)
{
    TOutputModePresentation p;
    if (item <= 0 || item > ItemLast)
        return p; // "Wyłączony" (or nothing selected) changes no caption and no value
    // Power guard on 1.2.0 or later hides rows 3 and 4 and defaults rows 1 and 2 to 0.
    const bool newGuard = item == ItemPowerGuard && fwIndex >= fw120;
    p.rowVisible = {true, true, !newGuard, !newGuard};
    // Items 8 and 9 have no fifth row.
    p.label5Visible = item <= 7 || item >= 10;
    p.param5EditVisible = item <= ItemStage3Phase;
    // Items 5..7 and 10..13 get the spin field; stage items 1..4 get the float edit.
    p.param5SpinVisible = p.label5Visible && !p.param5EditVisible;
    if (item <= ItemStage3Phase) {
        for (int i = 0; i < OutputParamCount; ++i)
            p.labels[i] = StageCaptions[i];
        p.spinDefaults = {20, 20, 20, 20};
        return p;
    }
    for (int i = 0; i < 4; ++i)
        p.labels[i] = AlarmCaptions[i];
    const int first = newGuard ? 0 : 10;
    p.spinDefaults = {first, first, 10, 10};
    // Items 8 and 9 find no row, so labels[4] stays null and the spin5 fields keep their defaults,
    // with spin5Default at -1.
    if (const TAlarmRow *r = alarmRow(item)) {
        p.labels[4] = r->caption ? QString::fromUtf8(r->caption) : (newGuard ? PowerThresholdNew : PowerThresholdOld);
        p.spin5MaxLength = r->maxLength;
        p.spin5Minimum = r->minimum;
        p.spin5Maximum = r->maximum;
        p.spin5Default = r->value;
    }
    return p;
}

TOutputEditorValues ShowOutput(const TOutputCfg &output, const TOutputState &state, int fwIndex,
                               const TOutputEditorValues &current)
{
    // Starts from current so that whichever of the fifth spin and the edit is hidden keeps its
    // text.
    TOutputEditorValues e = current;
    e.modeItem = ModeItemFromCode(output.Mode);
    const TOutputModePresentation p = OutputModePresentation(e.modeItem, fwIndex);
    const quint16 params[4] = {output.Param1, output.Param2, output.Param3, output.Param4};
    // The spin fields keep their range, as the controls would.
    for (int i = 0; i < 4; ++i)
        e.paramSpin[i] = QString::number(qBound<int>(ParamSpinMinimum, params[i], ParamSpinMaximum));
    // Threshold rows are clamped to their own range; the stage power is kept in tenths, so 1255
    // shows as "125.5".
    if (p.param5SpinVisible)
        e.paramSpin[4] = QString::number(qBound<int>(p.spin5Minimum, output.Param5, p.spin5Maximum));
    else if (p.param5EditVisible)
        e.param5Edit = FormatFixed1(output.Param5 / 10.0);
    e.changeState = state.ChangeState;
    e.state = state.State;
    return e;
}

void StoreOutput(const TOutputEditorValues &editor, TOutputCfg &output, TOutputState &state)
{
    const int code = ModeCodeFromItem(editor.modeItem);
    quint16 *params[4] = {&output.Param1, &output.Param2, &output.Param3, &output.Param4};
    for (int i = 0; i < 4; ++i)
        *params[i] = quint16(SpinValue(editor.paramSpin[i], ParamSpinMinimum, ParamSpinMaximum));
    // The states are stored even when the mode item maps to no code.
    state.ChangeState = editor.changeState;
    state.State = editor.state;
    if (code < 0)
        return; // a code the list cannot show stays as it was, with its power
    // Codes 4..6 show under the entries of 7..9: an entry left as shown keeps
    // the code the device gave, so that writing back changes nothing.
    if (ModeItemFromCode(output.Mode) != editor.modeItem)
        output.Mode = quint16(code);
    // Stage power is parsed, multiplied by ten, rounded and bounded to ±StagePowerLimit, e.g.
    // "125.5" gives 1255; text that does not parse leaves Param5 unchanged.
    if (code <= omStage3Phase) {
        double v = 0;
        if (ParseNumber(editor.param5Edit, v))
            output.Param5 = qint16(qBound(-StagePowerLimit, int(RoundToInt16(v * 10)), StagePowerLimit));
    } else {
        // The ranges come from the 1.3.0 presentation whatever the form's firmware. Items with an
        // alarm row, which sets spin5Default, use that row's range; other items take
        // 0..StagePowerLimit.
        const TOutputModePresentation p = OutputModePresentation(editor.modeItem, fw130);
        const bool ranged = p.spin5Default >= 0;
        output.Param5 = qint16(
            SpinValue(editor.paramSpin[4], ranged ? p.spin5Minimum : 0, ranged ? p.spin5Maximum : StagePowerLimit));
    }
}

// ------------------------------------------------------------ current multiplier

TEditText CurrentMultiplierTyped(const QString &text, int caret)
{
    TEditText r{text, caret};
    const int dot = int(r.text.indexOf(QLatin1Char('.')));
    // With more than one digit after the dot, the text is cut to one and the caret placed after
    // it: "12.345" becomes "12.3" with the caret at 4.
    if (dot >= 0 && r.text.size() - dot - 1 > 1) {
        r.text.truncate(dot + 2);
        r.caret = dot + 2;
    }
    double v = 0;
    // The fallback and the limit replace the whole text and put the caret at its end.
    if (!ParseNumber(r.text, v) || v == 0)
        return {DefaultCurrentMultiplier, int(DefaultCurrentMultiplier.size())};
    if (v > CurrentMultiplierMax)
        return {MaxCurrentMultiplier, int(MaxCurrentMultiplier.size())};
    // Keeps a caret passed in from outside within the text.
    r.caret = qBound(0, r.caret, int(r.text.size()));
    return r;
}

QString CurrentMultiplierLeft(const QString &text)
{
    double v = 0;
    if (!ParseNumber(text, v) || v == 0)
        return DefaultCurrentMultiplier;
    return text;
}

// ------------------------------------------------------------ the form

TConfigCheck CheckConfig(const TConfigFormValues &f)
{
    // Each failure names the control by object name together with its tab; only the stage power
    // check points at the outputs tab.
    const auto fail = [](const QString &message, const char *control, TConfigTab tab = TConfigTab::ctConfiguration) {
        return TConfigCheck{message, QString::fromLatin1(control), tab};
    };
    double v = 0;
    int i = 0;
    // The order of the checks decides which control gets the focus when several are wrong.
    if (!ParseNumber(f.powerFactor, v))
        return fail(ConfigText::BadPowerFactor, "nedPowerFactor");
    // The range follows the entry: tg -1..1, cos 0.707..1.
    if (f.tgEntry ? (v < -1 || v > 1) : (v < 0.707 || v > 1))
        return fail(ConfigText::PowerFactorRange, "nedPowerFactor");
    if (HysteresisInSpin(f.fwIndex)) {
        if (!ParseInteger(f.hysteresisSpin, i))
            return fail(ConfigText::BadDeadZone, "speHysteresis");
    } else if (ParseNumber(f.hysteresisEdit, v) && (v < 0 || v > 1)) {
        return fail(ConfigText::BadHysteresis, "nedHysteresis");
    }
    // Likewise, only a multiplier that parses is range-checked, against 1..1000.
    if (ParseNumber(f.currentMultiplier, v) && (v < CurrentMultiplierMin || v > CurrentMultiplierMax))
        return fail(ConfigText::CurrentMultiplierRange, "nedCurrentMultiplier");
    // Rated voltage, address and screen time are only checked to parse as integers; FormToConfig
    // passes their ranges to SpinValue.
    if (!ParseInteger(f.ratedVoltage, i))
        return fail(ConfigText::BadRatedVoltage, "speRatedVoltage");
    if (!ParseInteger(f.address, i))
        return fail(ConfigText::BadAddress, "speAddress");
    // The screen time matters only in the dynamic display mode.
    if (f.displayMode == 1 && !ParseInteger(f.screenChangeTime, i))
        return fail(ConfigText::BadScreenChangeTime, "speScreenChangeTime");
    // Covers items 0..4, i.e. off and the stage modes. The bound is 32000 tenths, so 3200.0 kvar
    // passes and 3200.1 does not.
    if (f.output.modeItem >= 0 && f.output.modeItem <= ItemStage3Phase) {
        // Not a number would be stored as nothing sensible either.
        if (!ParseNumber(f.output.param5Edit, v) || std::fabs(RoundHalfEven(v * 10)) > StagePowerLimit)
            return fail(ConfigText::BadStagePower, "nedParameter5", TConfigTab::ctOutputs);
    }
    return {};
}

void DateTimeToConfig(const QDate &date, const QTime &time, bool autoTimeChange, TDateTimeCfg &dt)
{
    // An invalid date or time leaves the record's words as they were.
    if (date.isValid()) {
        dt.Year = quint16(date.year());
        dt.Month = quint16(date.month());
        dt.Day = quint16(date.day());
    }
    if (time.isValid()) {
        dt.Hour = quint16(time.hour());
        dt.Minute = quint16(time.minute());
        dt.Second = quint16(time.second());
    }
    dt.AutoTimeChange = autoTimeChange ? 1 : 0;
}

void FormToConfig(const TConfigFormValues &f, TConfig &cfg, TOutputStates &states)
{
    double v = 0;
    // A power factor that does not parse leaves both Tg and Cos unchanged.
    if (ParseNumber(f.powerFactor, v)) {
        const TControlTarget t = f.tgEntry ? TargetFromTg(v, f.capacitive) : TargetFromCos(v, f.capacitive);
        cfg.Control.Tg = t.Tg;
        cfg.Control.Cos = t.Cos;
    }
    if (HysteresisInSpin(f.fwIndex))
        cfg.Control.Hysteresis = qint16(SpinValue(f.hysteresisSpin, HysteresisSpinMin, HysteresisSpinMax));
    else if (ParseNumber(f.hysteresisEdit, v))
        cfg.Control.Hysteresis = RoundToInt16(v * 1000);
    if (ParseNumber(f.currentMultiplier, v))
        cfg.Control.CurrentMultiplier = RoundToUInt16(v * 10);
    cfg.Control.RatedVoltage = quint16(SpinValue(f.ratedVoltage, RatedVoltageMin, RatedVoltageMax));

    DateTimeToConfig(f.date, f.time, f.autoTimeChange, cfg.DateTime);

    // A list without a selection leaves its field as it was.
    const auto index = [](int i, quint16 &field) {
        if (i >= 0)
            field = quint16(i);
    };
    cfg.Connection.ModbusAddr = quint16(SpinValue(f.address, AddressMin, AddressMax));
    index(f.speedIndex, cfg.Connection.RS485Speed);
    index(f.frameIndex, cfg.Connection.RS485Frame);
    index(f.workMode, cfg.Mode);
    index(f.languageIndex, cfg.Language);

    index(f.displayMode, cfg.Display.Mode);
    // Display.Param holds the time in the dynamic mode and the screen index in the static one.
    if (f.displayMode == 1)
        cfg.Display.Param = quint16(SpinValue(f.screenChangeTime, ScreenChangeTimeMin, ScreenChangeTimeMax));
    else
        index(f.screenIndex, cfg.Display.Param);
    // Zero means continuous backlight, so with dimming off 0 is written.
    cfg.Display.BacklightTime =
        f.backlightDimming ? quint16(SpinValue(f.backlightTime, BacklightTimeMin, BacklightTimeMax)) : 0;

    // Only the output in the editor is stored; the others keep their record values.
    if (f.outputIdx >= 0 && f.outputIdx < OutputCount)
        StoreOutput(f.output, cfg.Outputs[f.outputIdx], states[f.outputIdx]);
}

QDateTime ConfigDateTime(const TDateTimeCfg &dt)
{
    const QDate date(dt.Year, dt.Month, dt.Day);
    const QTime time(dt.Hour, dt.Minute, dt.Second);
    // The year is bounded to 1..9999 on top of the QDate and QTime validity checks.
    if (dt.Year < 1 || dt.Year > 9999 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

TConfigFormValues ConfigToFormValues(const TConfig &cfg, const TOutputStates &states, int fwIndex,
                                     const TConfigFormValues &current)
{
    TConfigFormValues f = current;
    f.fwIndex = fwIndex;
    // Always shown as tg, with the nature taken from its sign: Tg -750 shows "-0.750" and
    // capacitive.
    f.tgEntry = true;
    f.capacitive = cfg.Control.Tg < 0;
    f.powerFactor = FormatFixed3(cfg.Control.Tg / 1000.0);
    if (HysteresisInSpin(fwIndex)) {
        f.hysteresisSpin = QString::number(qBound<int>(HysteresisSpinMin, cfg.Control.Hysteresis, HysteresisSpinMax));
        f.hysteresisEdit = DeadZoneShownWithSpin;
    } else {
        f.hysteresisSpin = QStringLiteral("0");
        f.hysteresisEdit = FormatUpTo3(cfg.Control.Hysteresis / 1000.0);
    }
    // E.g. 123 shows as "12.3".
    f.currentMultiplier = FormatFixed1(cfg.Control.CurrentMultiplier / 10.0);
    f.ratedVoltage = QString::number(qBound<int>(RatedVoltageMin, cfg.Control.RatedVoltage, RatedVoltageMax));

    const QDateTime dt = ConfigDateTime(cfg.DateTime);
    f.date = dt.isValid() ? dt.date() : QDate();
    f.time = dt.isValid() ? dt.time() : QTime();
    f.autoTimeChange = cfg.DateTime.AutoTimeChange != 0;

    f.address = QString::number(qBound<int>(AddressMin, cfg.Connection.ModbusAddr, AddressMax));
    f.speedIndex = cfg.Connection.RS485Speed;
    f.frameIndex = cfg.Connection.RS485Frame;
    f.languageIndex = cfg.Language;
    f.displayMode = cfg.Display.Mode;
    // Only one of screenChangeTime and screenIndex is set; the other keeps current's value.
    if (cfg.Display.Mode == 1)
        f.screenChangeTime = QString::number(qBound<int>(ScreenChangeTimeMin, cfg.Display.Param, ScreenChangeTimeMax));
    else
        f.screenIndex = cfg.Display.Param;
    f.backlightDimming = cfg.Display.BacklightTime != 0;
    // With dimming off, backlightTime keeps current's text.
    if (f.backlightDimming)
        f.backlightTime = QString::number(qBound<int>(BacklightTimeMin, cfg.Display.BacklightTime, BacklightTimeMax));

    // Output 1 goes into the editor, over current's editor values.
    f.outputIdx = 0;
    f.output = ShowOutput(cfg.Outputs[0], states[0], fwIndex, current.output);
    f.workMode = cfg.Mode;
    return f;
}
