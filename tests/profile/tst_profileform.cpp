/*
 * Tests the profile window: its table model over a list of profile entries, each column's text,
 * header, width and tooltip, the error and status legends, and the toolbar buttons. Every test
 * builds a TProfileForm from a list, an end time and an optional save routine, then inspects the
 * model or the child widgets it finds by object name. The model reads the list it was given rather
 * than a copy, so the list must outlive the form. Views and dialogs are driven with QTest mouse
 * clicks after the window is exposed, and a timer-based closer dismisses the chart dialog.
 */
#include <QtTest>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include "device/ui/columnfit.h"
#include "profile/profiletable.h"
#include "profile/profiletexts.h"
#include "profile/ui/chartform.h"
#include "profile/ui/profileform.h"
#include "profile/ui/profilemodel.h"

namespace
{

// Builds an otherwise zeroed entry stamped at the given time; a multiplier of 10 shows as 1.0,
// since 25 shows as 2.5 in the cells test.
TProfile entryAt(const QDateTime &time)
{
    TProfile e{};
    e.DateTime = DateTimeToProfileDT(time);
    e.Multiplier = 10;
    return e;
}

// Pins times to UTC so the expected texts do not depend on the machine's time zone setting.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Closes the next modal window as soon as it runs and tells what it was.
class TModalCloser : public QObject
{
public:
    QString seen;
    // Polls every 10 ms rather than waiting once, because the modal window only appears after the
    // click that opens it; the check in the toolbar test runs straight after that click returns,
    // so the timer must fire while the dialog runs its own event loop.
    explicit TModalCloser(QObject *parent = nullptr) : QObject(parent)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                seen = QString::fromLatin1(modal->metaObject()->className()) + ':' + modal->windowTitle();
                modal->close();
                // Stopping here makes sure only the first modal window is closed and recorded.
                timer->stop();
            }
        });
        timer->start(10);
    }
};

} // namespace

class tst_ProfileForm : public QObject
{
    Q_OBJECT

private slots:
    void rowsFromTheBorrowedList();
    void cells_data();
    void cells();
    void columns_data();
    void columns();
    void legend();
    void headerClickDoesNotSort();
    void severalRowsSelectable();
    void toolbar();
};

void tst_ProfileForm::rowsFromTheBorrowedList()
{
    QList<TProfile> profile;
    // Entries are one minute apart from midnight on 1 January, so the last, index 38543, falls
    // 38543 minutes later: 26 days, 18 hours and 23 minutes, which is 2021-01-27 18:23.
    profile.resize(38544);
    for (int i = 0; i < profile.size(); ++i)
        profile[i] = entryAt(utc(2021, 1, 1, 0, 0).addSecs(60 * qint64(i)));
    TProfileForm form(nullptr, profile, utc(2021, 1, 27, 18, 23), {});
    TProfileModel *model = form.Model();
    QCOMPARE(model->rowCount(), 38544);
    // Thirty-nine columns: the date, the power and harmonic values, outputs, temperature, errors,
    // status and multiplier, up to index 38.
    QCOMPARE(model->columnCount(), 39);
    // The last row is formatted from the list when asked for, not from a copy.
    const QModelIndex last = model->index(38543, 0);
    QCOMPARE(model->data(last).toString(), QStringLiteral("2021-01-27 18:23"));
    profile[38543] = entryAt(utc(2021, 1, 28, 0, 0));
    QCOMPARE(model->data(last).toString(), QStringLiteral("2021-01-28 00:00"));

    // Growing the list does not change the row count by itself; the model takes the new size only
    // after RefreshTree.
    profile.append(entryAt(utc(2021, 2, 1, 0, 0)));
    QCOMPARE(model->rowCount(), 38544);
    form.RefreshTree();
    QCOMPARE(model->rowCount(), 38545);

    const QList<TProfile> empty;
    // An empty list with an invalid end time still gives a working model with no rows.
    TProfileForm none(nullptr, empty, QDateTime(), {});
    QCOMPARE(none.Model()->rowCount(), 0);
}

