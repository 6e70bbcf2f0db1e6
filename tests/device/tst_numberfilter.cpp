/*
 * Checks the NumberFilter free functions directly, without widgets. filterText cleans a typed text
 * and moves the caret, defaultText picks the text a control falls back to, and isNumber tells
 * whether a text is a complete number. Filter rows use fixed option sets that differ only in
 * number type, separator and allowed signs. Each filter result is filtered again and must come
 * back unchanged, so the filter is idempotent on its own output.
 */
#include <QtTest>

#include "device/numberfilter.h"

using namespace NumberFilter;

// Registers TFilterOptions with the meta-type system so it can be used as a QTest data column.
Q_DECLARE_METATYPE(NumberFilter::TFilterOptions)

class tst_NumberFilter : public QObject
{
    Q_OBJECT

private slots:
    void filter_data();
    void filter();
    void defaults_data();
    void defaults();
    void numberCheck_data();
    void numberCheck();
};

namespace
{

// Options shared by the filter rows: kNoNegative and kIntegerNoNegative leave out rtNegative, and
// kComma uses the comma as separator.
const TFilterOptions kAllSigns{ntFloat, dsDot, TRangeTypes(rtZero | rtNegative | rtPositive)};
const TFilterOptions kNoNegative{ntFloat, dsDot, TRangeTypes(rtZero | rtPositive)};
const TFilterOptions kComma{ntFloat, dsComma, TRangeTypes(rtZero | rtNegative | rtPositive)};
const TFilterOptions kInteger{ntInteger, dsDot, TRangeTypes(rtZero | rtNegative | rtPositive)};
const TFilterOptions kIntegerNoNegative{ntInteger, dsDot, TRangeTypes(rtZero | rtPositive)};

} // namespace

void tst_NumberFilter::filter_data()
{
    QTest::addColumn<TFilterOptions>("options");
    QTest::addColumn<QString>("text");
    // caret is the cursor position in the input text; expectedCaret is where it must end after
    // characters are removed or rewritten.
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");

    QTest::newRow("no negatives drops the minus, caret one left") << kNoNegative << "-1.5" << 4 << "1.5" << 3;
    // A removed character before the caret shifts it left. The minus at index 1 goes, so caret 2
    // becomes 1 in 12.
    QTest::newRow("minus typed in the middle without negatives") << kNoNegative << "1-2" << 2 << "12" << 1;
    QTest::newRow("second minus without negatives") << kNoNegative << "--5" << 3 << "5" << 1;
    QTest::newRow("comma becomes the dot") << kAllSigns << "1,5" << 3 << "1.5" << 3;
    QTest::newRow("leading separator dropped") << kAllSigns << ".5" << 2 << "5" << 1;
    QTest::newRow("later separators dropped") << kAllSigns << "1.2.3" << 5 << "1.23" << 4;
    QTest::newRow("minus after separator dropped") << kAllSigns << "1.-5" << 4 << "1.5" << 3;
    QTest::newRow("separator after minus dropped") << kAllSigns << "-.5" << 3 << "-5" << 2;
    QTest::newRow("negative number stays") << kAllSigns << "-1.5" << 4 << "-1.5" << 4;
    // With negatives allowed, 5- loses both characters and leaves an empty text, while without
    // negatives only the minus goes.
    QTest::newRow("digit then minus: both dropped") << kAllSigns << "5-" << 2 << "" << 0;
    QTest::newRow("digit then minus without negatives") << kNoNegative << "5-" << 2 << "5" << 1;
    // Exponent forms are rewritten as plain decimals, 1E3 as 1000 and 1.5e-3 as 0.0015. In these
    // rows the caret ends after the last character.
    QTest::newRow("exponent written out") << kAllSigns << "1E3" << 3 << "1000" << 4;
    QTest::newRow("small exponent, lower case") << kAllSigns << "1.5e-3" << 6 << "0.0015" << 6;
    QTest::newRow("negative exponent form without negatives") << kNoNegative << "-2E2" << 4 << "200" << 3;
    QTest::newRow("E that is not a number is dropped") << kAllSigns << "1E" << 2 << "1" << 1;
    // Caret 2 lies between the letter and the 2. Dropping the letter makes it 1, still just before
    // the 2.
    QTest::newRow("other letter dropped, caret kept by its digit") << kAllSigns << "1a2" << 2 << "12" << 1;
    QTest::newRow("blank dropped") << kAllSigns << "1 2" << 3 << "12" << 2;
    QTest::newRow("separator of a comma control") << kComma << "1.5" << 3 << "1,5" << 3;
    QTest::newRow("whole numbers keep no separator") << kInteger << "12.5" << 4 << "125" << 3;
    QTest::newRow("whole numbers with sign") << kInteger << "-7" << 2 << "-7" << 2;
    QTest::newRow("whole numbers without negatives") << kIntegerNoNegative << "-7" << 2 << "7" << 1;
    QTest::newRow("empty stays empty") << kAllSigns << "" << 0 << "" << 0;
    // A lone minus is kept while typing, though isNumber rejects it and the edit control replaces
    // it on leaving.
    QTest::newRow("lone minus stays while typing") << kAllSigns << "-" << 1 << "-" << 1;
    // Only ASCII digits count; a digit from another script is dropped.
    QTest::newRow("non-ASCII digit dropped") << kAllSigns << QString::fromUtf8("1\u0663") << 2 << "1" << 1;
}

