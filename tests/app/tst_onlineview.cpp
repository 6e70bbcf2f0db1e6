// The online page of the real window, offscreen: the nine tables over the
// sequencer's record and the power guard page.

#include <QtTest>

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include "app/sequencer.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/onlineview.h"
#include "device/ui/numberedit.h"
#include "device/ui/onlinemodel.h"
#include "modbus/modbusdevice.h"
#include "support/testhost.h"
#include "ui_mainform.h"

// Each test function gets a fresh window, device, sequencer and view, built in init and torn down
// in cleanup.
class tst_OnlineView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tablesEmptyUntilFirstCycle();
    void headersWidthsAndHints_data();
    void headersWidthsAndHints();
    void cellsFollowTheRecord_data();
    void cellsFollowTheRecord();
    void sameRowCountKeepsRows();
    void p15AgainstThreshold_data();
    void p15AgainstThreshold();
    void guardTextsThatAreNoNumbers();

private:
    Ui::TMainForm *ui() const { return form->widgets(); }
    QString cell(TOnlineTable table, int row, int column) const
    {
        // A row past the end gives an invalid index whose data converts to an empty string, which
        // cellsFollowTheRecord relies on for row 99.
        return view->model(table)->index(row, column).data().toString();
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<TModbusDevice> device;
    std::unique_ptr<TSequencer> seq;
    std::unique_ptr<TMainForm> form;
    TOnlineView *view = nullptr;
};

void tst_OnlineView::init()
{
    // Any message box raised during a test goes to this handler, which logs it as unexpected and
    // answers NoButton instead of waiting for a click.
    MessageBox::setHandler([](const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        qWarning("unexpected message box: %s", qPrintable(text));
        return QMessageBox::NoButton;
    });
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    TMainForm::TEnvironment env;
    // The form takes its executable path inside a fresh temporary directory, and every directory
    // is reported as writable.
    env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
    env.isWritableDir = [](const QString &) { return true; };
    form = std::make_unique<TMainForm>(env);
    host = std::make_unique<TestHost>();
    device = std::make_unique<TModbusDevice>();
    seq = std::make_unique<TSequencer>(device.get(), host.get());
    // The view is built over the form's widgets and reads its values from the sequencer's Online
    // record.
    view = new TOnlineView(form.get(), seq.get());
}

void tst_OnlineView::cleanup()
{
    // Closed first, as the program closes it: the edit that has the focus
    // reacts to losing it while the window is still whole.
    form->hide();
    // The form goes first, then the sequencer, which holds raw pointers to the device and host,
    // and only then those two.
    form.reset();
    seq.reset();
    device.reset();
    host.reset();
    // The handler is cleared so it does not outlive this test class.
    MessageBox::setHandler({});
}

void tst_OnlineView::tablesEmptyUntilFirstCycle()
{
    // These are the row counts of the nine tables after a cycle, in TOnlineTable order; before the
    // first cycle every table has no rows.
    const int rows[OnlineTableCount] = {4, 4, 7, 4, 3, 15, 1, 12, 1};
    for (int t = 0; t < OnlineTableCount; ++t) {
        auto *table = form->findChild<QTableView *>(OnlineTableDef(TOnlineTable(t)).objectName);
        QVERIFY(table);
        QCOMPARE(table->model(), view->model(TOnlineTable(t)));
        QCOMPARE(table->model()->rowCount(), 0);
    }
    // Before any cycle the label reads "0.000" with no padding; after a stop it reads " 0.000"
    // with a leading space, which is why the comparison after the cycle trims the text.
    QCOMPARE(ui()->lblP15Value->text(), QStringLiteral("0.000"));

    // P15 is held in thousandths: 1500 is shown as 1.500.
    seq->Online.P15 = 1500;
    view->RefreshTree();
    for (int t = 0; t < OnlineTableCount; ++t)
        QCOMPARE(view->model(TOnlineTable(t))->rowCount(), rows[t]);
    QCOMPARE(ui()->lblP15Value->text().trimmed(), QStringLiteral("1.500"));

    view->OnlineStopped();
    QCOMPARE(ui()->lblP15Value->text(), QStringLiteral(" 0.000"));
    // Stopping resets the label but keeps the rows; the harmonic table still has 15.
    QCOMPARE(view->model(otHarmonic)->rowCount(), 15);
}

