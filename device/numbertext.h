#pragma once

// Numbers as the forms type and show them: '.' as the decimal separator
// whatever the locale, rounding to nearest with halves to even.

#include <QString>

// Number in a control: '.' as separator whatever the locale; false for text
// that is not a finite number.
bool ParseNumber(const QString &text, double &value);
// The number in the text, or `fallback` when it holds none.
double NumberOr(const QString &text, double fallback);
// Whole number in a spin field's text.
bool ParseInteger(const QString &text, int &value);
// A spin field's value: its text clamped to the range, a non-integer text
// reading as the minimum.
int SpinValue(const QString &text, int minimum, int maximum);

// Rounding to nearest, halves to even (never qRound).
double RoundHalfEven(double value);
// The same into an integer type: non-finite values give 0 and results are
// clamped to the type.
qint16 RoundToInt16(double value);
quint16 RoundToUInt16(double value);
qint32 RoundToInt32(double value);

// Formats of the forms: "0.000", "0.0" and "0.###" (up to three decimals,
// trailing zeros dropped).
QString FormatFixed3(double value);
QString FormatFixed1(double value);
QString FormatUpTo3(double value);
