#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

// Kinds, separators and sign ranges of the numeric edit, and the pure text
// rules behind it, so that they can be checked without a widget.
namespace NumberFilter
{
Q_NAMESPACE

enum TNumberTypes { ntInteger, ntFloat };
Q_ENUM_NS(TNumberTypes)

enum TDecimalSeparator { dsDot, dsComma };
Q_ENUM_NS(TDecimalSeparator)

enum TRangeType { rtZero = 0x1, rtNegative = 0x2, rtPositive = 0x4 };
Q_DECLARE_FLAGS(TRangeTypes, TRangeType)
Q_FLAG_NS(TRangeTypes)

struct TFilterOptions {
    TNumberTypes numberType = ntFloat;
    TDecimalSeparator separator = dsDot;
    TRangeTypes range = TRangeTypes(rtZero | rtNegative | rtPositive);
};

struct TFilteredText {
    QString text;
    int caret = 0;
    bool operator==(const TFilteredText &) const = default;
};

QChar separatorChar(TDecimalSeparator separator);

// Removes from text every character that cannot belong to a number of the
// allowed kind and sign; caret is the cursor position (0 = before the first
// character) and comes back where the same character stands afterwards.
TFilteredText filterText(const QString &text, int caret, const TFilterOptions &options);

// Text a control falls back to: "0" when zero is allowed, else "1" when
// positive values are, else "-1"; a float control gets one decimal ("0.0").
QString defaultText(TNumberTypes numberType, TDecimalSeparator separator, TRangeTypes range);

// An empty range means zero alone.
TRangeTypes normalisedRange(TRangeTypes range);

// Whether the text reads as a whole number (ntInteger) or as a number with
// the control's separator (ntFloat).
bool isNumber(const QString &text, TNumberTypes numberType, TDecimalSeparator separator);

} // namespace NumberFilter

Q_DECLARE_OPERATORS_FOR_FLAGS(NumberFilter::TRangeTypes)
