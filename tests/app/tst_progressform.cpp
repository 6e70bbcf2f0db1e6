/*
 * Tests the progress dialog and the window's message boxes offscreen. Each test builds its own
 * window or dialog. init gives each test a fresh temporary directory and routes MessageBox through
 * a handler that records each box's text, icon and buttons in boxes and answers with answer, so
 * most tests never show a real box. cleanup removes the handler. realBoxesNameTheirButtons also
 * removes it and answers real QMessageBox instances from a timer. The window tests open the dialog
 * through ShowProgress and reach it through FProgressForm.
 */
#include <QtTest>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/progressform.h"

// The progress dialog, its cancel notification to the window, the status
// bar and the message box, offscreen.
class tst_ProgressForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void positionStopsAtHundred_data();
    void positionStopsAtHundred();
    void diagnosticModeGrowsWithViews();
    void cancelSetsBreakReadingOnce();
    void dialogRefusesToClose();
    void statusIndexOutsideBarIgnored();
    void messageBoxKinds();
    void realBoxesNameTheirButtons();

private:
    // Builds a main window whose executable path lies inside the per-test temporary directory and
    // whose writability check accepts every directory, so construction never touches the real
    // install location.
    std::unique_ptr<TMainForm> makeForm()
    {
        TMainForm::TEnvironment env;
        env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        return std::make_unique<TMainForm>(env);
    }

    std::unique_ptr<QTemporaryDir> dir;
    struct Box {
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    // Every box shown through the handler, in call order; messageBoxKinds indexes it by that
    // position.
    QList<Box> boxes;
    // What the recording handler returns for the next box; tests set it before each call that
    // shows one.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

void tst_ProgressForm::init()
{
    dir = std::make_unique<QTemporaryDir>();
    boxes.clear();
    // The handler stands in for every MessageBox call until cleanup clears it; it captures this,
    // so it must not outlive the test object.
    MessageBox::setHandler([this](const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
        boxes.append({text, icon, buttons});
        return answer;
    });
}

void tst_ProgressForm::cleanup()
{
    MessageBox::setHandler({});
}

void tst_ProgressForm::positionStopsAtHundred_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");

    // The rows trace the clamp. 97 + 7 = 104 is held at 100, a zero step leaves 40, and 100 + 255
    // stays 100. 24 + 63 = 87 is below the limit, so it passes unchanged.
    QTest::newRow("7 at 97") << 97 << 7 << 100;
    QTest::newRow("0 changes nothing") << 40 << 0 << 40;
    QTest::newRow("at 100 stays") << 100 << 255 << 100;
    QTest::newRow("ordinary step") << 24 << 63 << 87;
}

void tst_ProgressForm::positionStopsAtHundred()
{
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, expected);

    TProgressForm form(nullptr, false, nullptr);
    form.setPosition(start);
    form.IncPosition(step);
    QCOMPARE(form.Position(), expected);
    // setPosition clamps as well as IncPosition does: 255 reads back as 100.
    form.setPosition(255);
    QCOMPARE(form.Position(), 100);
}

void tst_ProgressForm::diagnosticModeGrowsWithViews()
{
    TProgressForm plain(nullptr, false, nullptr);
    TProgressForm debug(nullptr, true, nullptr);
    QCOMPARE(plain.size(), QSize(369, 129));
    // Only the height differs between modes, by exactly kDiagnosticGrowth; both views exist only
    // in diagnostic mode, and the memory view is read-only.
    QCOMPARE(debug.height() - plain.height(), TProgressForm::kDiagnosticGrowth);
    QVERIFY(!plain.adtMonitor && !plain.memMonitor);
    QVERIFY(debug.adtMonitor && debug.memMonitor);
    QVERIFY(debug.memMonitor->isReadOnly());

    // Sent traffic is shown as space-separated hex bytes after a "> " prefix.
    debug.appendTraffic(QByteArray::fromHex("0103000000"), true);
    debug.log(QStringLiteral("LastProfileAddress: 5"));
    QCOMPARE(debug.adtMonitor->toPlainText(), QStringLiteral("> 01 03 00 00 00"));
    QCOMPARE(debug.memMonitor->toPlainText(), QStringLiteral("LastProfileAddress: 5"));
    plain.log(QStringLiteral("ignored")); // no view, no harm

    // The views' geometry is checked only after show, once the layout has run: the traffic view
    // takes the progress group's width and a height of 200.
    debug.show();
    QCOMPARE(debug.adtMonitor->width(), debug.findChild<QWidget *>("gbProgress")->width());
    QCOMPARE(debug.adtMonitor->height(), 200);
}