void tst_ProfileForm::cells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // The entry is stored at 02:30 UTC, yet the expected text is an hour later, matching the row's
    // name.
    QTest::newRow("date in summer time") << 0 << "2021-07-15 03:30";
    // The raw 1234 times the multiplier 2.5 gives 3085, shown as 3.085.
    QTest::newRow("P+ L1 raw 1234 x 2.5") << 1 << " 3.085";
    // Mask 0x0801 sets bits 0 and 11, so the twelve-character field has an x at the first and last
    // places.
    QTest::newRow("outputs 1 and 12") << 13 << "x----------x";
    // HarmonicDistortion[20] = 7 is read as 0.7 in the IHDu (11h) L3 column.
    QTest::newRow("IHDu (11h) L3") << 34 << "   0.7";
    QTest::newRow("no sensor") << 35 << "Brak czujnika!";
    // Error bit 5 puts R in the sixth of six places, the others showing dashes.
    QTest::newRow("error R") << 36 << "-----R";
    // Status 0x2001 sets bits 0 and 13, the first and last of fourteen places.
    QTest::newRow("status F and C") << 37 << "F------------C";
    QTest::newRow("multiplier") << 38 << "   2.5";
}

void tst_ProfileForm::cells()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    TProfile e = entryAt(utc(2021, 7, 15, 2, 30));
    e.Multiplier = 25;
    e.Power.PPL1 = 1234;
    e.AttachedOutputs = 0x0801;
    e.HarmonicDistortion[20] = 7;
    e.Temperature = ProfileTempNoSensor;
    e.Errors = 1u << 5;
    e.Status = 0x2001;
    // The tested entry is row 1, after an earlier entry, so a row other than the first is checked.
    const QList<TProfile> profile{entryAt(utc(2021, 7, 15, 1, 0)), e};
    TProfileForm form(nullptr, profile, utc(2021, 7, 15, 2, 30), {});
    const QModelIndex index = form.Model()->index(1, column);
    QCOMPARE(form.Model()->data(index).toString(), text);
    // Cells give no EditRole value and no editable flag, so the table is read-only at the model
    // level as well as in the view.
    QVERIFY(!form.Model()->data(index, Qt::EditRole).isValid());
    QVERIFY(!(form.Model()->flags(index) & Qt::ItemIsEditable));
}

void tst_ProfileForm::columns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("width"); // 0: the view's default
    QTest::addColumn<QString>("hint");
    QTest::newRow("date") << 0 << "Data i czas" << 120 << "";
    QTest::newRow("P- L2") << 5 << "P- L2 [kW]" << 80 << "";
    QTest::newRow("Q+ L3") << 9 << "Q+ L3 [kvar]" << 80 << "";
    QTest::newRow("outputs") << 13 << "Zał. stopnie" << 96 << "Załączone stopnie";
    QTest::newRow("THDi L2") << 22 << "THDi L2 [%]" << 80 << "";
    QTest::newRow("IHDu 3h L2") << 23 << "IHDu (3h) L2 [%]" << 96 << "";
    QTest::newRow("temperature") << 35 << "Temp. ['C]" << 80 << "Temperatura";
    // An empty hint means the column carries no tooltip.
    QTest::newRow("multiplier") << 38 << "Mnożna" << 0 << "";
}

