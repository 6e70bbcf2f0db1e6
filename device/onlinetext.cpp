/*
 * Builds the fixed layout of the nine online tables and turns one TOnline record into cell text.
 * makeTables fills one definition per TOnlineTable value, read through tables(). OnlineCellText
 * rejects any row or column outside that definition before it dispatches to the table's cell
 * function. Each cell function copies its fields into small arrays indexed by row and scales the
 * raw integer by its unit before printf-style formatting. The power guard helpers convert between
 * the kW text of the edits and whole watts.
 */
#include "device/onlinetext.h"

#include "device/numbertext.h"

namespace
{

constexpr int PhaseWidth = 40;
constexpr int ValueWidth = 80;

const QString Dash = QStringLiteral("-");
const QString AttachedHint = QStringLiteral("Załączona moc stopni");

// Every phase table starts with the "Faza" column, so the listed values land at columns 1 and up,
// matching the column numbers in the cell functions.
QList<TOnlineColumn> phaseTable(std::initializer_list<const char *> values)
{
    QList<TOnlineColumn> cols{{QStringLiteral("Faza"), PhaseWidth, {}}};
    for (const char *v : values)
        cols.append({QString::fromUtf8(v), ValueWidth, {}});
    return cols;
}

QList<TOnlineTableDef> makeTables()
{
    // Sized to OnlineTableCount and filled by enum index, so an entry's position is its
    // TOnlineTable value. The third member is the row count, which bounds the row arrays of the
    // cell functions: for example, 7 voltage rows are six voltages plus the asymmetry row.
    QList<TOnlineTableDef> t(OnlineTableCount);
    t[otPower] = {QStringLiteral("vstPower"), QStringLiteral("Moce"), 4,
                  phaseTable({"P [kW]", "Q [kvar]", "S [kVA]", "P15 [kW]", "Qz [kvar]", "Qz [%]"})};
    // Columns 5 and 6 are the two Qz values, shifted by one because the phase column comes first.
    t[otPower].columns[5].hint = AttachedHint;
    t[otPower].columns[6].hint = AttachedHint;
    t[otFactor] = {QStringLiteral("vstFactor"), QStringLiteral("Współczynniki"), 4, phaseTable({"tg", "cos"})};
    t[otVoltage] = {QStringLiteral("vstVoltage"), QStringLiteral("Napięcia"), 7,
                    phaseTable({"U [V]", "Asymetria [%]"})};
    t[otCurrent] = {QStringLiteral("vstCurrent"), QStringLiteral("Prądy"), 4, phaseTable({"I [A]"})};
    t[otTHD] = {QStringLiteral("vstTHD"), QStringLiteral("THD i kąty"), 3,
                phaseTable({"THDu [%]", "THDi [%]", "Kąt U [']", "Kąt I [']"})};
    // The harmonic number needs a wider column than a phase name.
    t[otHarmonic] = {QStringLiteral("vstHarmonic"), QStringLiteral("Harmoniczne"), HarmonicCount,
                     phaseTable({"UL1 [V]", "UL2 [V]", "UL3 [V]", "IL1 [A]", "IL2 [A]", "IL3 [A]"})};
    // Overwrites the phase column, so column 0 of this table holds the harmonic number, row + 1,
    // from 1 to 15.
    t[otHarmonic].columns[0] = {QStringLiteral("Harmoniczna"), ValueWidth, {}};
    // There is no phase column here: one row whose six columns map one-to-one onto the energy
    // counters in counterCell.
    t[otCounter] = {QStringLiteral("vstCounter"),
                    QStringLiteral("Liczydła"),
                    1,
                    {{QStringLiteral("EP+ [kWh]"), ValueWidth, {}},
                     {QStringLiteral("EP- [kWh]"), ValueWidth, {}},
                     {QStringLiteral("EQ1 [kvarh]"), ValueWidth, {}},
                     {QStringLiteral("EQ2 [kvarh]"), ValueWidth, {}},
                     {QStringLiteral("EQ3 [kvarh]"), ValueWidth, {}},
                     {QStringLiteral("EQ4 [kvarh]"), ValueWidth, {}}}};
    t[otOperation] = {
        QStringLiteral("vstOperation"),
        QStringLiteral("Eksploatacyjne"),
        OutputCount,
        {{QStringLiteral("Wyjście"), 80, {}},
         {QStringLiteral("Licznik zał."), 80, QStringLiteral("Licznik załączeń")},
         {QStringLiteral("L. czasu pracy [h]"), 104, QStringLiteral("Licznik czasu pracy")},
         {QStringLiteral("Wsk. degradacji [%]"), 112, QStringLiteral("Wskaźnik degradacji")},
         {QStringLiteral("L. czasu zał./wył. [s]"), 120, QStringLiteral("Licznik czasu załączenia/wyłączenia")},
         {QStringLiteral("L. czasu rozł. [s]"), 96, QStringLiteral("Licznik czasu rozładowania")}}};
    t[otOther] = {QStringLiteral("vstOther"),
                  QStringLiteral("Pozostałe"),
                  1,
                  {{QStringLiteral("f [Hz]"), 80, QStringLiteral("Częstotliwość")},
                   {QStringLiteral("Temperatura ['C]"), 104, {}}}};
    return t;
}

const QList<TOnlineTableDef> &tables()
{
    // Built on the first call and kept; OnlineTableDef and OnlineCellText both read this one list.
    static const QList<TOnlineTableDef> t = makeTables();
    return t;
}

// The fourth label, "3F", is the row showing the totals (P, Q, S, Tg, Cos); the THD table has
// three rows, so it uses only the first three.
const QString PhaseRows[] = {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("3F")};
// Rows 0..5 are the six voltages in TVoltage order, and row 6 is the asymmetry row.
const QString VoltageRows[] = {QStringLiteral("L1"),  QStringLiteral("L2"),  QStringLiteral("L3"),
                               QStringLiteral("L12"), QStringLiteral("L23"), QStringLiteral("L31"),
                               QStringLiteral("-")};
const QString CurrentRows[] = {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), QStringLiteral("N")};

