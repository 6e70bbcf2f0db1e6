#pragma once

#include <QList>
#include <QString>

#include "profile/profileentry.h"

// Texts of the profile table, computed from the entry on demand, so a table
// model keeps no copy of the profile.

// Twelve characters, output 1 first: 'x' switched on, '-' off.
QString OutputsToStr(quint16 mask);
// Six characters, bit 0 first: the error letter when set, '-' when clear.
QString ErrorsToStr(quint16 mask);
// Fourteen characters, bit 0 first: the status letter when set, '-' when clear.
QString StatusToStr(quint16 mask);

struct TProfileColumn {
    QString title;
    int width;    // pixels; 0 leaves the view's default width
    QString hint; // header hint, empty for none
};

inline constexpr int ProfileColumnCount = 39;
inline constexpr int ProfileColDateTime = 0;
inline constexpr int ProfileColFirstPower = 1;
inline constexpr int ProfileColOutputs = 13;
inline constexpr int ProfileColFirstHarmonic = 14;
inline constexpr int ProfileColTemperature = 35;
inline constexpr int ProfileColErrors = 36;
inline constexpr int ProfileColStatus = 37;
inline constexpr int ProfileColMultiplier = 38;

// The 39 columns in order.
const QList<TProfileColumn> &ProfileColumns();

// Power in kW or kvar: the product raw * Multiplier taken as an integer,
// then scaled by 0.1 and 0.001.
double ProfilePowerValue(quint16 raw, quint16 multiplier);

// The widest texts a column can show (cells of entries at the extremes of
// every field, the sensor messages and the invalid date among them), so that
// a column can be made wide enough without reading the whole profile.
QStringList ProfileColumnSamples(int column);

// Number columns are right-aligned; dates and flag strings are not.
bool ProfileColumnIsNumeric(int column);

// Text of one cell; the date column is shifted to summer time. An unknown
// column gives an empty text.
QString ProfileCellText(const TProfile &entry, int column);
