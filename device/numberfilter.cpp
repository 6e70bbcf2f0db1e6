/*
 * Pure text rules for the numeric edit: filterText cleans typed text while keeping the caret by
 * its character, defaultText gives the fallback text, and isNumber tells whether a text parses.
 * Parsing uses the C locale with group separators rejected.
 */
#include "device/numberfilter.h"

#include <QLocale>

#include <cmath>

namespace NumberFilter
{

namespace
{

// The program reads numbers with the point as separator and no grouping.
QLocale numberLocale()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return c;
}

// Writes an exponent form out in full: at most 26 decimals, no trailing zeros.
QString plainDecimal(double value)
{
    // The shortest digits that read back to the same double, in fixed notation.
    QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    // Cut to 26 decimals with trailing zeros removed: 1e-30 becomes "0".
    if (dot >= 0 && s.size() - dot - 1 > 26) {
        s = QString::number(value, 'f', 26);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A negative value that rounds away gives "-0", which is shown as "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',');
}

} // namespace

QChar separatorChar(TDecimalSeparator separator)
{
    return separator == dsComma ? QLatin1Char(',') : QLatin1Char('.');
}

TFilteredText filterText(const QString &input, int caret, const TFilterOptions &options)
{
    QString text = input;
    caret = qBound(0, caret, int(text.size()));

    // Exponent text such as "1e3" that parses to a finite value is rewritten as "1000" with the
    // caret at the end. Text that fails to parse stays, and the filter below drops the 'e'.
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        bool ok = false;
        const double v = numberLocale().toDouble(text, &ok);
        if (ok && std::isfinite(v)) {
            text = plainDecimal(v);
            caret = int(text.size());
        }
    }

    // A control without negatives keeps no minus at all; the caret stays by
    // the character it stood at.
    if (!options.range.testFlag(rtNegative)) {
        QString kept;
        int newCaret = caret;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('-')) {
                // Each minus removed before the caret moves the caret left by one.
                if (i < caret)
                    --newCaret;
                continue;
            }
            kept.append(text.at(i));
        }
        text = kept;
        caret = newCaret;
    }

    const bool decimals = options.numberType == ntFloat;
    const QChar separator = separatorChar(options.separator);
    QString out;
    int outCaret = 0;
    bool separatorSeen = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        bool keep = false;
        QChar put = c;
        if (c.isDigit() && c.unicode() < 128) {
            // A digit in front of a minus cannot start a number.
            keep = !(i == 0 && text.size() >= 2 && text.at(1) == QLatin1Char('-'));
        } else if (c == QLatin1Char('-')) {
            keep = i == 0;
        } else if (isSeparator(c)) {
            // Only the first dot or comma is considered; later ones are dropped even when the
            // first was.
            if (!separatorSeen) {
                separatorSeen = true;
                // Kept only after an ASCII digit in a float control, and written as the control's
                // separator: "1,5" with dsDot becomes "1.5", while ".5" becomes "5".
                keep = decimals && i > 0 && text.at(i - 1).isDigit() && text.at(i - 1).unicode() < 128;
                put = separator;
            }
        }
        if (keep) {
            out.append(put);
            // The caret moves past each kept character that stood before it.
            if (i < caret)
                ++outCaret;
        }
    }
    return {out, outCaret};
}

TRangeTypes normalisedRange(TRangeTypes range)
{
    return range ? range : TRangeTypes(rtZero);
}

QString defaultText(TNumberTypes numberType, TDecimalSeparator separator, TRangeTypes range)
{
    range = normalisedRange(range);
    QString s;
    if (range.testFlag(rtZero))
        s = QStringLiteral("0");
    else if (range.testFlag(rtPositive))
        s = QStringLiteral("1");
    else
        s = QStringLiteral("-1");
    // For example, a comma float control allowing only negatives gets "-1,0".
    if (numberType == ntFloat)
        s += separatorChar(separator) + QStringLiteral("0");
    return s;
}

bool isNumber(const QString &text, TNumberTypes numberType, TDecimalSeparator separator)
{
    bool ok = false;
    if (numberType == ntInteger) {
        numberLocale().toInt(text, &ok);
        return ok;
    }
    QString t = text;
    // The C locale reads only the point, so a comma is changed first; under dsDot a comma makes
    // the parse fail.
    if (separator == dsComma)
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = numberLocale().toDouble(t, &ok);
    // Infinity and NaN are rejected even when they parse.
    return ok && std::isfinite(v);
}

} // namespace NumberFilter