// For example, f("%6.3f", 12345 * 0.001) gives "12.345".
QString f(const char *format, double value)
{
    return QString::asprintf(format, value);
}

QString powerCell(const TOnline &o, int row, int column)
{
    // Copies by value: the record is packed.
    const qint32 p[4] = {o.Power.PL1, o.Power.PL2, o.Power.PL3, o.Power.P};
    const qint32 q[4] = {o.Power.QL1, o.Power.QL2, o.Power.QL3, o.Power.Q};
    const quint32 s[4] = {o.Power.SL1, o.Power.SL2, o.Power.SL3, o.Power.S};
    const qint32 qz[4] = {o.AttachedPower.QL1, o.AttachedPower.QL2, o.AttachedPower.QL3, o.AttachedPower.Q};
    const quint16 qzp[4] = {o.QL1Percent, o.QL2Percent, o.QL3Percent, o.QPercent};
    switch (column) {
    case 0:
        return PhaseRows[row];
    case 1:
        // Stored in W and shown in kW: PL1 = 12345 gives "12.345"; row 3 reads the totals P, Q and
        // S.
        return f("%6.3f", p[row] * 0.001);
    case 2:
        return f("%6.3f", q[row] * 0.001);
    case 3:
        return f("%6.3f", s[row] * 0.001);
    case 4:
        // The 15-minute power exists only as a total, so the phase rows show a dash.
        return row == 3 ? f("%6.3f", o.P15 * 0.001) : Dash;
    case 5:
        return f("%6.3f", qz[row] * 0.001);
    case 6:
        // The percentage is shown as the stored integer, with no scaling.
        return QString::number(qzp[row]);
    }
    return {};
}

