/*
 * Turns the number of blocks a device confirmed during a configuration write into the parts it
 * holds and the parts it lacks, plus one sentence for the operator. Written and NotWritten apply
 * the same block thresholds from opposite sides, and Text joins the two lists.
 */
#include "app/configwriteparts.h"

#include "app/sequencertexts.h"
#include "device/records.h"

namespace ConfigWriteParts
{

namespace
{

// "wyjście 4" or "wyjścia 4–12".
QString outputs(int first, int last)
{
    return first == last ? SeqText::PartOutput.arg(first) : SeqText::PartOutputs.arg(first).arg(last);
}

// Output blocks confirmed: confirmed 5 gives 2 outputs, anything below 3 gives 0, and 16 caps at
// OutputCount.
int outputsConfirmed(int confirmed)
{
    return qBound(0, confirmed - FirstOutputBlock, OutputCount);
}

} // namespace

QStringList Written(int confirmed, bool tg)
{
    QStringList parts;
    // With exactly one block confirmed, only tg counts as written (the power factor); for cos that
    // block is counted as nothing.
    if (confirmed > ControlBlock)
        parts << SeqText::PartControl;
    else if (confirmed > FirstBlock && tg) // the first block holds the unlock alone for cos
        parts << SeqText::PartPowerFactorTg;
    if (confirmed > DisplayBlock)
        parts << SeqText::PartDisplay;
    if (const int n = outputsConfirmed(confirmed); n > 0)
        parts << outputs(1, n);
    if (confirmed > ConnectionBlock)
        parts << SeqText::PartConnection;
    return parts;
}

QStringList NotWritten(int confirmed, bool tg)
{
    QStringList parts;
    // One block confirmed with tg means the power factor went out, so only the rest of the control
    // settings is missing.
    if (confirmed == ControlBlock && tg)
        parts << SeqText::PartControlRest;
    else if (confirmed <= ControlBlock)
        parts << SeqText::PartControl;
    if (confirmed <= DisplayBlock)
        parts << SeqText::PartDisplay;
    if (const int n = outputsConfirmed(confirmed); n < OutputCount)
        parts << outputs(n + 1, OutputCount);
    if (confirmed <= ConnectionBlock)
        parts << SeqText::PartConnection;
    return parts;
}

QString Text(int confirmed, bool tg)
{
    const QStringList written = Written(confirmed, tg);
    const QStringList notWritten = NotWritten(confirmed, tg);
    const QString separator = QStringLiteral(", ");
    // Returned when not even the first block counted as written.
    if (written.isEmpty())
        return SeqText::NothingWritten;
    QString text = SeqText::PartsWritten.arg(written.join(separator));
    if (!notWritten.isEmpty())
        text += u' ' + SeqText::PartsNotWritten.arg(notWritten.join(separator));
    return text;
}

} // namespace ConfigWriteParts
