#include "app/refusedwrite.h"

#include <QStringList>

#include <cstring>
#include <optional>

#include "app/sequencertexts.h"
#include "device/registerblocks.h"

namespace
{

std::optional<int> byteOffset(int reg)
{
    for (const TRegisterBlock &block : {Blocks::Configuration, Blocks::Outputs})
        if (block.contains(reg))
            return block.offsetOf(reg);
    return std::nullopt;
}

TConfig withWordChanged(const TConfig &cfg, int offset, quint16 delta)
{
    TConfig changed = cfg;
    auto *bytes = reinterpret_cast<unsigned char *>(&changed);
    quint16 word;
    std::memcpy(&word, bytes + offset, sizeof word);
    word = quint16(word + delta);
    std::memcpy(bytes + offset, &word, sizeof word);
    return changed;
}

bool sameField(const TConfigField &a, const TConfigField &b)
{
    return a.output == b.output && a.label == b.label && a.value == b.value;
}

// Registers hold 16-bit words; the signed fields read right this way and
// the unsigned ones never reach half the range.
QString wordText(quint16 value)
{
    return QString::number(qint16(value));
}

} // namespace

QString ConfigRegisterField(int reg, const TConfig &cfg, const TConfigDiffOptions &options)
{
    const std::optional<int> offset = byteOffset(reg);
    if (!offset)
        return {};
    const QList<TConfigField> fields = ListConfigFields(cfg, options);
    // One step up and one down: a value at the edge of a list still moves.
    for (const quint16 delta : {quint16(1), quint16(0xFFFF)}) {
        const QList<TConfigField> changed = ListConfigFields(withWordChanged(cfg, *offset, delta), options);
        const qsizetype common = std::min(fields.size(), changed.size());
        for (qsizetype i = 0; i < common; ++i)
            if (!sameField(fields[i], changed[i]))
                return ConfigFieldName(fields[i]);
        if (fields.size() != changed.size())
            return ConfigFieldName(common < fields.size() ? fields[common] : changed[common]);
    }
    return {};
}

QString RefusedWriteCause(quint16 start, const QList<quint16> &values, const TConfig &cfg,
                          const TConfigDiffOptions &options)
{
    if (values.isEmpty())
        return {};
    if (values.size() == 1) {
        const QString field = ConfigRegisterField(start, cfg, options);
        return SeqText::RefusedValue.arg(wordText(values.first()))
            .arg(start)
            .arg(field.isEmpty() ? QString() : SeqText::RefusedField.arg(field));
    }
    QStringList items;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int reg = start + int(i);
        const QString field = ConfigRegisterField(reg, cfg, options);
        items << (field.isEmpty() ? SeqText::RefusedItem.arg(reg).arg(wordText(values[i]))
                                  : SeqText::RefusedItemField.arg(reg).arg(wordText(values[i]), field));
    }
    return SeqText::RefusedValues.arg(start).arg(start + values.size() - 1).arg(items.join(QStringLiteral(", ")));
}
