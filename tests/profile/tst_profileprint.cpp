// The profile windows' export and print buttons, real windows offscreen:
// files chosen through the hooks are written as the library writes them, a
// failure reaches the error box with its reason and leaves no file, the
// table and the chart print to PDF (no printer needed), and the chart's
// picture has the print size and shows the series that are ticked.

#include <QtTest>

#include <QCheckBox>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>

#include <cmath>

#include "device/atomicsave.h"
#include "profile/profileexport.h"
#include "profile/profileprint.h"
#include "profile/profiletable.h"
#include "profile/profiletexts.h"
#include "profile/ui/chartexport.h"
#include "profile/ui/chartform.h"
#include "profile/ui/profileform.h"

#include <qcustomplot.h>

namespace
{

// A day of entries every 15 minutes with a daily swing.
QList<TProfile> dayProfile(QDateTime &last)
{
    QList<TProfile> list;
    const QDateTime start(QDate(2024, 3, 4), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < 96; ++i) {
        TProfile e{};
        e.DateTime = DateTimeToProfileDT(start.addSecs(i * 900));
        e.Multiplier = 10;
        std::array<quint16, ProfilePowerCount> powers{};
        for (int k = 0; k < ProfilePowerCount; ++k)
            powers[k] = quint16(2000 + 150 * k + 900 * std::sin(i / 15.0 + k));
        SetProfilePowers(e, powers);
        for (int k = 0; k < ProfileHarmonicCount; ++k)
            e.HarmonicDistortion[k] = quint16(30 + k + 10 * std::cos(i / 10.0));
        e.Temperature = qint16(20 + 5 * std::sin(i / 20.0));
        list << e;
    }
    last = start.addSecs(95 * 900);
    return list;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

int pdfPages(const QString &path)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// What the hooks were asked and what they answered.
struct TRecordedHooks {
    QString file;    // the name every file dialog answers
    int filter = -1; // the filter it answers with; -1 keeps the offered one
    int offered = -1;
    QString printTo; // the PDF the print dialog sets up
    QStringList errors;

    TExportHooks hooks()
    {
        TExportHooks h;
        h.chooseFile = [this](QWidget *, const QStringList &, int &f, const QString &) {
            offered = f;
            if (filter >= 0)
                f = filter;
            return file;
        };
        h.setupPrinter = [this](QWidget *, QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printTo);
            return true;
        };
        h.showError = [this](const QString &text) { errors << text; };
        return h;
    }
};

void click(QWidget *window, const char *button)
{
    auto *b = window->findChild<QToolButton *>(QLatin1String(button));
    QVERIFY2(b, button);
    QVERIFY(b->isVisible());
    b->click();
}

// Pixels of this colour left of the legend, which lists every channel.
int pixelsOf(const QImage &image, QColor color)
{
    const QRgb wanted = color.rgb();
    int n = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width() * 8 / 10; x += 2)
            n += (line[x] & 0xFFFFFF) == (wanted & 0xFFFFFF);
    }
    return n;
}

} // namespace

