// Every text the operator reads, rendered offscreen in the fonts of this
// system: the main window's pages, the online tables after a cycle against
// the simulator, the profile table and the chart. A header, cell, label or
// caption wider than its place fails.

#include <QtTest>

#include <QPushButton>
#include <QTabWidget>

#include <qcustomplot.h>

#include "app/sequencer.h"
#include "app/ui/mainform.h"
#include "app/ui/mainformsession.h"
#include "app/ui/messagebox.h"
#include "app/ui/onlineview.h"
#include "device/ui/radiogroup.h"
#include "profile/ui/chartform.h"
#include "profile/ui/profileform.h"
#include "support/simprocess.h"
#include "support/textfit.h"
#include "ui_mainform.h"

namespace
{

// Entries at the edges of what a column can show: the sensor messages, the
// largest powers and harmonics, every flag.
QList<TProfile> widestProfile()
{
    // Ninety entries alternate extreme and ordinary values, so every column meets its widest text
    // somewhere in the table.
    QList<TProfile> profile;
    const QDateTime first(QDate(2026, 10, 24), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 90; ++i) {
        TProfile e{};
        // Entries are one minute apart from a UTC start; entry 89 is 5340 seconds after the first.
        e.DateTime = DateTimeToProfileDT(first.addSecs(qint64(i) * 60));
        // Every third entry (0, 3, 6…) gets the largest 16-bit multiplier; the rest get 10.
        e.Multiplier = i % 3 == 0 ? 0xFFFF : 10;
        for (int p = 0; p < ProfilePowerCount; ++p)
            reinterpret_cast<quint16 *>(&e.Power)[p] = quint16(i % 2 ? 0xFFFF : 1234 + p);
        for (int h = 0; h < ProfileHarmonicCount; ++h)
            e.HarmonicDistortion[h] = quint16(i % 2 ? 0xFFFF : 25 + h);
        // The temperature cycles by i % 3 through ProfileTempSensorCrc, ProfileTempNoSensor and
        // the smallest qint16.
        e.Temperature = qint16(i % 3 == 0 ? ProfileTempSensorCrc : i % 3 == 1 ? ProfileTempNoSensor : -32768);
        // Fixed masks fill the flag fields the same way in every entry.
        e.AttachedOutputs = 0x0FFF;
        e.Errors = 0x3F;
        e.Status = 0x3FFF;
        profile << e;
    }
    return profile;
}

// With QZM_TEXTSFIT_PICTURES set to a folder, every view checked is also
// saved there, to be looked at.
void keepPicture(QWidget &window, const QString &name)
{
    // An unset or empty variable means no picture is saved.
    const QString folder = qEnvironmentVariable("QZM_TEXTSFIT_PICTURES");
    if (!folder.isEmpty())
        window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

QString joined(const QStringList &lines)
{
    // Newline-joined, so each clipped text reads on its own line in a failure message.
    return lines.join(QStringLiteral("\n"));
}

} // namespace

class tst_TextsFit : public QObject
{
    Q_OBJECT

    SimProcess sim;

private slots:
    void init()
    {
        // Message boxes are replaced by a handler that logs the text and answers Ok, so no modal
        // box blocks the offscreen run.
        MessageBox::setHandler([](const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons) {
            qWarning("message box: %s", qPrintable(text));
            return QMessageBox::Ok;
        });
    }
    void cleanup()
    {
        // The simulator is stopped and the default message-box handler is restored after every
        // test.
        sim.stop();
        MessageBox::setHandler({});
    }

