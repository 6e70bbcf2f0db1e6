/*
 * Turns a TConfig into a list of form fields, each with an output index, a holding register, a
 * caption and a value formatted as the form shows it. That list is used three ways. CompareConfigs
 * builds it for the device and the target and reports each target field whose value differs from
 * the device's field with the same output, register and caption. ListConfigFields returns it as it
 * is. ConfigFieldForRegister stores one register value into a copy of the configuration and picks
 * the field that register yields. The display mode, the output mode, the firmware index and the
 * tg/cos choice decide which captions and formats appear, so both sides of a comparison are built
 * with the same options.
 */
#include "device/configdiff.h"

#include "device/blockio.h"
#include "device/numbertext.h"
#include "device/registerblocks.h"

#include <QStringList>

#include <cstddef>
#include <optional>

namespace
{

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

// Registers the form does not edit, named after what writes them.
struct TOtherRegister {
    // An inclusive range: ConfigFieldForRegister matches a register with reg >= first && reg <=
    // last.
    int first, last;
    const char *name; // UTF-8
};
// Searched in order, and only for a register that neither FieldsOf nor the output range accounts
// for; the first range containing the register gives the name.
const TOtherRegister OtherRegisters[] = {
    {Regs::UnlockWrite, Regs::UnlockWrite, "Odblokowanie zapisu"},
    {Blocks::DateTime.start, Regs::AutoTimeChange - 1, "Data/Czas"},
    {Regs::AutoTimeChange, Regs::AutoTimeChange, "Obsługa czasu letniego"},
    {Regs::AutoConfig, Regs::AutoConfig, "Autokonfiguracja"},
    {Regs::WorkTimeCntr, Regs::EnergyCntr, "Kasowanie liczników"},
    {Regs::FactorySettings, Regs::FactorySettings, "Ustawienia fabryczne"},
    {Regs::Reset, Regs::Reset, "Reset"},
};

// The register of the configuration block at this byte offset of TConfig, so fields are located by
// offsetof instead of by hand-kept numbers.
constexpr int Reg(std::size_t offset)
{
    return Blocks::Configuration.registerAt(offset);
}

QString Item(const QStringList &items, int index)
{
    // A device value past the list, such as index 7 of a five-item list, is shown as its number
    // with OutsideList instead of failing.
    return index >= 0 && index < items.size() ? items.at(index) : ConfigDiffText::OutsideList.arg(index);
}

// A caption without its trailing colon.
QString Caption(const QString &label)
{
    // "X:" becomes "X"; a label without a trailing colon is returned unchanged.
    return label.endsWith(QLatin1Char(':')) ? label.chopped(1) : label;
}

QString TgText(qint16 tg)
{
    // The magnitude is held in thousandths and the sign gives the kind: -250 gives 0.25 formatted
    // by FormatFixed3 with the capacitive word, while 250 or zero gets the inductive one.
    return QStringLiteral("%1 (%2)").arg(FormatFixed3(qAbs(tg) / 1000.0), tg < 0 ? Capacitive : Inductive);
}

QString HysteresisText(qint16 hysteresis, int fwIndex)
{
    // Firmware for which HysteresisInSpin holds shows the raw integer; otherwise the value is read
    // as thousandths, so 50 becomes 0.05 formatted by FormatUpTo3.
    return HysteresisInSpin(fwIndex) ? QString::number(hysteresis) : FormatUpTo3(hysteresis / 1000.0);
}

QString ModeText(quint16 code)
{
    // Codes the list only stands in for (4..6) are named by their number.
    const int item = ModeItemFromCode(code);
    // The round trip rejects codes whose list item maps back to a different code, so only exact
    // list entries get the list's text.
    return item < 0 || ModeCodeFromItem(item) != code ? ConfigDiffText::OutsideList.arg(code)
                                                      : ConfigText::OutputModes.at(item);
}

void AddOutput(QList<TConfigField> &fields, int index, const TOutputCfg &out, int fwIndex)
{
    // The block's first register carries the mode, and the parameters follow at first+1 onward.
    const int first = OutputBlock(index).start;
    fields.append({index, first, OutputMode, ModeText(out.Mode)});
    // Every parameter the write sends, under the captions of the mode, also
    // the rows the form hides for the firmware.
    const int sent = OutputBlockLength(out.Mode);
    const TOutputModePresentation p = OutputModePresentation(ModeItemFromCode(out.Mode), fwIndex);
    const auto label = [&p](int row) {
        // A row the mode leaves without a caption is named "Parametr n", counting from 1.
        return p.labels[row].isNull() ? ParameterN.arg(row + 1) : Caption(p.labels[row]);
    };
    const quint16 params[4] = {out.Param1, out.Param2, out.Param3, out.Param4};
    for (int row = 0; row < 4 && row + 1 < sent; ++row)
        fields.append({index, first + 1 + row, label(row), QString::number(params[row])});
    // The fifth parameter appears only when the mode sends the whole output block. Where the form
    // edits it, it is shown in tenths (125 becomes 12.5), otherwise raw.
    if (sent == Regs::OutputRegs) {
        const QString value =
            p.param5EditVisible ? FormatFixed1(out.Param5 / 10.0) : QString::number(out.Param5);
        fields.append({index, first + 5, label(4), value});
    }
}

QList<TConfigField> FieldsOf(const TConfig &cfg, const TConfigDiffOptions &options)
{
    QList<TConfigField> f;
    // Output -1 marks a field that belongs to no output; ConfigFieldName then uses the bare label.
    const auto add = [&f](int reg, const QString &label, const QString &value) { f.append({-1, reg, label, value}); };
    const TControlCfg &c = cfg.Control;
    // Only the factor chosen on the form is written.
    if (options.tgEntry)
        add(Reg(offsetof(TConfig, Control.Tg)), PowerFactorTg, TgText(c.Tg));
    else
        add(Reg(offsetof(TConfig, Control.Cos)), PowerFactorCos, FormatFixed3(c.Cos / 1000.0));
    // The caption depends on the firmware, and the register is the same for every firmware.
    add(Reg(offsetof(TConfig, Control.Hysteresis)), Caption(HysteresisCaptionFor(options.fwIndex)),
        HysteresisText(c.Hysteresis, options.fwIndex));
    // Stored in tenths: 25 is shown as 2.5.
    add(Reg(offsetof(TConfig, Control.CurrentMultiplier)), CurrentMultiplier, FormatFixed1(c.CurrentMultiplier / 10.0));
    add(Reg(offsetof(TConfig, Control.RatedVoltage)), RatedVoltage, QString::number(c.RatedVoltage));

    add(Reg(offsetof(TConfig, Connection.ModbusAddr)), Address, QString::number(cfg.Connection.ModbusAddr));
    add(Reg(offsetof(TConfig, Connection.RS485Speed)), Speed, Item(ConfigText::Speeds, cfg.Connection.RS485Speed));
    add(Reg(offsetof(TConfig, Connection.RS485Frame)), Frame, Item(ConfigText::Frames, cfg.Connection.RS485Frame));
    // The work mode is named by its register constant rather than by an offset into the record.
    add(Regs::Mode, WorkMode, Item(ConfigText::WorkModes, cfg.Mode));

    add(Reg(offsetof(TConfig, Language)), Language, Item(ConfigText::Languages, cfg.Language));
    const TDisplayCfg &d = cfg.Display;
    add(Reg(offsetof(TConfig, Display.Mode)), DisplayMode, Item(ConfigText::DisplayModes, d.Mode));
    // The parameter means a screen in the static mode, a time in the dynamic one.
    const int param = Reg(offsetof(TConfig, Display.Param));
    // Mode 1 takes Param as a time in seconds; any other mode value, including one outside the
    // list, reads it as a screen index.
    if (d.Mode == 1)
        add(param, ScreenChangeTime, QString::number(d.Param));
    else
        add(param, Screen, Item(ConfigText::Screens, d.Param));
    const int backlight = Reg(offsetof(TConfig, Display.BacklightTime));
    // The bool picks the entry: zero gives Backlight item 0, any other value item 1, so the list
    // needs at least two entries.
    add(backlight, BacklightMode, ConfigText::Backlight.at(d.BacklightTime != 0));
    // Two fields share this register, and the time row exists only when the time is nonzero. A
    // change from 0 to 30 therefore shows the time as NotApplicable → 30.
    if (d.BacklightTime != 0)
        add(backlight, BacklightTime, QString::number(d.BacklightTime));

    for (int i = 0; i < OutputCount; ++i)
        AddOutput(f, i, cfg.Outputs[i], options.fwIndex);
    return f;
}

bool SameField(const TConfigField &a, const TConfigField &b)
{
    // The value is left out so that counterparts match. The label is kept so that a register
    // meaning something else, such as Screen against ScreenChangeTime, does not match.
    return a.output == b.output && a.reg == b.reg && a.label == b.label;
}

} // namespace

