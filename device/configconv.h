#pragma once

// Widget-free half of configuration editing: the conversions between the
// configuration record and the texts and indexes of the form, the firmware
// version rules, the outputs editor's presentation per mode, and the checks
// run before a configuration is saved or written. The main window copies
// control values into TConfigFormValues and back, and shows what these
// functions decide.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

#include "device/numbertext.h"
#include "device/records.h"

// ------------------------------------------------------------ texts

namespace ConfigText
{

// Check messages.
inline const QString BadPowerFactor = QStringLiteral("Nieprawidłowa wartość współczynnika mocy!");
inline const QString PowerFactorRange = QStringLiteral("Współczynnik mocy poza dopuszczlnym zakresem!");
inline const QString BadDeadZone = QStringLiteral("Nieprawidłowa wartość współczynnika nieczułości!");
inline const QString BadHysteresis = QStringLiteral("Nieprawidłowa wartość histerezy regulatora!");
inline const QString CurrentMultiplierRange = QStringLiteral("Przekładnia prądowa poza dopuszczlnym zakresem!");
inline const QString BadRatedVoltage = QStringLiteral("Nieprawidłowa wartość napięcia znamionowego baterii!");
inline const QString BadAddress = QStringLiteral("Nieprawidłowy adres MODBUS!");
inline const QString BadScreenChangeTime = QStringLiteral("Nieprawidłowa wartość czasu przełączania ekranów!");
inline const QString BadStagePower = QStringLiteral("Nieprawidłowa wartość mocy zainstalowanego kondensatora/dławika!");

// Hysteresis caption per firmware.
inline const QString DeadZoneCaption = QStringLiteral("Współczynnik przesunięcia strefy nieczułości [%]:");
inline const QString HysteresisCaption = QStringLiteral("Histereza regulatora:");

// Items of the output mode list, in list order.
inline const QStringList OutputModes = {
    QStringLiteral("Wyłączony"),
    QStringLiteral("Kompensacja fazy L1"),
    QStringLiteral("Kompensacja fazy L2"),
    QStringLiteral("Kompensacja fazy L3"),
    QStringLiteral("Kompensacja trójfazowa"),
    QStringLiteral("Strażnik mocy"),
    QStringLiteral("Przekroczenie napięcia"),
    QStringLiteral("Zbyt niskie napięcie"),
    QStringLiteral("Błąd zasilania"),
    QStringLiteral("Błąd kompensacji"),
    QStringLiteral("Przekroczenie dopuszczalnego prądu baterii kondensatorów"),
    QStringLiteral("Przekroczenie THDu"),
    QStringLiteral("Przekroczenie THDi"),
    QStringLiteral("Przekroczenie temperatury"),
};

// Items of the configuration tab's lists, in the order of their indexes.
inline const QStringList Speeds = {QStringLiteral("1200"),  QStringLiteral("4800"),  QStringLiteral("9600"),
                                   QStringLiteral("19200"), QStringLiteral("56000"), QStringLiteral("115200")};
inline const QStringList Frames = {QStringLiteral("8N1"), QStringLiteral("8E1"), QStringLiteral("8O1"),
                                   QStringLiteral("8M1"), QStringLiteral("8S1")};
inline const QStringList Languages = {QStringLiteral("Polski"), QStringLiteral("English")};
inline const QStringList WorkModes = {QStringLiteral("Automatyczny"), QStringLiteral("Ręczny")};
inline const QStringList DisplayModes = {QStringLiteral("Statyczny"), QStringLiteral("Dynamiczny")};
inline const QStringList Screens = {QStringLiteral("Wektory"), QStringLiteral("Tangens"), QStringLiteral("Cosinus")};
inline const QStringList Backlight = {QStringLiteral("Ciągłe"), QStringLiteral("Wygaszanie")};

} // namespace ConfigText

// ------------------------------------------------------------ power factor

// sqrt(1 - c^2) / c; not a number for c = 0.
double TgFromCos(double cos);
// sqrt(1 / (t^2 + 1)), positive for either sign of t.
double CosFromTg(double tg);

// Text of the edit after "tg" is chosen, from the cos it held: "0.000" when
// the tg is undefined; "-" in front for a capacitive network.
QString TgTextFromCos(double cos, bool capacitive);
// Text of the edit after "cos" is chosen, from the tg it held.
QString CosTextFromTg(double tg);
// Text of the tg edit after the network nature changed; a null string when
// the sign already agrees (nothing to change).
QString TgTextForNature(double tg, bool capacitive);

struct TControlTarget {
    qint16 Tg;
    quint16 Cos;
};
// The target as stored from a tg or a cos entry.
TControlTarget TargetFromTg(double tg, bool capacitive);
TControlTarget TargetFromCos(double cos, bool capacitive);

// ------------------------------------------------------------ firmware

enum TFwIndex : int { fw100 = 0, fw110 = 1, fw120 = 2, fw130 = 3 };
inline const QStringList FwVersions = {QStringLiteral("1.0.0"), QStringLiteral("1.1.0"), QStringLiteral("1.2.0"),
                                       QStringLiteral("1.3.0")};

// Entry of the version list for a version text; "1.2.0" when none is equal.
int FwVersionIndex(const QString &version);

// The hysteresis as the device of that version accepts it: 1.0.0 takes a
// shift of -100..100 (else 0), later versions 0..1000 (else 200).
qint16 CorrectHysteresis(qint16 hysteresis, const QString &fwVersion);

