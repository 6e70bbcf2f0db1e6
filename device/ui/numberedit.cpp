/*
 * Runs every text change through filterText with the edit's kind, separator and range, writes the
 * filtered text back and reports it by changed(). Leaving the edit calls the form's handler if one
 * is set, else CheckOnExit.
 */
#include "device/ui/numberedit.h"

using namespace NumberFilter;

TNumberEdit::TNumberEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TNumberEdit::filterChange);
    // The connection is made first, so this initial text already passes the filter and sets
    // lastValue.
    setText(QStringLiteral("0"));
}

void TNumberEdit::setNumberType(TNumberTypes type)
{
    FNumberType = type;
}

void TNumberEdit::setDecimalSeparator(TDecimalSeparator separator)
{
    FDecimalSeparator = separator;
}

void TNumberEdit::setRangeNumber(TRangeTypes range)
{
    FRangeNumber = normalisedRange(range);
    setText(defaultText(FNumberType, FDecimalSeparator, FRangeNumber));
}

void TNumberEdit::CheckOnExit()
{
    if (!isNumber(text(), FNumberType, FDecimalSeparator))
        setRangeNumber(FRangeNumber);
}

void TNumberEdit::setExitHandler(std::function<void()> handler)
{
    FExitHandler = std::move(handler);
}

void TNumberEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (FExitHandler)
        FExitHandler();
    else
        CheckOnExit();
}

TFilterOptions TNumberEdit::options() const
{
    return {FNumberType, FDecimalSeparator, FRangeNumber};
}

void TNumberEdit::filterChange()
{
    if (FFiltering)
        return;
    const TFilteredText out = filterText(text(), cursorPosition(), options());
    // Writing the text back fires textChanged again; the flag makes that nested call return at
    // once.
    if (out.text != text()) {
        FFiltering = true;
        setText(out.text);
        FFiltering = false;
    }
    setCursorPosition(out.caret);
    FLastValue = out.text;
    emit changed(out.text);
}