void tst_NumberFilter::filter()
{
    QFETCH(TFilterOptions, options);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);

    const TFilteredText out = filterText(text, caret, options);
    QCOMPARE(out.text, expected);
    QCOMPARE(out.caret, expectedCaret);
    // A second pass over its own result finds nothing left to remove.
    QCOMPARE(filterText(out.text, out.caret, options), out);
}

void tst_NumberFilter::defaults_data()
{
    QTest::addColumn<int>("numberType");
    // Enums travel as ints in these columns and are cast back in defaults().
    QTest::addColumn<int>("separator");
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("expected");

    QTest::newRow("integer, all") << int(ntInteger) << int(dsDot) << int(rtZero | rtNegative | rtPositive) << "0";
    QTest::newRow("float with zero") << int(ntFloat) << int(dsDot) << int(rtZero) << "0.0";
    QTest::newRow("float positive") << int(ntFloat) << int(dsDot) << int(rtPositive) << "1.0";
    QTest::newRow("float negative only") << int(ntFloat) << int(dsDot) << int(rtNegative) << "-1.0";
    QTest::newRow("integer negative only") << int(ntInteger) << int(dsDot) << int(rtNegative) << "-1";
    // With both signs but no zero the positive form is chosen, written with the control's comma.
    QTest::newRow("comma float") << int(ntFloat) << int(dsComma) << int(rtPositive | rtNegative) << "1,0";
    // An empty range gives the same text as a range holding only zero.
    QTest::newRow("empty range means zero") << int(ntInteger) << int(dsDot) << 0 << "0";
    QTest::newRow("empty range, float") << int(ntFloat) << int(dsDot) << 0 << "0.0";
}

void tst_NumberFilter::defaults()
{
    QFETCH(int, numberType);
    QFETCH(int, separator);
    QFETCH(int, range);
    QFETCH(QString, expected);
    // fromInt turns the raw bitmask, including 0, into a TRangeTypes.
    QCOMPARE(defaultText(TNumberTypes(numberType), TDecimalSeparator(separator), TRangeTypes::fromInt(range)),
             expected);
}

void tst_NumberFilter::numberCheck_data()
{
    QTest::addColumn<int>("numberType");
    QTest::addColumn<int>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");

    QTest::newRow("float") << int(ntFloat) << int(dsDot) << "12.5" << true;
    QTest::newRow("float without decimals") << int(ntFloat) << int(dsDot) << "12" << true;
    QTest::newRow("empty") << int(ntFloat) << int(dsDot) << "" << false;
    // A complete number needs a digit, so empty text and a lone minus fail. A separator other than
    // the control's own also fails, as does any separator in an integer control.
    QTest::newRow("lone minus") << int(ntFloat) << int(dsDot) << "-" << false;
    QTest::newRow("comma in a dot control") << int(ntFloat) << int(dsDot) << "1,5" << false;
    QTest::newRow("comma control") << int(ntFloat) << int(dsComma) << "1,5" << true;
    QTest::newRow("integer") << int(ntInteger) << int(dsDot) << "-12" << true;
    QTest::newRow("integer with decimals") << int(ntInteger) << int(dsDot) << "1.5" << false;
}

void tst_NumberFilter::numberCheck()
{
    QFETCH(int, numberType);
    QFETCH(int, separator);
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(isNumber(text, TNumberTypes(numberType), TDecimalSeparator(separator)), number);
}

// No application object is created, since these functions need none.
QTEST_APPLESS_MAIN(tst_NumberFilter)
#include "tst_numberfilter.moc"
