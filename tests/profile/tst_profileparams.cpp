/*
 * Checks the dialog that picks how much of a profile to read: the whole profile, or a number of
 * cycles back. Each test builds its own form with no parent and reaches its widgets by object
 * name. `kind` clicks the radio buttons and checks the selected index, the profile kind and
 * whether the cycles field shows. `cyclesBack` checks the value the form offers and what it reads
 * back after typing. `buttons` checks that each button closes the dialog with its result.
 */
#include <QtTest>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "profile/ui/profileparamsform.h"

class tst_ProfileParams : public QObject
{
    Q_OBJECT

private slots:
    void opening();
    void kind_data();
    void kind();
    void cyclesBack_data();
    void cyclesBack();
    void buttons_data();
    void buttons();
};

namespace
{

// Returns the radio button at that position in the group's child list, so the index follows the
// order the children were created in. An index past the end gives a null pointer.
QRadioButton *item(const TProfileParamsForm &form, int index)
{
    const QList<QRadioButton *> items = form.findChild<QGroupBox *>("rgProfileKind")->findChildren<QRadioButton *>();
    return items.value(index);
}

} // namespace

void tst_ProfileParams::opening()
{
    TProfileParamsForm form(nullptr);
    QCOMPARE(form.windowTitle(), QStringLiteral("Zakres odczytu danych"));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    auto *group = form.findChild<QGroupBox *>("rgProfileKind");
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Rodzaj odczytu:"));
    QCOMPARE(item(form, 0)->text(), QStringLiteral("Pełny profil"));
    QCOMPARE(item(form, 1)->text(), QStringLiteral("Ilość cykli profilu wstecz"));
    QVERIFY(item(form, 0)->isChecked());
    QCOMPARE(form.ItemIndex(), 0);
    QCOMPARE(form.ProfileKind(), pkFull);

    auto *label = form.findChild<QLabel *>("lblCyclesBack");
    auto *spin = form.findChild<QSpinBox *>("speCyclesBack");
    QVERIFY(label && spin);
    QCOMPARE(label->text(), QStringLiteral("Cykli wstecz:"));
    QVERIFY(label->isHidden());
    QVERIFY(spin->isHidden());
    QCOMPARE(spin->minimum(), 1);
    // The spin box's upper bound is the same limit that `cyclesBack` expects a preset above it to
    // be clamped to.
    QCOMPARE(spin->maximum(), 38544);
    QCOMPARE(spin->value(), 1);
    // A five-character editor admits every value up to 38544, but no sixth digit.
    QCOMPARE(spin->findChild<QLineEdit *>()->maxLength(), 5);
}

void tst_ProfileParams::kind_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("spinShown");
    QTest::newRow("cycles back") << QList<int>{1} << 1 << int(pkCyclesBack) << true;
    // Clicking back to the first button must undo the second: the kind returns to full and the
    // field is hidden again.
    QTest::newRow("back to full") << QList<int>{1, 0} << 0 << int(pkFull) << false;
    QTest::newRow("full again") << QList<int>{0} << 0 << int(pkFull) << false;
}

void tst_ProfileParams::kind()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, index);
    QFETCH(int, kind);
    QFETCH(bool, spinShown);
    TProfileParamsForm form(nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int click : clicks)
        QTest::mouseClick(item(form, click), Qt::LeftButton, {}, QPoint(5, item(form, click)->height() / 2));
    QCOMPARE(form.ItemIndex(), index);
    QCOMPARE(int(form.ProfileKind()), kind);
    QCOMPARE(form.findChild<QSpinBox *>("speCyclesBack")->isVisible(), spinShown);
    QCOMPARE(form.findChild<QLabel *>("lblCyclesBack")->isVisible(), spinShown);
}

void tst_ProfileParams::cyclesBack_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("offered");
    QTest::newRow("none yet") << 0 << 1;
    QTest::newRow("last entered") << 250 << 250;
    QTest::newRow("largest") << 38544 << 38544;
    // A preset above the spin box maximum comes back as 38544.
    QTest::newRow("beyond the limit") << 40000 << 38544;
}

void tst_ProfileParams::cyclesBack()
{
    QFETCH(int, preset);
    QFETCH(int, offered);
    TProfileParamsForm form(nullptr);
    form.SetCyclesBack(preset);
    QCOMPARE(form.CyclesBack(), offered);
    // The operator's typing is read back.
    form.SetItemIndex(1);
    auto *spin = form.findChild<QSpinBox *>("speCyclesBack");
    spin->findChild<QLineEdit *>()->selectAll();
    // With the text selected, the six digits replace it. The editor keeps only five characters, so
    // the sixth is dropped and 12345 is read back.
    QTest::keyClicks(spin, QStringLiteral("123456"));
    QCOMPARE(form.CyclesBack(), 12345);
}

void tst_ProfileParams::buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "btnOK"
                        << "OK" << int(QDialog::Accepted);
    QTest::newRow("Anuluj") << "btnCancel"
                            << "Anuluj" << int(QDialog::Rejected);
}

void tst_ProfileParams::buttons()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(int, result);
    TProfileParamsForm form(nullptr);
    form.open();
    auto *b = form.findChild<QPushButton *>(button);
    QCOMPARE(b->text(), caption);
    // Only the OK button is the dialog's default button, so Enter accepts the dialog.
    QCOMPARE(b->isDefault(), button == QLatin1String("btnOK"));
    b->click();
    QCOMPARE(form.result(), result);
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(tst_ProfileParams)
#include "tst_profileparams.moc"