void tst_ProfileForm::columns()
{
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(int, width);
    QFETCH(QString, hint);
    const QList<TProfile> profile;
    TProfileForm form(nullptr, profile, QDateTime(), {});
    auto *view = form.findChild<QTableView *>("vstProfile");
    QVERIFY(view);
    QCOMPARE(form.Model()->headerData(column, Qt::Horizontal).toString(), title);
    QCOMPARE(form.Model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(), hint);
    // The written width is the least; the title and the widest text the
    // column can show widen it in the font in use.
    int needed = std::max(width ? width : view->horizontalHeader()->defaultSectionSize(),
                          view->horizontalHeader()->sectionSizeHint(column));
    for (const QString &text : ProfileColumnSamples(column))
        needed = std::max(needed, CellTextWidth(view, text));
    // The column must match the widest of these exactly, so a wider sample text or a longer title
    // changes the expected width.
    QCOMPARE(view->columnWidth(column), needed);
    QCOMPARE(view->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
    QVERIFY(view->horizontalHeader()->sectionsMovable());
}

void tst_ProfileForm::legend()
{
    const QList<TProfile> profile;
    TProfileForm form(nullptr, profile, QDateTime(), {});
    QCOMPARE(form.windowTitle(), QStringLiteral("Profil"));

    auto texts = [](QWidget *box) {
        QStringList list;
        for (QLabel *label : box->findChildren<QLabel *>())
            list.append(label->text());
        return list;
    };
    auto *errors = form.findChild<QGroupBox *>("gbErrors");
    auto *status = form.findChild<QGroupBox *>("gbStatus");
    QVERIFY(errors && status);
    QCOMPARE(errors->title(), QStringLiteral("Błędy:"));
    QCOMPARE(status->title(), QStringLiteral("Status:"));
    // Label order is compared against the shared legend lists, so the legends follow bit order.
    QCOMPARE(texts(errors), ProfileTexts::ErrorLegends);
    QCOMPARE(texts(status), ProfileTexts::StatusLegends);
    QCOMPARE(texts(errors).first(), QStringLiteral("P - Błąd przetwornika"));
    QCOMPARE(texts(status).last(), QStringLiteral("C - Synchronizacja czasu"));

    // Bits 0 to 6 in the first column, 7 to 13 in the second.
    auto *grid = qobject_cast<QGridLayout *>(status->layout());
    QVERIFY(grid);
    auto cell = [grid](int row, int col) {
        return qobject_cast<QLabel *>(grid->itemAtPosition(row, col)->widget())->text();
    };
    // Row 6 of column 0 holds bit 6, the last of the first column, and row 0 of column 1 holds bit
    // 7.
    QCOMPARE(cell(6, 0), QStringLiteral("Z - Kasowanie liczników załączeń lub czasu"));
    QCOMPARE(cell(0, 1), QStringLiteral("R - Praca w trybie ręcznym"));

    auto *info = form.findChild<QLabel *>("lblPowersInfo");
    QVERIFY(info);
    QCOMPARE(info->text(), QStringLiteral("Wartości mocy uwzględniają mnożną"));
    QVERIFY(info->font().bold());
    QCOMPARE(info->palette().color(QPalette::WindowText), QColor(Qt::red));
}

void tst_ProfileForm::headerClickDoesNotSort()
{
    const QList<TProfile> profile{entryAt(utc(2021, 1, 1, 10, 0)), entryAt(utc(2021, 1, 1, 9, 0))};
    TProfileForm form(nullptr, profile, utc(2021, 1, 1, 10, 0), {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *view = form.findChild<QTableView *>("vstProfile");
    QHeaderView *header = view->horizontalHeader();
    QVERIFY(!view->isSortingEnabled());
    // Two clicks would try both directions if sorting were on, so the unchanged order proves
    // neither one sorted.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    // Rows stay in list order, 10:00 before 09:00, even though that order is not ascending.
    QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("2021-01-01 10:00"));
    QCOMPARE(view->model()->index(1, 0).data().toString(), QStringLiteral("2021-01-01 09:00"));
    // A header click also selects nothing, so clicking the header leaves the selection empty.
    QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
}

void tst_ProfileForm::severalRowsSelectable()
{
    QList<TProfile> profile;
    for (int i = 0; i < 5; ++i)
        profile.append(entryAt(utc(2021, 1, 1, 10, i)));
    TProfileForm form(nullptr, profile, utc(2021, 1, 1, 10, 4), {});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *view = form.findChild<QTableView *>("vstProfile");
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    auto rowCentre = [view](int row) { return view->visualRect(view->model()->index(row, 1)).center(); };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(1));
    // Control-click adds row 3 to row 1 instead of replacing it, so both rows stay selected.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(3));
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 2);
    // Selecting by rows means each selected row contributes an index for every one of its 39
    // columns.
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 2 * 39); // whole rows
}

void tst_ProfileForm::toolbar()
{
    const QList<TProfile> profile{entryAt(utc(2021, 1, 1, 10, 0))};
    int saves = 0;
    // The save routine is passed as a callable; the counter shows it runs once for each click.
    TProfileForm form(nullptr, profile, utc(2021, 1, 1, 10, 0), [&saves] { ++saves; });
    auto *save = form.findChild<QToolButton *>("tlbtnSaveProfile");
    auto *chart = form.findChild<QToolButton *>("tlbtnChart");
    QVERIFY(save && chart);
    QCOMPARE(save->toolTip(), QStringLiteral("Zapisz do pliku..."));
    QCOMPARE(chart->toolTip(), QStringLiteral("Wykres..."));
    QCOMPARE(save->size(), QSize(31, 30));
    QVERIFY(!save->icon().isNull() && !chart->icon().isNull());

    save->click();
    QCOMPARE(saves, 1);

    // Without a save routine the button does nothing.
    TProfileForm unsaved(nullptr, profile, QDateTime(), {});
    // The form is built with an empty routine; the test only needs this click to return without
    // failing.
    unsaved.findChild<QToolButton *>("tlbtnSaveProfile")->click();

    // The form is shown first so that the chart window opens over a visible parent.
    form.show();
    TModalCloser closer;
    chart->click();
    // The recorded text joins the dialog's class name and window title, so this checks both which
    // dialog opened and its caption.
    QCOMPARE(closer.seen, QStringLiteral("TChartForm:Wykres"));
}

QTEST_MAIN(tst_ProfileForm)
#include "tst_profileform.moc"
