/*
 * Drives a TNumberEdit widget through its setters, simulated key clicks and synthetic focus-out
 * events, and checks the text it keeps afterwards. Changing the number type or range resets the
 * text to a default for that range. Tests that type from scratch therefore clear the control
 * first. On leaving, the control either runs its own check, which replaces an empty or incomplete
 * entry with the default, or, when an exit handler is set, only calls that handler.
 */
#include <QtTest>

#include "device/ui/numberedit.h"

class tst_NumberEdit : public QObject
{
    Q_OBJECT

private slots:
    void newControl();
    void typingIsFiltered_data();
    void typingIsFiltered();
    void rangeResetsText();
    void leaving_data();
    void leaving();
    void ownExitHandlerReplacesCheck();
    void changedComesAfterFilter();

private:
    // Sends the focus-out event straight to the widget, so leaving can be tested without a shown
    // window or real keyboard focus.
    static void leave(TNumberEdit &edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
    }
    // Sets the type before the range. The range setter resets the text, so after this call the
    // text is the default for that range, such as 1.0 for positive only.
    static void makeFloat(TNumberEdit &edit, TNumberEdit::TRangeTypes range)
    {
        edit.setNumberType(TNumberEdit::ntFloat);
        edit.setRangeNumber(range);
    }
};

void tst_NumberEdit::newControl()
{
    TNumberEdit edit;
    QCOMPARE(edit.NumberType(), TNumberEdit::ntInteger);
    QCOMPARE(edit.DecimalSeparator(), TNumberEdit::dsDot);
    QCOMPARE(edit.RangeNumber(),
             TNumberEdit::TRangeTypes(TNumberEdit::rtZero | TNumberEdit::rtNegative | TNumberEdit::rtPositive));
    QCOMPARE(edit.text(), QStringLiteral("0"));
    // The properties are reachable by name, as the form file sets them.
    QVERIFY(edit.setProperty("NumberType", QVariant::fromValue(TNumberEdit::ntFloat)));
    QCOMPARE(edit.NumberType(), TNumberEdit::ntFloat);
}

void tst_NumberEdit::typingIsFiltered_data()
{
    QTest::addColumn<bool>("negatives");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");

    // The filter rules apply while typing. With negatives refused the minus is dropped, and the
    // comma becomes the dot of a dot control, giving 1.5.
    QTest::newRow("minus refused") << false << "-1,5"
                                   << "1.5";
    QTest::newRow("minus accepted") << true << "-1,5"
                                    << "-1.5";
    QTest::newRow("letters dropped") << true << "1x2.y5"
                                     << "12.5";
    QTest::newRow("second separator dropped") << true << "1.2.3"
                                              << "1.23";
}

void tst_NumberEdit::typingIsFiltered()
{
    QFETCH(bool, negatives);
    QFETCH(QString, keys);
    QFETCH(QString, expected);

    TNumberEdit edit;
    TNumberEdit::TRangeTypes range(TNumberEdit::rtZero | TNumberEdit::rtPositive);
    if (negatives)
        range |= TNumberEdit::rtNegative;
    makeFloat(edit, range);
    // Clears the default text left by makeFloat, so the keys are not appended to it.
    edit.clear();
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), expected);
    // The cursor must end after the last character, not where a dropped character was.
    QCOMPARE(edit.lastValue(), expected);
    QCOMPARE(edit.cursorPosition(), expected.size());
}

void tst_NumberEdit::rangeResetsText()
{
    TNumberEdit edit;
    edit.setNumberType(TNumberEdit::ntFloat);
    // An empty range is stored as rtZero alone and gives 0.0, while a range without zero gives
    // 1.0.
    edit.setRangeNumber({});
    QCOMPARE(edit.RangeNumber(), TNumberEdit::TRangeTypes(TNumberEdit::rtZero));
    QCOMPARE(edit.text(), QStringLiteral("0.0"));
    edit.setRangeNumber(TNumberEdit::rtPositive);
    QCOMPARE(edit.text(), QStringLiteral("1.0"));
}

void tst_NumberEdit::leaving_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "0.0";
    QTest::newRow("lone minus") << "-"
                                << "0.0";
    QTest::newRow("number kept") << "2.5"
                                 << "2.5";
    // Only incomplete entries are replaced on leaving: 2. already counts as a number and stays as
    // typed.
    QTest::newRow("trailing separator is a number") << "2."
                                                    << "2.";
}

void tst_NumberEdit::leaving()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    TNumberEdit edit;
    makeFloat(edit, TNumberEdit::TRangeTypes(TNumberEdit::rtZero | TNumberEdit::rtNegative | TNumberEdit::rtPositive));
    edit.setText(text);
    leave(edit);
    QCOMPARE(edit.text(), expected);
}

void tst_NumberEdit::ownExitHandlerReplacesCheck()
{
    TNumberEdit edit;
    makeFloat(edit, TNumberEdit::rtPositive);
    int calls = 0;
    edit.setExitHandler([&] { ++calls; });
    // With an empty text and a handler set, leaving calls the handler once and the text stays
    // empty, so the default check did not run.
    edit.setText(QString());
    leave(edit);
    QCOMPARE(calls, 1);
    QCOMPARE(edit.text(), QString());

    // An empty handler restores the default check, which turns the empty text into 1.0 for a
    // positive-only range.
    edit.setExitHandler({});
    leave(edit);
    QCOMPARE(edit.text(), QStringLiteral("1.0"));
}

void tst_NumberEdit::changedComesAfterFilter()
{
    TNumberEdit edit;
    makeFloat(edit, TNumberEdit::rtPositive);
    QSignalSpy spy(&edit, &TNumberEdit::changed);
    // A single setText emits changed once, carrying 7 after the minus (not allowed by this range)
    // and the letter are removed.
    edit.setText(QStringLiteral("-7a"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("7"));
}

// QTEST_MAIN builds the application object that the widget needs.
QTEST_MAIN(tst_NumberEdit)
#include "tst_numberedit.moc"