QString factorCell(const TOnline &o, int row, int column)
{
    const qint16 tg[4] = {o.PowerFactor.TgL1, o.PowerFactor.TgL2, o.PowerFactor.TgL3, o.PowerFactor.Tg};
    const quint16 cos[4] = {o.PowerFactor.CosL1, o.PowerFactor.CosL2, o.PowerFactor.CosL3, o.PowerFactor.Cos};
    switch (column) {
    case 0:
        return PhaseRows[row];
    case 1:
        return f("%5.3f", tg[row] * 0.001);
    case 2:
        return f("%5.3f", cos[row] * 0.001);
    }
    return {};
}

QString voltageCell(const TOnline &o, int row, int column)
{
    const quint16 u[6] = {o.Voltage.UL1, o.Voltage.UL2, o.Voltage.UL3, o.Voltage.UL12, o.Voltage.UL23, o.Voltage.UL31};
    // Row 6 has no voltage, so u is read only for rows 0..5, and the asymmetry value appears only
    // in row 6, column 2.
    const bool asymmetryRow = row == 6;
    switch (column) {
    case 0:
        return VoltageRows[row];
    case 1:
        return asymmetryRow ? Dash : f("%6.2f", u[row] * 0.01);
    case 2:
        return asymmetryRow ? f("%6.2f", o.Asymmetry * 0.01) : Dash;
    }
    return {};
}

QString currentCell(const TOnline &o, int row, int column)
{
    const qint32 i[4] = {o.Current.IL1, o.Current.IL2, o.Current.IL3, o.Current.INeutral};
    switch (column) {
    case 0:
        return CurrentRows[row];
    case 1:
        // Units of 0.01 A: 1234 gives "12.34"; row 3 is the neutral current.
        return f("%5.2f", i[row] * 0.01);
    }
    return {};
}

QString thdCell(const TOnline &o, int row, int column)
{
    const quint16 thdU[3] = {o.THD.THDUL1, o.THD.THDUL2, o.THD.THDUL3};
    const quint16 thdI[3] = {o.THD.THDIL1, o.THD.THDIL2, o.THD.THDIL3};
    const quint16 fiU[3] = {o.Angle.FiUL1, o.Angle.FiUL2, o.Angle.FiUL3};
    const quint16 fiI[3] = {o.Angle.FiIL1, o.Angle.FiIL2, o.Angle.FiIL3};
    switch (column) {
    case 0:
        return PhaseRows[row];
    case 1:
        return f("%6.2f", thdU[row] * 0.01);
    case 2:
        return f("%6.2f", thdI[row] * 0.01);
    case 3:
        // Angles are in 0.1 degree: 1205 gives "120.5".
        return f("%5.1f", fiU[row] * 0.1);
    case 4:
        return f("%5.1f", fiI[row] * 0.1);
    }
    return {};
}

QString harmonicCell(const TOnline &o, int row, int column)
{
    if (column == 0)
        return QString::number(row + 1);
    // Columns 1..3 are the voltages of L1..L3, each phase a run of 15 values: column 2, row 4
    // reads index 19, which is harmonic 5 of L2.
    if (column <= PhaseCount)
        return f("%6.2f", o.VoltageHarmonic[(column - 1) * HarmonicCount + row] * 0.01);
    // Columns 4..6 are the currents, and subtracting PhaseCount restarts the phase count: column
    // 5, row 0 reads index 15, which is harmonic 1 of L2.
    if (column <= 2 * PhaseCount)
        return f("%5.2f", o.CurrentHarmonic[(column - 1 - PhaseCount) * HarmonicCount + row] * 0.01);
    return {};
}

QString counterCell(const TOnline &o, int column)
{
    const quint32 e[6] = {o.Energy.EPP, o.Energy.EPM, o.Energy.EQ1, o.Energy.EQ2, o.Energy.EQ3, o.Energy.EQ4};
    // Units of 0.1 kWh or kvarh: 12345 gives "1234.5", right-aligned to 12 characters.
    return f("%12.1f", e[column] * 0.1);
}