class TestProfilePrint : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QDateTime last;
    QList<TProfile> profile = dayProfile(last);

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is installed by scripts/deps.sh");
    }

    void tableExportButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filter");
        QTest::newRow("excel") << "tlbtnExportXlsx"
                               << "profil" << 0;
        QTest::newRow("csv, comma") << "tlbtnExportCsv"
                                    << "profil-przecinek.csv" << 0;
        QTest::newRow("csv, point") << "tlbtnExportCsv"
                                    << "profil-kropka" << 1;
    }
    void tableExportButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(int, filter);
        TProfileForm form(nullptr, profile, last, {});
        TRecordedHooks rec;
        rec.file = dir.filePath(name);
        rec.filter = filter;
        form.setExportHooks(rec.hooks());
        form.show();
        click(&form, qPrintable(button));
        QVERIFY(rec.errors.isEmpty());
        const bool xlsx = button.endsWith(QLatin1String("Xlsx"));
        // A name typed without its extension gets it.
        const QString written = QFileInfo(rec.file).suffix().isEmpty()
                                    ? rec.file + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"))
                                    : rec.file;
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (xlsx) {
            QVERIFY(bytes.startsWith("PK"));
        } else {
            // The locale's separator is offered first; the one chosen is used.
            QCOMPARE(rec.offered, DefaultCsvDecimal() == u',' ? 0 : 1);
            QCOMPARE(bytes, ProfileToCsv(profile, filter == 0 ? u',' : u'.'));
        }
    }

    void failedExportShowsWhy()
    {
        TProfileForm form(nullptr, profile, last, {});
        TRecordedHooks rec;
        rec.file = dir.filePath(QStringLiteral("brak/profil.xlsx"));
        form.setExportHooks(rec.hooks());
        form.show();
        click(&form, "tlbtnExportXlsx");
        const QString folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("brak")));
        QCOMPARE(rec.errors, QStringList{ProfileTexts::XlsxExportFailed + u'\n' + SaveText::FolderMissing.arg(folder)});
        QVERIFY(!QFileInfo::exists(rec.file));
    }

    // Landscape pages, the header and the time column on every page.
    void tablePrintsToPdf()
    {
        TProfileForm form(nullptr, profile, last, {});
        TRecordedHooks rec;
        rec.printTo = dir.filePath(QStringLiteral("tabela.pdf"));
        form.setExportHooks(rec.hooks());
        form.show();
        click(&form, "tlbtnPrint");
        const int pages = pdfPages(rec.printTo);
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        const QString info = run(QStringLiteral("pdfinfo"), {rec.printTo});
        const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
        QVERIFY(size.hasMatch());
        QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());
        QString all;
        for (int p = 1; p <= pages; ++p) {
            const QString text = run(QStringLiteral("pdftotext"),
                                     {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                      QString::number(p), QStringLiteral("-raw"), rec.printTo, QStringLiteral("-")});
            QVERIFY2(text.contains(ProfileColumns()[ProfileColDateTime].title), qPrintable(QString::number(p)));
            QVERIFY(text.contains(ProfilePrintText::Page.arg(p).arg(pages)));
            all += text;
        }
        for (const TProfileColumn &c : ProfileColumns())
            QVERIFY2(all.contains(c.title), qPrintable(c.title));
        QVERIFY(all.contains(ProfileCellText(profile.first(), ProfileColDateTime)));
        QVERIFY(all.contains(ProfileCellText(profile.last(), ProfileColDateTime)));
        QVERIFY(all.contains(ProfileCellText(profile.last(), ProfileColFirstPower).trimmed()));
    }

    // The picture holds what is ticked: the powers at first, then the
    // temperature alone.
    void chartPictureShowsTheTickedSeries()
    {
        TChartForm chart(nullptr, profile, last);
        TRecordedHooks rec;
        chart.setExportHooks(rec.hooks());
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.findChild<QCheckBox *>(QStringLiteral("chbAllData"))->click();

        rec.file = dir.filePath(QStringLiteral("moce.png"));
        click(&chart, "tlbtnSavePng");
        QImage powers(rec.file);
        QCOMPARE(powers.size(), ChartPngSize());
        QCOMPARE(powers.dotsPerMeterX(), qRound(ChartPngDpi / 0.0254));
        powers = powers.convertToFormat(QImage::Format_RGB32);
        const QColor firstPower = chart.Series(1)->pen().color();
        QVERIFY(pixelsOf(powers, firstPower) > 500);

        chart.findChild<QCheckBox *>(QStringLiteral("chbTemperature"))->click();
        rec.file = dir.filePath(QStringLiteral("temperatura.png"));
        click(&chart, "tlbtnSavePng");
        const QImage temperature = QImage(rec.file).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pixelsOf(temperature, firstPower), 0);
        // Not blank: the temperature line and the axes.
        QVERIFY(pixelsOf(temperature, Qt::black) > 500);
        QVERIFY(rec.errors.isEmpty());
    }

    // The time labels of the bottom axis never overlap on the exported page,
    // whatever the size of the window on the screen: read back from the PDF
    // as the words' boxes.
    void chartTimeLabelsNeverOverlapOnThePage_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("wholeProfile");
        QTest::newRow("designed size, a page") << QSize() << false;
        QTest::newRow("designed size, whole profile") << QSize() << true;
        QTest::newRow("wide window, a page") << QSize(1900, 1000) << false;
        QTest::newRow("wide window, whole profile") << QSize(1900, 1000) << true;
        QTest::newRow("smallest window, whole profile") << QSize(641, 673) << true;
    }
    void chartTimeLabelsNeverOverlapOnThePage()
    {
        QFETCH(QSize, window);
        QFETCH(bool, wholeProfile);
        // Ten days, so that the whole profile has far more labels than fit.
        QList<TProfile> days;
        QDateTime newest;
        for (int d = 0; d < 10; ++d) {
            QDateTime dayLast;
            for (TProfile e : dayProfile(dayLast)) {
                e.DateTime = DateTimeToProfileDT(ProfileDTToDateTime(e.DateTime).addDays(d));
                days << e;
            }
            newest = dayLast.addDays(d);
        }
        TChartForm chart(nullptr, days, newest);
        TRecordedHooks rec;
        chart.setExportHooks(rec.hooks());
        if (window.isValid())
            chart.resize(window);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        if (wholeProfile)
            chart.findChild<QCheckBox *>(QStringLiteral("chbAllData"))->click();
        rec.file = dir.filePath(QStringLiteral("osie.pdf"));
        click(&chart, "tlbtnSavePdf");
        QVERIFY(rec.errors.isEmpty());

        // <word xMin=".." yMin=".." xMax=".." yMax="..">2024-03-04</word>
        const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), rec.file, QStringLiteral("-")});
        static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">"
                           "(\\d\\d:\\d\\d|\\d{4}-\\d\\d-\\d\\d)</word>"));
        // Turned labels: the time and the date of one label stand side by
        // side, and every line of every label has its own stretch of the axis.
        QList<std::pair<double, double>> spans;
        int times = 0;
        for (auto it = word.globalMatch(boxes); it.hasNext();) {
            const auto m = it.next();
            spans << std::pair{m.captured(1).toDouble(), m.captured(2).toDouble()};
            times += m.captured(3).contains(u':');
        }
        QVERIFY2(times >= 6, qPrintable(boxes.left(2000)));
        std::sort(spans.begin(), spans.end());
        constexpr double tolerance = 0.1; // of a point: rounding of the boxes
        for (qsizetype i = 1; i < spans.size(); ++i)
            QVERIFY2(spans[i - 1].second <= spans[i].first + tolerance,
                     qPrintable(QStringLiteral("%1 labels, %2 overlaps %3")
                                    .arg(times)
                                    .arg(spans[i - 1].second)
                                    .arg(spans[i].first)));
    }

    void chartToPdfAndPrinter()
    {
        TChartForm chart(nullptr, profile, last);
        TRecordedHooks rec;
        chart.setExportHooks(rec.hooks());
        chart.show();
        rec.file = dir.filePath(QStringLiteral("wykres.pdf"));
        click(&chart, "tlbtnSavePdf");
        rec.printTo = dir.filePath(QStringLiteral("wydruk.pdf"));
        click(&chart, "tlbtnPrint");
        for (const QString &pdf : {rec.file, rec.printTo}) {
            QCOMPARE(pdfPages(pdf), 1);
            // Compatibility forms undo the ligatures ("ﬁ") of the font.
            const QString text =
                run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).normalized(QString::NormalizationForm_KC);
            QVERIFY2(text.contains(ChartTexts::Title), qPrintable(pdf));
            QVERIFY(text.contains(ChartTexts::AxisPowers));
        }
        QVERIFY(rec.errors.isEmpty());
    }
};

QTEST_MAIN(TestProfilePrint)
#include "tst_profileprint.moc"