void tst_OnlineView::headersWidthsAndHints_data()
{
    QTest::addColumn<int>("cycles");
    QTest::newRow("no cycle") << 0;
    QTest::newRow("two cycles") << 2;
}

void tst_OnlineView::headersWidthsAndHints()
{
    // The written widths are the least a column gets, before the first cycle
    // and after any number of them; a title wider in the font in use widens it.
    QFETCH(int, cycles);
    for (int i = 0; i < cycles; ++i)
        view->RefreshTree();
    // This overload sets the row count of one table, here 3 rows in the operation table.
    view->RefreshTree(otOperation, 3);
    QTableView *table = ui()->vstOperation;
    const QAbstractItemModel *model = table->model();
    const QStringList headers = {
        "Wyjście",           "Licznik zał.", "L. czasu pracy [h]", "Wsk. degradacji [%]", "L. czasu zał./wył. [s]",
        "L. czasu rozł. [s]"};
    // These are minimum widths: each column ends at max(width, header size hint), whether or not
    // cycles have run.
    const QList<int> widths = {80, 80, 104, 112, 120, 96};
    QCOMPARE(model->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
        const int size = table->horizontalHeader()->sectionSize(c);
        QVERIFY(size >= widths[c]);
        QVERIFY(size >= table->horizontalHeader()->sectionSizeHint(c));
        QCOMPARE(size, std::max(widths[c], table->horizontalHeader()->sectionSizeHint(c)));
    }
    // Only abbreviated titles carry a tooltip: column 0 has none, and column 2 spells out its
    // title.
    QVERIFY(model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isNull());
    QCOMPARE(model->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Licznik czasu pracy"));

    QTableView *power = ui()->vstPower;
    // The power table's columns 0 and 6 keep minimums of 40 and 80.
    QCOMPARE(power->horizontalHeader()->sectionSize(0), std::max(40, power->horizontalHeader()->sectionSizeHint(0)));
    QCOMPARE(power->horizontalHeader()->sectionSize(6), std::max(80, power->horizontalHeader()->sectionSizeHint(6)));
    QCOMPARE(power->model()->headerData(6, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("Załączona moc stopni"));
}

void tst_OnlineView::cellsFollowTheRecord_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    // The three temperature rows check the same cell; the test body picks the temperature value
    // from the row's tag.
    QTest::newRow("no sensor") << int(otOther) << 0 << 1 << "Brak czujnika!";
    QTest::newRow("sensor CRC") << int(otOther) << 0 << 1 << "Błąd CRC czujnika!";
    // The temperature is in tenths: -2729 is shown as -272.9.
    QTest::newRow("coldest reading") << int(otOther) << 0 << 1 << "-272.9";
    // The current is in hundredths: IL1 of -5 is shown as -0.05.
    QTest::newRow("negative current") << int(otCurrent) << 0 << 1 << "-0.05";
    QTest::newRow("asymmetry row, voltage") << int(otVoltage) << 6 << 1 << "-";
    QTest::newRow("asymmetry row, name") << int(otVoltage) << 6 << 0 << "-";
    // The asymmetry row shows "-" in its name and voltage columns, and 125 as 1.25 in column 2.
    QTest::newRow("asymmetry row, value") << int(otVoltage) << 6 << 2 << "1.25";
    // P15 of 12345 is shown as 12.345 only in row 3, the 3F row; the phase rows show "-".
    QTest::newRow("P15 in the 3F row") << int(otPower) << 3 << 4 << "12.345";
    QTest::newRow("P15 in a phase row") << int(otPower) << 0 << 4 << "-";
    // Row 11 shows output number 12, one more than the row.
    QTest::newRow("output number") << int(otOperation) << 11 << 0 << "12";
}

void tst_OnlineView::cellsFollowTheRecord()
{
    QFETCH(int, table);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);

    view->RefreshTree();
    // The view keeps no copy: a value changed after the refresh shows.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The values are written after the refresh, so each cell reads the record when it is asked for
    // its data.
    seq->Online.Temperature = tag == QLatin1String("no sensor")    ? TemperatureNoSensor
                              : tag == QLatin1String("sensor CRC") ? TemperatureBadCrc
                                                                   : qint16(-2729);
    seq->Online.Current.IL1 = -5;
    seq->Online.Asymmetry = 125;
    seq->Online.P15 = 12345;
    QCOMPARE(cell(TOnlineTable(table), row, column), text);
    // Row 99 is past the end of every table.
    QVERIFY(cell(TOnlineTable(table), 99, column).isEmpty());
}

