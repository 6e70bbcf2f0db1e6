#include "app/refusedwrite.h"

#include <QStringList>

#include "app/sequencertexts.h"

namespace
{

// Registers hold 16-bit words; the signed fields read right this way and
// the unsigned ones never reach half the range.
QString wordText(quint16 value)
{
    return QString::number(qint16(value));
}

} // namespace

QString ConfigRegisterField(int reg, const TConfig &cfg, const TConfigDiffOptions &options)
{
    // The list knows each field's register; of two (the backlight's mode
    // and time) the later one is the more particular.
    QString name;
    for (const TConfigField &field : ListConfigFields(cfg, options))
        if (field.reg == reg)
            name = ConfigFieldName(field);
    return name;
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