void tst_ProgressForm::cancelSetsBreakReadingOnce()
{
    auto form = makeForm();
    // The third argument shows the cancel button; a later ShowProgress with false hides it again
    // on the same dialog.
    form->ShowProgress(QStringLiteral("Autokonfiguracja"), QStringLiteral("Postęp autokonfiguracji:"), true);
    TProgressForm *dialog = form->FProgressForm;
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Autokonfiguracja"));
    QCOMPARE(dialog->Description(), QStringLiteral("Postęp autokonfiguracji:"));
    QVERIFY(dialog->VisibleCancelButton());

    // The window's subscriber passes the cancel on once per click.
    QSignalSpy breaks(form.get(), &TMainForm::readingBreakRequested);
    auto *cancel = dialog->findChild<QPushButton *>("btnCancel");
    QCOMPARE(breaks.count(), 0);
    cancel->click();
    // One click gives exactly one readingBreakRequested, and cancelling leaves the dialog open;
    // only CloseProgress closes it.
    QCOMPARE(breaks.count(), 1);
    QVERIFY(dialog->isVisible()); // the dialog stays

    // The same dialog for the next step of the operation.
    form->ShowProgress(QStringLiteral("Odczyt"), QStringLiteral("Postęp odczytu profilu:"), false);
    // ShowProgress reuses an open dialog instead of creating another, so the pointer is unchanged.
    QCOMPARE(form->FProgressForm.data(), dialog);
    QVERIFY(!dialog->VisibleCancelButton());

    form->CloseProgress();
    // CloseProgress leaves FProgressForm null, which is how the window tells that no dialog is
    // open.
    QVERIFY(!form->FProgressForm);
}

void tst_ProgressForm::dialogRefusesToClose()
{
    auto form = makeForm();
    form->ShowProgress(QStringLiteral("Odczyt"), QStringLiteral("Postęp odczytu konfiguracji:"), false);
    // A QPointer turns null if the dialog is deleted, so the check after the Escape key also
    // catches a deletion, not only a hide.
    QPointer<TProgressForm> dialog = form->FProgressForm.data();
    QVERIFY(!dialog->close());
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Lets any deferred close or deletion triggered by the key press run before the checks.
    QCoreApplication::processEvents();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(form->FProgressForm.data(), dialog.data());
    // No close button on the title bar.
    QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
}

void tst_ProgressForm::statusIndexOutsideBarIgnored()
{
    auto form = makeForm();
    QStringList before;
    for (int i = 0; i < TMainForm::kStatusPanels; ++i)
        before << form->statusText(i);
    // Index 5 and index -1 both fall outside the panels and must change none of them; the valid
    // index afterwards shows the call is not simply a no-op.
    form->SetStatus(QStringLiteral("x"), 5);
    form->SetStatus(QStringLiteral("x"), -1);
    for (int i = 0; i < TMainForm::kStatusPanels; ++i)
        QCOMPARE(form->statusText(i), before.at(i));
    form->SetStatus(QStringLiteral("Fw.: 1.3.0"), 1);
    QCOMPARE(form->statusText(1), QStringLiteral("Fw.: 1.3.0"));
}