QList<TConfigChange> CompareConfigs(const TConfig &device, const TConfig &target, const TConfigDiffOptions &options)
{
    // The target's list decides which fields are reported; a field present only on the device is
    // never listed.
    const QList<TConfigField> before = FieldsOf(device, options);
    QList<TConfigChange> changes;
    for (const TConfigField &after : FieldsOf(target, options)) {
        // The device's value where the field means the same there.
        QString was = ConfigDiffText::NotApplicable;
        // The first field with the same output, register and caption supplies the device's value.
        for (const TConfigField &b : before)
            if (SameField(b, after)) {
                was = b.value;
                break;
            }
        // A field missing on the device reports NotApplicable as its old value, which differs from
        // any formatted value other than "—".
        if (was != after.value)
            changes.append({ConfigFieldName(after), was, after.value});
    }
    return changes;
}

QList<TConfigField> ListConfigFields(const TConfig &cfg, const TConfigDiffOptions &options)
{
    return FieldsOf(cfg, options);
}

TConfigField ConfigFieldForRegister(int reg, quint16 value, const TConfig &cfg, const TConfigDiffOptions &options)
{
    // Works on a copy so the caller's configuration is left unchanged; only the asked register is
    // overwritten.
    TConfig c = cfg;
    if (const TRegisterBlock *block = BlockContaining(TRegisterKind::rkHolding, reg)) {
        // A one-register block at reg's offset with no wide fields, so StoreWords writes value
        // into that single word. A register in no holding block leaves the copy as it was.
        TRegisterBlock one = *block;
        one.start = quint16(reg);
        one.count = 1;
        one.offset = quint16(block->offsetOf(reg));
        one.wideFields = {};
        StoreWords(c, one, {value});
    }
    TConfigDiffOptions o = options;
    // Each factor is a field of its own entry.
    if (reg == Reg(offsetof(TConfig, Control.Tg)))
        o.tgEntry = true;
    else if (reg == Reg(offsetof(TConfig, Control.Cos)))
        o.tgEntry = false;
    // The last field of the register is the most particular one (the
    // backlight's time rather than its mode).
    std::optional<TConfigField> found;
    // The last match wins: the backlight register holding 30 yields the backlight time field, not
    // the mode.
    for (const TConfigField &f : FieldsOf(c, o))
        if (f.reg == reg)
            found = f;
    if (found)
        return *found;
    // An output's parameter its mode does not send.
    if (reg >= Regs::FirstOutput && reg < Regs::FirstOutput + Regs::AllOutputRegs) {
        // The output and the position within its block. Position p is the same register AddOutput
        // captions as row p-1, so the fallback "Parametr p" numbers it the same way. Position 0,
        // the mode, is always found above.
        const int index = (reg - Regs::FirstOutput) / Regs::OutputRegs;
        return {index, reg, ParameterN.arg((reg - Regs::FirstOutput) % Regs::OutputRegs), QString::number(value)};
    }
    for (const TOtherRegister &r : OtherRegisters)
        if (reg >= r.first && reg <= r.last)
            return {-1, reg, QString::fromUtf8(r.name), QString::number(value)};
    // Any other register is named "Rejestr N" with its number.
    return {-1, reg, ConfigDiffText::Register.arg(reg), QString::number(value)};
}

QString ConfigFieldName(const TConfigField &field)
{
    // Output indexes are 0-based and shown 1-based: output 2 becomes "Wyjście 3: label".
    return field.output < 0 ? field.label : OutputField.arg(field.output + 1).arg(field.label);
}

QString FormatConfigChanges(const QList<TConfigChange> &changes)
{
    QStringList lines;
    for (const TConfigChange &c : changes)
        lines << c.field + QStringLiteral(": ") + c.before + ConfigDiffText::Arrow + c.after;
    // No trailing newline; an empty list gives an empty string.
    return lines.join(QLatin1Char('\n'));
}
