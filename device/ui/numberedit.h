#pragma once

#include <QLineEdit>

#include <functional>

#include "device/numberfilter.h"

// Single-line edit for numbers: while the operator types it drops every
// character that cannot belong to a number of the allowed kind and sign, and
// on leaving it replaces text that is still not a number by the default of
// its range. Forms listen to changed(), which comes after the filter.
class TNumberEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(NumberFilter::TNumberTypes NumberType READ NumberType WRITE setNumberType)
    Q_PROPERTY(NumberFilter::TDecimalSeparator DecimalSeparator READ DecimalSeparator WRITE setDecimalSeparator)
    Q_PROPERTY(NumberFilter::TRangeTypes RangeNumber READ RangeNumber WRITE setRangeNumber)

public:
    // So that forms (and uic) can write TNumberEdit::ntFloat and the like.
    using enum NumberFilter::TNumberTypes;
    using enum NumberFilter::TDecimalSeparator;
    using enum NumberFilter::TRangeType;
    using TNumberTypes = NumberFilter::TNumberTypes;
    using TDecimalSeparator = NumberFilter::TDecimalSeparator;
    using TRangeType = NumberFilter::TRangeType;
    using TRangeTypes = NumberFilter::TRangeTypes;

    explicit TNumberEdit(QWidget *parent = nullptr);

    TNumberTypes NumberType() const { return FNumberType; }
    void setNumberType(TNumberTypes type);
    TDecimalSeparator DecimalSeparator() const { return FDecimalSeparator; }
    void setDecimalSeparator(TDecimalSeparator separator);
    TRangeTypes RangeNumber() const { return FRangeNumber; }
    // Stores the set (empty means zero alone) and resets the text to its default.
    void setRangeNumber(TRangeTypes range);

    // Text after the last filtering.
    QString lastValue() const { return FLastValue; }

    // Default exit handler: keeps a number, replaces anything else by the
    // default of the range.
    void CheckOnExit();
    // A form that handles leaving itself replaces CheckOnExit (an empty
    // function restores it).
    void setExitHandler(std::function<void()> handler);

signals:
    // The text changed and has been filtered.
    void changed(const QString &text);

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void filterChange();
    NumberFilter::TFilterOptions options() const;

    TNumberTypes FNumberType = ntInteger;
    TDecimalSeparator FDecimalSeparator = dsDot;
    TRangeTypes FRangeNumber = TRangeTypes(rtZero | rtNegative | rtPositive);
    QString FLastValue;
    std::function<void()> FExitHandler;
    bool FFiltering = false;
};