void tst_ProgressForm::messageBoxKinds()
{
    auto form = makeForm();
    // Each call below adds one entry to boxes, seven in all: two questions, the error, the
    // information box, two errors with an action and the save question.
    answer = QMessageBox::Yes;
    QVERIFY(AskQuestion(QStringLiteral("Czy na pewno wykonać reset urządzenia?")));
    answer = QMessageBox::No;
    QVERIFY(!AskQuestion(QStringLiteral("Czy na pewno wykonać reset urządzenia?")));
    answer = QMessageBox::Ok;
    ShowErrorBox(QStringLiteral("Brak odpowiedzi (kod: 5)!"));
    QVERIFY(ShowInformationBox(QStringLiteral("Odczytano 3 wpisów profilowych.")));

    // An error with a way out, and the question before closing.
    answer = QMessageBox::Retry;
    // An error with an action offers Ok and Retry; the call is true only when the answer is Retry,
    // as the following Ok call returns false.
    QVERIFY(ShowErrorWithAction(QStringLiteral("Błąd zapisu (kod: 30)!"), QStringLiteral("Przywróć z kopii")));
    answer = QMessageBox::Ok;
    QVERIFY(!ShowErrorWithAction(QStringLiteral("Błąd zapisu (kod: 30)!"), QStringLiteral("Przywróć z kopii")));
    answer = QMessageBox::Discard;
    // AskSaveBeforeClose returns the chosen button itself rather than a boolean.
    QCOMPARE(AskSaveBeforeClose(QStringLiteral("Zapisać zmiany w konfiguracji przed zamknięciem?")),
             QMessageBox::Discard);

    QCOMPARE(boxes.size(), 7);
    QCOMPARE(boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(boxes[2].icon, QMessageBox::Critical);
    QCOMPARE(boxes[2].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(boxes[3].icon, QMessageBox::Information);
    QCOMPARE(boxes[4].icon, QMessageBox::Critical);
    QCOMPARE(boxes[4].buttons, QMessageBox::Ok | QMessageBox::Retry);
    QCOMPARE(boxes[6].icon, QMessageBox::Warning);
    QCOMPARE(boxes[6].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    QCOMPARE(MessageBox::applicationTitle(), QStringLiteral("QZM konfigurator v. 1.03"));
}

// The real boxes, offscreen: the buttons say what they do, and pressing one
// answers with the button it stands on.
void tst_ProgressForm::realBoxesNameTheirButtons()
{
    // With no handler, the calls below show real modal QMessageBox instances, which block until
    // one of their buttons is clicked.
    MessageBox::setHandler({});
    QStringList captions;
    QString press;
    const auto answerBox = [&] {
        // Fires 50 ms later from inside the modal box's own event loop. It takes the active modal
        // widget, records every caption and clicks the button whose text equals press; if no box
        // is up yet, it does nothing.
        QTimer::singleShot(50, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            captions.clear();
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == press)
                    b->click();
        });
    };
    press = QStringLiteral("Zamknij bez zapisu");
    answerBox();
    QCOMPARE(AskSaveBeforeClose(QStringLiteral("Zapisać zmiany w konfiguracji przed zamknięciem?")),
             QMessageBox::Discard);
    // Sorted so the comparison does not depend on the order in which the box lays out its buttons.
    captions.sort();
    QCOMPARE(captions, (QStringList{QStringLiteral("Anuluj"), QStringLiteral("Zamknij bez zapisu"),
                                    QStringLiteral("Zapisz do pliku")}));
    press = QStringLiteral("Przywróć z kopii");
    answerBox();
    QVERIFY(ShowErrorWithAction(QStringLiteral("Błąd zapisu (kod: 30)!"), QStringLiteral("Przywróć z kopii")));
    captions.sort();
    // The action's caption replaces Retry's own text; pressing it returns true, the same result
    // Retry gives through the handler.
    QCOMPARE(captions, (QStringList{QStringLiteral("OK"), QStringLiteral("Przywróć z kopii")}));
}

QTEST_MAIN(tst_ProgressForm)
#include "tst_progressform.moc"