void tst_OnlineView::sameRowCountKeepsRows()
{
    // Every cycle repaints; the operator's place in a long table stays.
    view->RefreshTree();
    TOnlineTableModel *model = view->model(otHarmonic);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    // Row 9 is selected before the second cycle so the test can check that the selection survives
    // it.
    ui()->vstHarmonic->selectRow(9);
    view->RefreshTree();
    QCOMPARE(resets.count(), 0);
    // With the row count unchanged, a cycle emits one dataChanged and no reset, so the current row
    // stays at 9.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(ui()->vstHarmonic->currentIndex().row(), 9);

    // A different row count resets the model.
    view->RefreshTree(otHarmonic, 0);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model->rowCount(), 0);
}

void tst_OnlineView::p15AgainstThreshold_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<bool>("red");

    // With multiplier 2 the label reads 24.690, yet the colour turns on 12.345 against the
    // threshold: equal gives red, while 12.346 does not.
    QTest::newRow("at the threshold") << "12.345" << true;
    QTest::newRow("below the threshold") << "12.346" << false;
}

void tst_OnlineView::p15AgainstThreshold()
{
    QFETCH(QString, threshold);
    QFETCH(bool, red);

    ui()->nedThresholdPower->setText(threshold);
    ui()->nedMultiplier->setText(QStringLiteral("2"));
    // Editing the multiplier updates FMultiplier at once, but the label keeps its text until the
    // next cycle.
    QCOMPARE(form->FMultiplier, 2.0);
    // The label waits for the next cycle.
    QCOMPARE(ui()->lblP15Value->text(), QStringLiteral("0.000"));

    seq->Online.P15 = 12345;
    view->RefreshTree();
    QCOMPARE(ui()->lblP15Value->text(), QStringLiteral("24.690"));
    const QColor shown = ui()->lblP15Value->palette().color(QPalette::WindowText);
    QCOMPARE(shown == QColor(Qt::red), red);
    if (!red)
        QCOMPARE(shown, form->palette().color(QPalette::WindowText));
}

void tst_OnlineView::guardTextsThatAreNoNumbers()
{
    ui()->nedThresholdPower->setText(QStringLiteral("3"));
    // The threshold text is multiplied by 1000 when stored: "3" gives 3000, a text that is no
    // number falls back to 10000, and an empty multiplier falls back to 1.0.
    QCOMPARE(form->FThresholdPower, 3000);
    ui()->nedThresholdPower->setText(QStringLiteral("-"));
    QCOMPARE(form->FThresholdPower, 10000);
    ui()->nedMultiplier->setText(QString());
    QCOMPARE(form->FMultiplier, 1.0);

    // Leaving an edit whose text is no number shows the value in use: 10 kW
    // and 1, never a 0 that is not used.
    form->show();
    // Focus changes need an active window, so the form is shown and the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    ui()->pcMain->setCurrentWidget(ui()->tshOnline);
    // The online page and its power guard tab are made current so the two edits are visible and
    // can take focus.
    ui()->pcOnline->setCurrentWidget(ui()->tshPowerGuard);
    ui()->nedThresholdPower->setFocus();
    ui()->nedThresholdPower->setText(QStringLiteral("-"));
    ui()->nedMultiplier->setFocus();
    // The rewrite happens when focus leaves the edit through the event loop, so QTRY polls until
    // the text changes.
    QTRY_COMPARE(ui()->nedThresholdPower->text(), QStringLiteral("10"));
    QCOMPARE(form->FThresholdPower, 10000);
    ui()->nedMultiplier->setText(QString());
    ui()->nedThresholdPower->setFocus();
    QTRY_COMPARE(ui()->nedMultiplier->text(), QStringLiteral("1"));
    QCOMPARE(form->FMultiplier, 1.0);

    // A number typed with more decimals than are used shows what is used.
    ui()->nedThresholdPower->setText(QStringLiteral("12.3456"));
    ui()->nedMultiplier->setFocus();
    // 12.3456 is rounded to three decimals: the edit shows 12.346 and 12346 is stored.
    QTRY_COMPARE(ui()->nedThresholdPower->text(), QStringLiteral("12.346"));
    QCOMPARE(form->FThresholdPower, 12346);
}

// QTEST_MAIN builds a widget application, which the window and its edits need, unlike the GUI-less
// notification test.
QTEST_MAIN(tst_OnlineView)
#include "tst_onlineview.moc"
