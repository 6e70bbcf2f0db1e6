#include "device/configdiff.h"

#include "device/numbertext.h"

#include <QStringList>

namespace
{

// The form's lists, in the order of their indexes.
const QStringList Speeds = {QStringLiteral("1200"),  QStringLiteral("4800"),  QStringLiteral("9600"),
                            QStringLiteral("19200"), QStringLiteral("56000"), QStringLiteral("115200")};
const QStringList Frames = {QStringLiteral("8N1"), QStringLiteral("8E1"), QStringLiteral("8O1"), QStringLiteral("8M1"),
                            QStringLiteral("8S1")};
const QStringList Languages = {QStringLiteral("Polski"), QStringLiteral("English")};
const QStringList WorkModes = {QStringLiteral("Automatyczny"), QStringLiteral("Ręczny")};
const QStringList DisplayModes = {QStringLiteral("Statyczny"), QStringLiteral("Dynamiczny")};
const QStringList Screens = {QStringLiteral("Wektory"), QStringLiteral("Tangens"), QStringLiteral("Cosinus")};
const QStringList Backlight = {QStringLiteral("Ciągłe"), QStringLiteral("Wygaszanie")};

const QString PowerFactorTg = QStringLiteral("Docelowy współczynik mocy (tg)");
const QString PowerFactorCos = QStringLiteral("Docelowy współczynik mocy (cos)");
const QString Inductive = QStringLiteral("indukcyjny");
const QString Capacitive = QStringLiteral("pojemnościowy");
const QString CurrentMultiplier = QStringLiteral("Mnożnik przekładni prądowej");
const QString RatedVoltage = QStringLiteral("Napięcie znam. baterii [V]");
const QString Address = QStringLiteral("RS485: Adres MODBUS");
const QString Speed = QStringLiteral("RS485: Prędkość [b/s]");
const QString Frame = QStringLiteral("RS485: Ramka");
const QString WorkMode = QStringLiteral("Tryb pracy");
const QString Language = QStringLiteral("Język");
const QString DisplayMode = QStringLiteral("Wyświetlacz: Tryb");
const QString Screen = QStringLiteral("Wyświetlacz: Ekran");
const QString ScreenChangeTime = QStringLiteral("Wyświetlacz: Czas przełączania [s]");
const QString BacklightMode = QStringLiteral("Wyświetlacz: Podświetlenie");
const QString BacklightTime = QStringLiteral("Wyświetlacz: Czas podświetlenia [s]");
const QString OutputField = QStringLiteral("Wyjście %1: %2");
const QString OutputMode = QStringLiteral("Tryb pracy");
const QString ParameterN = QStringLiteral("Parametr %1");
const QString UnknownItem = QStringLiteral("(wartość %1)");

QString Item(const QStringList &items, int index)
{
    return index >= 0 && index < items.size() ? items.at(index) : UnknownItem.arg(index);
}

// A caption without its trailing colon.
QString Caption(const QString &label)
{
    return label.endsWith(QLatin1Char(':')) ? label.chopped(1) : label;
}

// Visits every field once with its text in both configurations, under the
// presentation of the second (the one to be written, or the one listed).
class Differ
{
public:
    QList<TConfigField> before, after;

