/*
 * Turns a decoded profile entry into the texts of the table's 39 columns: a column list built
 * once, one helper per kind of cell, flag masks as letter strings, and sample cells for sizing
 * columns. ProfileCellText picks the cell by the column index ranges of profiletable.h, so the
 * order built in makeColumns must match those constants; its assert checks only the count.
 */
#include "profile/profiletable.h"

#include "profile/profileformat.h"
#include "profile/profilepower.h"
#include "profile/profiletexts.h"

#include <cstring>

namespace
{

// Bit i of the mask sets character i, so bit 0 is the leftmost; e.g. mask 5 with 3 bits and
// letters "ABC" gives "A-C". letters is indexed by bit number, so it must hold at least `bits`
// characters; an empty one marks every set bit with 'x'.
QString flagsToStr(quint16 mask, int bits, const QString &letters)
{
    QString text(bits, QLatin1Char('-'));
    for (int i = 0; i < bits; ++i) {
        if (mask & (1u << i))
            text[i] = letters.isEmpty() ? QLatin1Char('x') : letters[i];
    }
    return text;
}

QList<TProfileColumn> makeColumns()
{
    QList<TProfileColumn> cols;
    // Order: date, twelve powers (P+, P-, Q+, Q- each for L1..L3), outputs, 21 harmonic columns
    // (THDu, THDi and five IHDu per phase), temperature, errors, status, multiplier: 1 + 12 + 1 +
    // 21 + 4 = 39.
    cols.append({QStringLiteral("Data i czas"), 120, {}});
    const char *const powerKinds[] = {"P+", "P-", "Q+", "Q-"};
    for (int k = 0; k < 4; ++k) {
        const QString unit = k < 2 ? QStringLiteral("kW") : QStringLiteral("kvar");
        for (int phase = 1; phase <= 3; ++phase)
            cols.append({QStringLiteral("%1 L%2 [%3]").arg(QLatin1String(powerKinds[k])).arg(phase).arg(unit), 80, {}});
    }
    cols.append({QStringLiteral("Zał. stopnie"), 96, QStringLiteral("Załączone stopnie")});
    for (int phase = 1; phase <= 3; ++phase) {
        cols.append({QStringLiteral("THDu L%1 [%]").arg(phase), 80, {}});
        cols.append({QStringLiteral("THDi L%1 [%]").arg(phase), 80, {}});
        for (int h : {3, 5, 7, 9, 11})
            cols.append({QStringLiteral("IHDu (%1h) L%2 [%]").arg(h).arg(phase), 96, {}});
    }
    cols.append({QStringLiteral("Temp. ['C]"), 80, QStringLiteral("Temperatura")});
    cols.append({QStringLiteral("Błędy"), 80, {}});
    cols.append({QStringLiteral("Status"), 80, {}});
    cols.append({QStringLiteral("Mnożna"), 0, {}});
    Q_ASSERT(cols.size() == ProfileColumnCount);
    return cols;
}

QString dateCell(quint32 stamp)
{
    const QDateTime shown = ToSummerTime(ProfileDTToDateTime(stamp));
    if (!shown.isValid())
        return ProfileTexts::InvalidDate;
    return ProfileDateTimeToStr(shown);
}

QString temperatureCell(qint16 temperature)
{
    if (temperature == ProfileTempSensorCrc)
        return ProfileTexts::SensorCrcError;
    if (temperature == ProfileTempNoSensor)
        return ProfileTexts::NoSensor;
    return FormatInt(temperature, 5);
}

} // namespace

QString OutputsToStr(quint16 mask)
{
    return flagsToStr(mask, ProfileOutputBits, {});
}

QString ErrorsToStr(quint16 mask)
{
    return flagsToStr(mask, ProfileErrorBits, ProfileTexts::ErrorLetters);
}

QString StatusToStr(quint16 mask)
{
    return flagsToStr(mask, ProfileStatusBits, ProfileTexts::StatusLetters);
}

const QList<TProfileColumn> &ProfileColumns()
{
    // Built on first use; every caller gets a reference to this one list.
    static const QList<TProfileColumn> columns = makeColumns();
    return columns;
}

double ProfilePowerValue(quint16 raw, quint16 multiplier)
{
    // Both factors fit in 32 bits and so does their product (at most 65535 * 65535); e.g. raw 1234
    // with Multiplier 10 gives 12340, then 1.234.
    const quint32 product = quint32(raw) * quint32(multiplier);
    return double(product) * 0.1 * 0.001;
}

QString ProfileCellText(const TProfile &entry, int column)
{
    if (column == ProfileColDateTime)
        return dateCell(entry.DateTime);
    if (column >= ProfileColFirstPower && column < ProfileColFirstPower + ProfilePowerCount) {
        const quint16 raw = ProfilePowers(entry)[column - ProfileColFirstPower];
        return ProfilePowerText(raw, entry.Multiplier);
    }
    if (column == ProfileColOutputs)
        return OutputsToStr(entry.AttachedOutputs);
    // Harmonic columns map one to one onto HarmonicDistortion, whose values are tenths.
    if (column >= ProfileColFirstHarmonic && column < ProfileColFirstHarmonic + ProfileHarmonicCount)
        return FormatFixed(entry.HarmonicDistortion[column - ProfileColFirstHarmonic] * 0.1, 6, 1);
    switch (column) {
    case ProfileColTemperature:
        return temperatureCell(entry.Temperature);
    case ProfileColErrors:
        return ErrorsToStr(entry.Errors);
    case ProfileColStatus:
        return StatusToStr(entry.Status);
    case ProfileColMultiplier:
        return FormatFixed(entry.Multiplier * 0.1, 6, 1);
    default:
        return {};
    }
}

QStringList ProfileColumnSamples(int column)
{
    static const QList<TProfile> extremes = [] {
        QList<TProfile> entries;
        // memset uses only the low byte of each fill, so the entries hold all 0x00, all 0xFF and
        // all 0x88 bytes: every field takes the all-zero, all-one and a mixed bit pattern.
        for (const quint16 fill : {quint16(0), quint16(0xFFFF), quint16(0x8888)}) {
            TProfile e;
            std::memset(&e, fill & 0xFF, sizeof e);
            entries << e;
        }
        // The sensor messages, the lowest temperature and a stamp that is no date.
        for (const qint16 temperature : {qint16(ProfileTempSensorCrc), qint16(ProfileTempNoSensor), qint16(-32768)}) {
            TProfile e{};
            e.Temperature = temperature;
            e.DateTime = 0x1528628F;
            e.Multiplier = 0xFFFF;
            entries << e;
        }
        TProfile invalid{};
        invalid.DateTime = 0xFFFFFFFF;
        entries << invalid;
        return entries;
    }();
    QStringList texts;
    for (const TProfile &e : extremes)
        texts << ProfileCellText(e, column);
    // Added outright so the invalid-date message is among the samples whatever the sample stamps
    // convert to.
    if (column == ProfileColDateTime)
        texts << ProfileTexts::InvalidDate;
    return texts;
}

bool ProfileColumnIsNumeric(int column)
{
    // The multiplier column counts as numeric; indexes outside 0..38 give false.
    return column != ProfileColDateTime && column != ProfileColOutputs && column != ProfileColErrors &&
           column != ProfileColStatus && column >= 0 && column < ProfileColumnCount;
}
