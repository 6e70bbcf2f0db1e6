/*
 * Checks a configuration record against the register ranges the device accepts, one register at a
 * time, in the order the write sends them. CheckConfigValues walks the write blocks and reads each
 * block's words. For each register it asks RuleFor for a rule: registers of the output groups go
 * to OutputRule, and the rest are matched by register number. A word is read as signed or unsigned
 * as its rule says, and the first one out of range becomes the result, with its field and a
 * message built from the rule's allowed text.
 */
#include "device/configcheck.h"

#include "device/blockio.h"
#include "device/numbertext.h"
#include "device/registerblocks.h"

#include <cstddef>
#include <optional>

namespace
{

// What the device accepts in one register, and how the form says it.
struct TRule {
    // Inclusive bounds on the register word after it is read as signed or unsigned; allowed is the
    // text the message shows, in the form's units rather than the register's.
    int min, max;
    bool isSigned = false;
    QString allowed;
};

// Register number of a TConfig field from its byte offset; constexpr so that RuleFor can use it in
// case labels.
constexpr int Reg(std::size_t offset)
{
    return Blocks::Configuration.registerAt(offset);
}

QString Between(const QString &min, const QString &max)
{
    return ConfigCheckText::Between.arg(min, max);
}

QString Between(int min, int max)
{
    return Between(QString::number(min), QString::number(max));
}

// The message text shows the same numbers as the bounds, e.g. 1..247 gives "od 1 do 247".
TRule Numbers(int min, int max, bool isSigned = false)
{
    return {min, max, isSigned, Between(min, max)};
}

// Rule for a list index: 0 up to the last item, with the items themselves as the allowed text; the
// six speeds give 0..5.
TRule Items(const QStringList &items)
{
    return {0, int(items.size()) - 1, false, items.join(QStringLiteral(", "))};
}

std::optional<TRule> OutputRule(int reg, const TConfig &cfg)
{
    // Output registers come in groups of Regs::OutputRegs: the quotient picks the output and the
    // remainder the register within it, where 0 is the mode code, 5 the fifth parameter and the
    // others the plain parameters.
    const int index = (reg - Regs::FirstOutput) / Regs::OutputRegs;
    switch ((reg - Regs::FirstOutput) % Regs::OutputRegs) {
    case 0:
        return TRule{omOff, omOverTemperature, false, ConfigCheckText::ModeCodes.arg(int(omOff)).arg(int(omOverTemperature))};
    case 5: {
        // A stage power in tenths of a kvar, else a threshold in its unit.
        const int item = ModeItemFromCode(cfg.Outputs[index].Mode);
        // Stage modes show the power in the float edit, so the bounds are tenths and the text is
        // in kvar: ±32000 reads as -3200.0 to 3200.0. A code outside the list gives item -1, which
        // shows no edit and so takes the plain signed bounds.
        if (OutputModePresentation(item, fw130).param5EditVisible)
            return TRule{-StagePowerLimit, StagePowerLimit, true,
                         Between(FormatFixed1(-StagePowerLimit / 10.0), FormatFixed1(StagePowerLimit / 10.0))};
        return Numbers(-StagePowerLimit, StagePowerLimit, true);
    }
    default:
        return Numbers(ParamSpinMinimum, ParamSpinMaximum);
    }
}

std::optional<TRule> RuleFor(int reg, const TConfig &cfg)
{
    // Output registers are tested before the switch because their numbers form a range, not single
    // case labels.
    if (reg >= Regs::FirstOutput && reg < Regs::FirstOutput + Regs::AllOutputRegs)
        return OutputRule(reg, cfg);
    switch (reg) {
    case Reg(offsetof(TConfig, Control.Tg)):
        // Tg is stored in thousandths and is negative for a capacitive network, so -1000..1000 is
        // read signed and shown as -1.000 to 1.000.
        return TRule{-1000, 1000, true, Between(FormatFixed3(-1), FormatFixed3(1))};
    case Reg(offsetof(TConfig, Control.Cos)):
        return TRule{707, 1000, false, Between(FormatFixed3(0.707), FormatFixed3(1))};
    case Reg(offsetof(TConfig, Control.CurrentMultiplier)):
        // Tenths: 10..10000 is a multiplier of 1.0 to 1000.0.
        return TRule{10, 10000, false, Between(FormatFixed1(1), FormatFixed1(1000))};
    case Reg(offsetof(TConfig, Control.RatedVoltage)):
        return Numbers(RatedVoltageMin, RatedVoltageMax);
    case Reg(offsetof(TConfig, Connection.ModbusAddr)):
        return Numbers(AddressMin, AddressMax);
    case Reg(offsetof(TConfig, Connection.RS485Speed)):
        return Items(ConfigText::Speeds);
    case Reg(offsetof(TConfig, Connection.RS485Frame)):
        return Items(ConfigText::Frames);
    case Regs::Mode:
        return Items(ConfigText::WorkModes);
    case Reg(offsetof(TConfig, Language)):
        return Items(ConfigText::Languages);
    case Reg(offsetof(TConfig, Display.Mode)):
        return Items(ConfigText::DisplayModes);
    case Reg(offsetof(TConfig, Display.Param)):
        // A screen in the static mode, a time in the dynamic one.
        if (cfg.Display.Mode == 0)
            return Items(ConfigText::Screens);
        return Numbers(ScreenChangeTimeMin, ScreenChangeTimeMax);
    case Reg(offsetof(TConfig, Display.BacklightTime)):
        // Zero means continuous backlight and any other value is a dimming time; the rule admits 0
        // up to the maximum, and the text names both forms.
        return TRule{0, BacklightTimeMax, false,
                     ConfigCheckText::ContinuousOr.arg(ConfigText::Backlight.at(0),
                                                       Between(BacklightTimeMin, BacklightTimeMax))};
    default:
        // The unlock word is the tool's own; the hysteresis is corrected for
        // the device's firmware before the write.
        return std::nullopt;
    }
}

} // namespace

TConfigValueCheck CheckConfigValues(const TConfig &cfg, const TConfigDiffOptions &options)
{
    for (const TRegisterBlock &block : ConfigWriteBlocks(cfg, options.tgEntry)) {
        const QList<quint16> words = BlockWords(cfg, block);
        for (int k = 0; k < words.size(); ++k) {
            const int reg = block.start + k;
            const std::optional<TRule> rule = RuleFor(reg, cfg);
            if (!rule)
                continue;
            // Signed rules take the word as two's complement, so 0xFFFF reads as -1 for Tg but as
            // 65535 elsewhere.
            const int value = rule->isSigned ? int(qint16(words[k])) : int(words[k]);
            if (value >= rule->min && value <= rule->max)
                continue;
            // Returns at the first refused value, so later registers are not examined.
            TConfigValueCheck check;
            check.field = ConfigFieldForRegister(reg, words[k], cfg, options);
            check.message = ConfigCheckText::OutOfRange.arg(ConfigFieldName(check.field), check.field.value,
                                                            rule->allowed);
            return check;
        }
    }
    // An empty message, so ok() holds.
    return {};
}