    void add(const QString &field, const QString &was, const QString &will) { add(-1, field, was, will); }
    void add(int output, const QString &field, const QString &was, const QString &will)
    {
        before.append({output, field, was});
        after.append({output, field, will});
    }
};

QString TgText(qint16 tg)
{
    return QStringLiteral("%1 (%2)").arg(FormatFixed3(qAbs(tg) / 1000.0), tg < 0 ? Capacitive : Inductive);
}

QString HysteresisText(qint16 hysteresis, int fwIndex)
{
    return HysteresisInSpin(fwIndex) ? QString::number(hysteresis) : FormatUpTo3(hysteresis / 1000.0);
}

QString ModeText(quint16 code)
{
    // Codes the list only stands in for (4..6) are named by their number.
    const int item = ModeItemFromCode(code);
    return item < 0 || ModeCodeFromItem(item) != code ? UnknownItem.arg(code) : ConfigText::OutputModes.at(item);
}

void CompareOutput(Differ &d, int index, const TOutputCfg &before, const TOutputCfg &after, int fwIndex)
{
    d.add(index, OutputMode, ModeText(before.Mode), ModeText(after.Mode));
    // The parameters under the captions of the mode being written.
    const TOutputModePresentation p = OutputModePresentation(ModeItemFromCode(after.Mode), fwIndex);
    const auto label = [&p](int row) {
        return p.labels[row].isNull() ? ParameterN.arg(row + 1) : Caption(p.labels[row]);
    };
    const quint16 was[4] = {before.Param1, before.Param2, before.Param3, before.Param4};
    const quint16 will[4] = {after.Param1, after.Param2, after.Param3, after.Param4};
    for (int row = 0; row < 4; ++row)
        if (p.rowVisible[row])
            d.add(index, label(row), QString::number(was[row]), QString::number(will[row]));
    if (p.param5EditVisible)
        d.add(index, label(4), FormatFixed1(before.Param5 / 10.0), FormatFixed1(after.Param5 / 10.0));
    else if (p.param5SpinVisible)
        d.add(index, label(4), QString::number(before.Param5), QString::number(after.Param5));
}

Differ VisitFields(const TConfig &device, const TConfig &target, const TConfigDiffOptions &options)
{
    Differ d;
    const TControlCfg &a = device.Control;
    const TControlCfg &b = target.Control;
    // Only the factor chosen on the form is written.
    if (options.tgEntry)
        d.add(PowerFactorTg, TgText(a.Tg), TgText(b.Tg));
    else
        d.add(PowerFactorCos, FormatFixed3(a.Cos / 1000.0), FormatFixed3(b.Cos / 1000.0));
    d.add(Caption(HysteresisCaptionFor(options.fwIndex)), HysteresisText(a.Hysteresis, options.fwIndex),
          HysteresisText(b.Hysteresis, options.fwIndex));
    d.add(CurrentMultiplier, FormatFixed1(a.CurrentMultiplier / 10.0), FormatFixed1(b.CurrentMultiplier / 10.0));
    d.add(RatedVoltage, QString::number(a.RatedVoltage), QString::number(b.RatedVoltage));

    d.add(Address, QString::number(device.Connection.ModbusAddr), QString::number(target.Connection.ModbusAddr));
    d.add(Speed, Item(Speeds, device.Connection.RS485Speed), Item(Speeds, target.Connection.RS485Speed));
    d.add(Frame, Item(Frames, device.Connection.RS485Frame), Item(Frames, target.Connection.RS485Frame));
    d.add(WorkMode, Item(WorkModes, device.Mode), Item(WorkModes, target.Mode));

    d.add(Language, Item(Languages, device.Language), Item(Languages, target.Language));
    const TDisplayCfg &da = device.Display;
    const TDisplayCfg &db = target.Display;
    d.add(DisplayMode, Item(DisplayModes, da.Mode), Item(DisplayModes, db.Mode));
    // The parameter means a screen in the static mode, a time in the dynamic one.
    if (db.Mode == 1)
        d.add(ScreenChangeTime, QString::number(da.Param), QString::number(db.Param));
    else
        d.add(Screen, Item(Screens, da.Param), Item(Screens, db.Param));
    d.add(BacklightMode, Backlight.at(da.BacklightTime != 0), Backlight.at(db.BacklightTime != 0));
    if (db.BacklightTime != 0)
        d.add(BacklightTime, QString::number(da.BacklightTime), QString::number(db.BacklightTime));

    for (int i = 0; i < OutputCount; ++i)
        CompareOutput(d, i, device.Outputs[i], target.Outputs[i], options.fwIndex);
    return d;
}

} // namespace

QList<TConfigChange> CompareConfigs(const TConfig &device, const TConfig &target, const TConfigDiffOptions &options)
{
    const Differ d = VisitFields(device, target, options);
    QList<TConfigChange> changes;
    for (qsizetype i = 0; i < d.after.size(); ++i) {
        if (d.before[i].value != d.after[i].value)
            changes.append({ConfigFieldName(d.after[i]), d.before[i].value, d.after[i].value});
    }
    return changes;
}

QList<TConfigField> ListConfigFields(const TConfig &cfg, const TConfigDiffOptions &options)
{
    return VisitFields(cfg, cfg, options).after;
}

QString ConfigFieldName(const TConfigField &field)
{
    return field.output < 0 ? field.label : OutputField.arg(field.output + 1).arg(field.label);
}

QString FormatConfigChanges(const QList<TConfigChange> &changes)
{
    QStringList lines;
    for (const TConfigChange &c : changes)
        lines << c.field + QStringLiteral(": ") + c.before + ConfigDiffText::Arrow + c.after;
    return lines.join(QLatin1Char('\n'));
}
