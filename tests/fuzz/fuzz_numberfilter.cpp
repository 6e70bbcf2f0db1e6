// The numeric edit's filter fed any text and caret: what it leaves can only
// be part of a number of the allowed kind and sign, the caret stays inside
// the text, and filtering the result again changes nothing (the change the
// filter itself causes finds nothing left to remove).
//
// Input: the options, the caret, then the text (UTF-8).

#include "fuzzcheck.h"

#include "device/numberfilter.h"

using namespace NumberFilter;

QZM_FUZZ_TARGET(numberfilter)
{
    qzm::fuzz::Input in(data, size);
    const quint8 flags = in.byte();
    TFilterOptions options;
    options.numberType = flags & 1 ? ntFloat : ntInteger;
    options.separator = flags & 2 ? dsComma : dsDot;
    options.range = TRangeTypes(int(flags >> 2) & 7);
    const int caret = qint8(in.byte());
    const QString text = QString::fromUtf8(in.rest());

    const TFilteredText out = filterText(text, caret, options);
    FUZZ_CHECK(out.caret >= 0 && out.caret <= out.text.size());

    const QChar separator = separatorChar(options.separator);
    int separators = 0;
    for (qsizetype i = 0; i < out.text.size(); ++i) {
        const QChar c = out.text.at(i);
        if (c == u'-') {
            FUZZ_CHECK(i == 0 && options.range.testFlag(rtNegative));
        } else if (c == separator) {
            FUZZ_CHECK(options.numberType == ntFloat && i > 0 && out.text.at(i - 1).isDigit());
            ++separators;
        } else {
            FUZZ_CHECK(c >= u'0' && c <= u'9');
        }
    }
    FUZZ_CHECK(separators <= 1);
    // Without an exponent to write out, the filter only removes.
    if (!text.contains(u'e', Qt::CaseInsensitive))
        FUZZ_CHECK(out.text.size() <= text.size());

    FUZZ_CHECK(filterText(out.text, out.caret, options) == out);

    // A finished number the filter leaves reads as one (within the range of
    // the number types).
    const qsizetype longest = options.numberType == ntInteger ? 9 : 300;
    if (!out.text.isEmpty() && out.text != u"-" && !out.text.endsWith(separator) && out.text.size() <= longest)
        FUZZ_CHECK(isNumber(out.text, options.numberType, options.separator));
    return 0;
}