// 1.0.0 edits the hysteresis in the spin field, later versions in the float
// edit.
inline bool HysteresisInSpin(int fwIndex)
{
    return fwIndex == fw100;
}
QString HysteresisCaptionFor(int fwIndex);

// ------------------------------------------------------------ outputs

// Mode list item <-> mode code; -1 for an item or code outside the list.
int ModeCodeFromItem(int item);
int ModeItemFromCode(int code);

inline constexpr int OutputParamCount = 5;

// What the outputs editor shows for a mode item and a firmware version (the
// output-mode reaction). Null label: keep the caption; -1: keep the value.
struct TOutputModePresentation {
    std::array<bool, 4> rowVisible{}; // parameter rows 1..4
    bool label5Visible = false;       // caption of row 5
    bool param5EditVisible = false;   // float edit (stage power)
    bool param5SpinVisible = false;   // fifth spin field (thresholds)
    std::array<QString, OutputParamCount> labels;
    std::array<int, 4> spinDefaults{-1, -1, -1, -1};
    // The fifth spin field, when param5SpinVisible.
    int spin5MaxLength = 3;
    int spin5Minimum = 0;
    int spin5Maximum = 999;
    int spin5Default = -1;
};
TOutputModePresentation OutputModePresentation(int item, int fwIndex);

// Range of the plain parameter spin fields.
inline constexpr int ParamSpinMinimum = 0;
inline constexpr int ParamSpinMaximum = 999;
// Stage power x10 must fit here.
inline constexpr int StagePowerLimit = 32000;

// The outputs editor's values.
struct TOutputEditorValues {
    int modeItem = 0;
    std::array<QString, OutputParamCount> paramSpin{"10", "10", "10", "10", "10"};
    QString param5Edit = QStringLiteral("0.0");
    bool changeState = false;
    bool state = false;
};

// Showing an output: the mode reaction for its item, then its stored values
// (rows 1..4 always, the fifth in the spin field or the float edit, whichever
// is shown; the other keeps what `current` held).
TOutputEditorValues ShowOutput(const TOutputCfg &output, const TOutputState &state, int fwIndex,
                               const TOutputEditorValues &current);
// Storing the editor into an output; the stage power is clamped to
// -32000..32000 so that a value the check never saw cannot wrap.
void StoreOutput(const TOutputEditorValues &editor, TOutputCfg &output, TOutputState &state);

// ------------------------------------------------------------ current multiplier

struct TEditText {
    QString text;
    int caret = 0;
};
// Typing rule: one digit after the separator at most (caret after it), above
// 1000 gives "1000.0", 0 or no number gives "0.1".
TEditText CurrentMultiplierTyped(const QString &text, int caret);
// Leaving the edit: 0 or no number gives "0.1".
QString CurrentMultiplierLeft(const QString &text);

// ------------------------------------------------------------ the form

enum class TConfigTab { ctConfiguration, ctOutputs };

// The controls of both tabs, as texts and indexes; defaults are those of a
// fresh window.
struct TConfigFormValues {
    bool tgEntry = true;
    QString powerFactor = QStringLiteral("0.3");
    bool capacitive = false;
    int fwIndex = fw130;
    QString hysteresisSpin = QStringLiteral("0");
    QString hysteresisEdit = QStringLiteral("0.0");
    QString currentMultiplier = QStringLiteral("1.0");
    QString ratedVoltage = QStringLiteral("230");
    QDate date; // invalid from ConfigToFormValues: keep the picker as it is
    QTime time;
    bool autoTimeChange = false;
    QString address = QStringLiteral("1");
    int speedIndex = 3;
    int frameIndex = 0;
    int languageIndex = 0;
    int displayMode = 0; // 0 static, 1 dynamic
    int screenIndex = 0;
    QString screenChangeTime = QStringLiteral("5");
    bool backlightDimming = false; // "Wygaszanie"
    QString backlightTime = QStringLiteral("8");
    int workMode = 0;
    int outputIdx = 0;
    TOutputEditorValues output;
};

// Spin ranges of the configuration tab.
inline constexpr int HysteresisSpinMin = -100, HysteresisSpinMax = 100;
inline constexpr int RatedVoltageMin = 100, RatedVoltageMax = 500;
inline constexpr int AddressMin = 1, AddressMax = 247;
inline constexpr int ScreenChangeTimeMin = 1, ScreenChangeTimeMax = 100;
inline constexpr int BacklightTimeMin = 1, BacklightTimeMax = 250;

// Result of CheckConfig: empty message when the form may be collected;
// otherwise the message, the object name of the control to focus and its tab.
struct TConfigCheck {
    QString message;
    QString control;
    TConfigTab tab = TConfigTab::ctConfiguration;
    bool ok() const { return message.isEmpty(); }
};
TConfigCheck CheckConfig(const TConfigFormValues &form);

// FormToConfig without the widgets: every control into the record, ending
// with the output in the editor. UnlockWrite, AutoConfig, DeleteCntr,
// FactorySettings, Reset and Special are left as they are.
void FormToConfig(const TConfigFormValues &form, TConfig &cfg, TOutputStates &states);
void DateTimeToConfig(const QDate &date, const QTime &time, bool autoTimeChange, TDateTimeCfg &dt);

// ConfigToForm without the widgets: the values to show for a record under a
// firmware version, output 1 in the editor (shown over `current`'s editor).
TConfigFormValues ConfigToFormValues(const TConfig &cfg, const TOutputStates &states, int fwIndex,
                                     const TConfigFormValues &current = {});
// The device clock as a date and time; invalid when the words are not one.
QDateTime ConfigDateTime(const TDateTimeCfg &dt);