QString operationCell(const TOnline &o, int row, int column)
{
    // The row is the output index 0..11, kept in range by the row count of 12 that OnlineCellText
    // checks.
    const TOutputOperation op = o.OutputOperationData[row];
    const TOutputTimes times = o.OutputCounter[row];
    switch (column) {
    case 0:
        return QString::number(row + 1);
    case 1:
        return QString::asprintf("%5d", int(op.OnCount));
    case 2:
        return QString::asprintf("%5d", int(op.WorkTime));
    case 3:
        return QString::asprintf("%5d", int(op.Degradation));
    case 4:
        return QString::asprintf("%5d", int(times.OnOffTime));
    case 5:
        return QString::asprintf("%5d", int(times.DischargeTime));
    }
    return {};
}

QString otherCell(const TOnline &o, int column)
{
    if (column == 0)
        return f("%6.3f", o.Frequency * 0.001);
    // The markers are compared before scaling, so -2730 shows as the no-sensor text instead of
    // "-273.0"; any other value is read in 0.1 degC, so 235 gives "23.5".
    switch (o.Temperature) {
    case TemperatureBadCrc:
        return OnlineText::TemperatureBadCrc;
    case TemperatureNoSensor:
        return OnlineText::TemperatureNoSensor;
    default:
        return f("%5.1f", o.Temperature * 0.1);
    }
}

} // namespace

const TOnlineTableDef &OnlineTableDef(TOnlineTable table)
{
    // An out-of-range enum value is clamped to the first or last table instead of indexing past
    // the list.
    return tables()[qBound(0, int(table), OnlineTableCount - 1)];
}

QString OnlineCellText(const TOnline &online, TOnlineTable table, int row, int column)
{
    // Unlike OnlineTableDef, this function returns empty text for an out-of-range table.
    if (table < 0 || table >= OnlineTableCount)
        return {};
    const TOnlineTableDef &def = tables()[table];
    // The definition's row count and column list bound every index, so the cell functions index
    // their fixed arrays without checks of their own.
    if (row < 0 || row >= def.rows || column < 0 || column >= def.columns.size())
        return {};
    switch (table) {
    case otPower:
        return powerCell(online, row, column);
    case otFactor:
        return factorCell(online, row, column);
    case otVoltage:
        return voltageCell(online, row, column);
    case otCurrent:
        return currentCell(online, row, column);
    case otTHD:
        return thdCell(online, row, column);
    case otHarmonic:
        return harmonicCell(online, row, column);
    case otCounter:
        return counterCell(online, column);
    case otOperation:
        return operationCell(online, row, column);
    case otOther:
        return otherCell(online, column);
    }
    return {};
}

QString P15Text(qint32 p15, double multiplier)
{
    // Converts W to kW, then applies the multiplier: p15 = 12345 with multiplier 2 gives "24.690".
    return QString::asprintf("%6.3f", p15 * 0.001 * multiplier);
}

bool P15Alarm(qint32 p15, qint32 thresholdPower)
{
    return p15 >= thresholdPower;
}

qint32 ThresholdFromText(const QString &text)
{
    // Converts kW text to W: "12.5" gives 12500, and text that is not a number gives 10000;
    // RoundToInt32 clamps a huge entry to the qint32 range.
    return RoundToInt32(1000 * NumberOr(text, DefaultThresholdKW));
}

double MultiplierFromText(const QString &text)
{
    return NumberOr(text, DefaultMultiplier);
}

QString ThresholdText(qint32 thresholdPower)
{
    // Converts W back to kW text: 12500 gives "12.5" and 10000 gives "10".
    return FormatUpTo3(thresholdPower / 1000.0);
}

QString MultiplierText(double multiplier)
{
    return FormatUpTo3(multiplier);
}