    void mainWindowAndOnlineTables()
    {
        QTemporaryDir dir;
        TMainForm::TEnvironment env;
        // The executable path points into the temporary directory, and every directory is reported
        // writable.
        env.executablePath = dir.filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        TMainForm form(env);
        // The session is parented to the form, so it is deleted along with it.
        auto *session = new TMainFormSession(&form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Ui::TMainForm *ui = form.widgets();

        // One online cycle against the simulator fills the nine tables.
        QVERIFY(sim.start());
        ui->rgInterface->setItemIndex(itEthernet);
        ui->jipaIPAddress->setText(QStringLiteral("127.0.0.1"));
        ui->speTCPPort->setValue(sim.port);
        int cycles = 0;
        // A succeeded msReadOnline6 operation counts one finished cycle.
        connect(session->sequencer(), &TSequencer::operationSucceeded, this, [&cycles](TMachineState s) {
            if (s == TMachineState::msReadOnline6)
                ++cycles;
        });
        // The first click starts online reading and the second stops it; each wait allows up to 20
        // seconds.
        ui->btnOnline->click();
        QTRY_VERIFY_WITH_TIMEOUT(cycles >= 1, 20000);
        ui->btnOnline->click();
        QTRY_VERIFY_WITH_TIMEOUT(session->sequencer()->isIdle(), 20000);

        // Every main page is visited once, except the online page, which is visited once per
        // online subpage. The picture name takes the first ten characters of the label with spaces
        // replaced, so "after a cycle" at page 2, subpage 0 gives "main-after_a_cy-2-0".
        auto checkAllPages = [&](const QString &when) {
            auto *pages = ui->pcMain;
            auto *online = ui->pcOnline;
            for (int p = 0; p < pages->count(); ++p) {
                pages->setCurrentIndex(p);
                for (int o = 0; o < (pages->widget(p) == ui->tshOnline ? online->count() : 1); ++o) {
                    online->setCurrentIndex(o);
                    QCoreApplication::processEvents();
                    keepPicture(form,
                                QStringLiteral("main-%1-%2-%3").arg(when.left(10).replace(' ', '_')).arg(p).arg(o));
                    const QStringList clipped = ClippedTexts(&form);
                    QVERIFY2(clipped.isEmpty(), qPrintable(when + QLatin1Char('\n') + joined(clipped)));
                }
            }
        };
        checkAllPages(QStringLiteral("after a cycle"));

        // The longest texts a cycle can bring: the sensor messages and the
        // largest values.
        TOnline &online = session->sequencer()->Online;
        // The values are written straight into the sequencer's data and redrawn with RefreshTree,
        // without another cycle.
        online.Temperature = -3000;
        online.Energy.EPP = 4000000000u;
        online.P15 = -2000000000;
        session->onlineView()->RefreshTree();
        checkAllPages(QStringLiteral("with the widest values"));
        // A second special temperature, redrawn and checked on its own.
        online.Temperature = -2730;
        session->onlineView()->RefreshTree();
        checkAllPages(QStringLiteral("without a sensor"));
    }

    void profileTable()
    {
        const QList<TProfile> profile = widestProfile();
        const QDateTime last = ProfileDTToDateTime(profile.last().DateTime);
        // The last entry's time is passed to the form, and the table shows one row per entry, 90
        // in all.
        TProfileForm table(nullptr, profile, last, {});
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Every column, scrolled into view in turn.
        auto *view = table.findChild<QTableView *>(QStringLiteral("vstProfile"));
        QVERIFY(view);
        QCOMPARE(view->model()->rowCount(), int(profile.size()));
        keepPicture(table, QStringLiteral("table"));
        const QStringList clipped = ClippedTexts(&table, int(profile.size()));
        QVERIFY2(clipped.isEmpty(), qPrintable(joined(clipped)));
        // Numbers right-aligned, dates and flags not.
        QCOMPARE(view->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignRight));
        QCOMPARE(view->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignLeft));
    }

    void chart()
    {
        const QList<TProfile> profile = widestProfile();
        TChartForm form(nullptr, profile, ProfileDTToDateTime(profile.last().DateTime));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *plot = form.findChild<QCustomPlot *>(QStringLiteral("chtProfile"));
        // The plot is redrawn first, so the axis labels and the legend have their final layout
        // before measuring.
        plot->replot();
        QStringList clipped = ClippedTexts(&form);
        QVERIFY2(clipped.isEmpty(), qPrintable(joined(clipped)));

        // The legend: every title whole, inside the chart.
        QCPLegend *legend = plot->legend;
        // The legend holds one entry fewer than ChartSeriesCount, and its right edge must stay
        // inside the viewport.
        QCOMPARE(legend->itemCount(), ChartSeriesCount - 1);
        QVERIFY2(legend->outerRect().right() <= plot->viewport().right(),
                 qPrintable(QStringLiteral("legend ends at %1 of %2")
                                .arg(legend->outerRect().right())
                                .arg(plot->viewport().right())));
        for (int i = 0; i < legend->itemCount(); ++i) {
            auto *item = qobject_cast<QCPPlottableLegendItem *>(legend->item(i));
            QVERIFY(item);
            // Each legend item must be wide enough for its name plus the icon and the padding
            // between them.
            const int text = QFontMetrics(item->font()).horizontalAdvance(item->plottable()->name());
            QVERIFY2(item->rect().width() >= text + legend->iconSize().width() + legend->iconTextPadding(),
                     qPrintable(item->plottable()->name()));
        }

        // The point label over a power point.
        QCheckBox *powers = form.findChild<QCheckBox *>(QStringLiteral("chbPPL1"));
        // The power checkbox must be checked, so Series(1) is drawn and its point can be clicked.
        QVERIFY(powers && powers->isChecked());
        const QCPGraph *graph = form.Series(1);
        const int index = 1;
        // This converts the second data point (index 1) of that series to pixels, so the click
        // lands on it.
        const QPointF point = graph->coordsToPixels(graph->data()->at(index)->key, graph->data()->at(index)->value);
        QTest::mouseClick(plot, Qt::LeftButton, {}, point.toPoint());
        auto *info = form.findChild<QLabel *>(QStringLiteral("lblPointInfo"));
        QVERIFY(info->isVisible());
        keepPicture(form, QStringLiteral("chart"));
        // The texts are checked again while the point label is shown, and the label must end
        // inside the plot.
        clipped = ClippedTexts(&form);
        QVERIFY2(clipped.isEmpty(), qPrintable(joined(clipped)));
        QVERIFY(info->geometry().right() <= plot->width());
    }
};

QTEST_MAIN(tst_TextsFit)
#include "tst_textsfit.moc"
