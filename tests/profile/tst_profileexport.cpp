// The profile exports read back by independent readers: the workbook by
// Python's openpyxl, the CSV text by plain splitting under both decimal
// separators. A target that cannot be written leaves no file and says why.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

#include "device/atomicsave.h"
#include "profile/profileexport.h"
#include "profile/profilefile.h"
#include "profile/profiletable.h"
#include "profile/profiletexts.h"

namespace
{

// Packs a real date and time into a stamp; the optional from MakeProfileDateTime is dereferenced
// unchecked.
quint32 stamp(int year, int month, int day, int hour, int minute)
{
    return DateTimeToProfileDT(*MakeProfileDateTime(year, month, day, hour, minute));
}

// Winter and summer stamps, the sensor messages, a multiplier that leaves a
// fourth decimal, and flags in every column.
QList<TProfile> sampleProfile()
{
    QList<TProfile> list;
    for (int i = 0; i < 6; ++i) {
        TProfile e{};
        // Entries 0 to 2 fall in January and entries 3 to 5 in July, at 02:30 plus the index in
        // minutes, so the date cells cover both winter and summer display.
        e.DateTime = stamp(2021, i < 3 ? 1 : 7, 15, 2, 30 + i);
        // Only the last entry has multiplier 3, whose products leave a fourth decimal; the others
        // use 25.
        e.Multiplier = i == 5 ? 3 : 25;
        std::array<quint16, ProfilePowerCount> powers{};
        for (int k = 0; k < ProfilePowerCount; ++k)
            powers[k] = quint16(1234 + 100 * k + i);
        SetProfilePowers(e, powers);
        for (int k = 0; k < ProfileHarmonicCount; ++k)
            e.HarmonicDistortion[k] = quint16(k * 7 + i);
        // Entry 1 carries the no-sensor value and entry 2 the CRC sentinel, so those temperature
        // cells are text. The other entries count up from -5.
        e.Temperature = i == 1 ? ProfileTempNoSensor : i == 2 ? ProfileTempSensorCrc : qint16(-5 + i);
        e.AttachedOutputs = 0x0801;
        e.Errors = 0x20;
        e.Status = 0x2001;
        list << e;
    }
    // The summer-time changes, a shift into the next day, and a stamp that
    // is no date.
    const quint32 edges[] = {stamp(2021, 3, 28, 1, 59), stamp(2021, 3, 28, 2, 0),   stamp(2021, 10, 31, 1, 59),
                             stamp(2021, 10, 31, 2, 0), stamp(2021, 6, 30, 23, 30), 0};
    // Each edge entry is a copy of the first with a new stamp, inserted just before the last
    // element. The July multiplier-3 entry therefore stays last, and the list grows to twelve
    // rows.
    for (const quint32 s : edges) {
        TProfile e = list.first();
        e.DateTime = s;
        list.insert(list.size() - 1, e);
    }
    return list;
}

// openpyxl's view of the workbook as JSON: sheets, frozen cell, header,
// widths, and the type, format and value of every cell of two rows.
const char *const ReadWorkbook = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Profil']
def cell(c):
    v = c.value
    return {'type': c.data_type, 'date': c.is_date, 'format': c.number_format,
            'value': v.isoformat(timespec='minutes') if hasattr(v, 'isoformat') else v}
rows = [int(r) for r in sys.argv[2:]]
print(json.dumps({
    'sheets': wb.sheetnames,
    'freeze': ws.freeze_panes,
    'maxRow': ws.max_row,
    'header': [c.value for c in ws[1]],
    'widths': [ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width for i in range(ws.max_column)],
    'rows': [[cell(c) for c in ws[r]] for r in rows],
    'legend': [r[0].value for r in wb['Legenda'].iter_rows() if r[0].value],
}))
)";

// The first power cell of the workbook as a spreadsheet shows it: its value
// to 15 significant digits, rounded half away from zero to the decimals of
// its number format.
const char *const ShowCell = R"(
import sys, openpyxl
from decimal import Decimal, ROUND_HALF_UP
c = openpyxl.load_workbook(sys.argv[1])['Profil']['B2']
decimals = len(c.number_format.split('.')[1]) if '.' in c.number_format else 0
v = Decimal('%.15g' % c.value)
print(v.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP))
)";

// Debian's interpreter, which has Debian's openpyxl, before any other on
// the PATH.
QString python3()
{
    // Returns an empty string when no interpreter is found, which makes initTestCase skip the test
    // case.
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo(debian).isExecutable() ? debian : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs ReadWorkbook on the file with the worksheet row numbers to dump. On a timeout, a failed
// start or a nonzero exit, it prints the interpreter's error output and returns an empty object,
// which callers test with isEmpty.
QJsonObject readWorkbook(const QString &path, const QStringList &rows)
{
    QProcess python;
    python.start(python3(), QStringList{QStringLiteral("-c"), QString::fromLatin1(ReadWorkbook), path} + rows);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Returns the column titles in table order, which both exports must write as their header.
QStringList titles()
{
    QStringList t;
    for (const TProfileColumn &c : ProfileColumns())
        t << c.title;
    return t;
}

} // namespace

class TestProfileExport : public QObject
{
    Q_OBJECT

private slots:
    // A skip here skips every slot of the test case, including those that do not start the
    // interpreter.
    void initTestCase()
    {
        if (python3().isEmpty())
            QSKIP("python3 with openpyxl is installed by scripts/deps.sh");
    }

    // Writes the sample to a workbook and compares openpyxl's reading with the table. It checks
    // the sheets, freeze pane, header, column widths, legend sheet, the date cell of every row,
    // and every cell of the first and last rows.
    void workbookReadBack()
    {
        const QList<TProfile> profile = sampleProfile();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profil.xlsx"));
        QString reason;
        QVERIFY2(ExportProfileXlsx(path, profile, &reason), qPrintable(reason));

        // Worksheet row 1 is the header, so entry r is row r + 2.
        QStringList rowNumbers;
        for (int r = 0; r < profile.size(); ++r)
            rowNumbers << QString::number(r + 2);
        const QJsonObject wb = readWorkbook(path, rowNumbers);
        QVERIFY(!wb.isEmpty());
        QCOMPARE(wb[QStringLiteral("sheets")].toArray().first().toString(), QStringLiteral("Profil"));
        // Freezing at B2 keeps the header row and the date column in view.
        QCOMPARE(wb[QStringLiteral("freeze")].toString(), QStringLiteral("B2"));
        // The worksheet has one header row plus one row per entry: the twelve sample entries give
        // 13.
        QCOMPARE(wb[QStringLiteral("maxRow")].toInt(), profile.size() + 1);
        QStringList header;
        for (const QJsonValue &v : wb[QStringLiteral("header")].toArray())
            header << v.toString();
        QCOMPARE(header, titles());
        QVERIFY(header.contains(QStringLiteral("Zał. stopnie")) && header.contains(QStringLiteral("Mnożna")));
        // Every column at least as wide as its title.
        const QJsonArray widths = wb[QStringLiteral("widths")].toArray();
        QCOMPARE(widths.size(), ProfileColumnCount);
        for (int c = 0; c < ProfileColumnCount; ++c)
            QVERIFY2(widths[c].toDouble() >= header[c].size(), qPrintable(header[c]));
        // The legend sheet must hold the last status legend, which shows the whole list was
        // written.
        QVERIFY(wb[QStringLiteral("legend")].toArray().contains(ProfileTexts::StatusLegends.last()));

        const QJsonArray rows = wb[QStringLiteral("rows")].toArray();
        // The time of every row as the table shows it.
        for (int r = 0; r < profile.size(); ++r) {
            const QJsonObject date = rows[r].toArray()[ProfileColDateTime].toObject();
            const QString shown = ProfileCellText(profile[r], ProfileColDateTime);
            // openpyxl returns a real date cell as ISO text with a T, which is replaced by a space
            // to match the table. A stamp that is no date is stored as plain text and compared as
            // it is.
            if (date[QStringLiteral("date")].toBool())
                QCOMPARE(date[QStringLiteral("value")].toString().replace(u'T', u' '), shown);
            else
                QCOMPARE(date[QStringLiteral("value")].toString(), shown);
        }
        // The first row is a winter entry with multiplier 25 and the last is the July entry with
        // multiplier 3, so the detailed check covers both time rules and both multipliers.
        const QJsonArray ends = {rows.first(), rows.last()};
        const TProfile *entries[] = {&profile.first(), &profile.last()};
        // Winter time as stored, summer time an hour on, as the table shows.
        const QString times[] = {QStringLiteral("2021-01-15T02:30"), QStringLiteral("2021-07-15T03:35")};
        for (int r = 0; r < 2; ++r) {
            const QJsonArray cells = ends[r].toArray();
            const TProfile &e = *entries[r];
            const QJsonObject date = cells[ProfileColDateTime].toObject();
            QVERIFY(date[QStringLiteral("date")].toBool());
            QCOMPARE(date[QStringLiteral("value")].toString(), times[r]);
            QCOMPARE(ProfileCellText(e, ProfileColDateTime), QString(times[r]).replace(u'T', u' '));
            // Column 0 was checked above. Each remaining cell must be a number where
            // ProfileColumnIsNumeric says so, and otherwise a string equal to the trimmed table
            // text.
            for (int c = 1; c < ProfileColumnCount; ++c) {
                const QJsonObject cell = cells[c].toObject();
                const QString text = ProfileCellText(e, c).trimmed();
                if (ProfileColumnIsNumeric(c)) {
                    QCOMPARE(cell[QStringLiteral("type")].toString(), QStringLiteral("n"));
                    const double value = cell[QStringLiteral("value")].toDouble();
                    // The exact value; the table shows it rounded.
                    QCOMPARE(value, ProfileCellNumber(e, c));
                    // The digits after the point in the table text (3 for 3.085) set the rounding
                    // that the stored exact value must reproduce.
                    const int decimals = text.size() - text.indexOf(u'.') - 1;
                    QCOMPARE(QString::number(value, 'f', text.contains(u'.') ? decimals : 0), text);
                } else {
                    QCOMPARE(cell[QStringLiteral("type")].toString(), QStringLiteral("s"));
                    QCOMPARE(cell[QStringLiteral("value")].toString(), text);
                }
            }
        }
        // Multiplier 3 leaves a fourth decimal that the number keeps.
        QCOMPARE(rows.last().toArray()[1].toObject()[QStringLiteral("value")].toDouble(), 1239 * 3 / 10000.0);
        // The number format gives three decimals while the value keeps 0.3717 (1239 × 3 / 10000,
        // the first power of entry 5). A spreadsheet therefore shows 0.372, just as the table
        // does.
        QCOMPARE(rows.last().toArray()[1].toObject()[QStringLiteral("format")].toString(), QStringLiteral("0.000"));

        // A sensor message stays text.
        const QJsonObject sensor = readWorkbook(path, {QStringLiteral("3")})[QStringLiteral("rows")]
                                       .toArray()[0]
                                       .toArray()[ProfileColTemperature]
                                       .toObject();
        // Worksheet row 3 is entry 1, whose temperature is the no-sensor value.
        QCOMPARE(sensor[QStringLiteral("value")].toString(), ProfileTexts::NoSensor);
    }

    void csvReadBack_data()
    {
        QTest::addColumn<QChar>("decimal");
        QTest::newRow("comma") << QChar(u',');
        QTest::newRow("point") << QChar(u'.');
    }
    // Writes the sample as CSV with the row's decimal separator and reads it back by plain
    // splitting. The file is UTF-8 with a byte order mark, with CRLF line ends, ';' between fields
    // and a header of the column titles.
    void csvReadBack()
    {
        QFETCH(QChar, decimal);
        const QList<TProfile> profile = sampleProfile();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("profil.csv"));
        QString reason;
        QVERIFY2(ExportProfileCsv(path, profile, decimal, &reason), qPrintable(reason));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // The file must start with the UTF-8 byte order mark, which is cut off before decoding.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), profile.size() + 1);
        QCOMPARE(lines.first().split(u';'), titles());
        for (int r = 0; r < profile.size(); ++r) {
            const QStringList fields = lines[r + 1].split(u';');
            QCOMPARE(fields.size(), ProfileColumnCount);
            for (int c = 0; c < ProfileColumnCount; ++c) {
                const QString text = ProfileCellText(profile[r], c).trimmed();
                const double number = ProfileCellNumber(profile[r], c);
                // Cells without a number (NaN) and the date column are written as the table's
                // text; every other cell must parse as a number.
                if (std::isnan(number) || c == ProfileColDateTime) {
                    QCOMPARE(fields[c], text);
                    continue;
                }
                // Numbers carry the chosen separator and no other.
                QVERIFY(!fields[c].contains(decimal == u',' ? u'.' : u','));
                bool ok = false;
                const double value = QString(fields[c]).replace(decimal, u'.').toDouble(&ok);
                QVERIFY2(ok, qPrintable(fields[c]));
                // The parsed value, printed with as many decimals as the table text has, must
                // equal that text, so the CSV keeps at least the shown precision.
                QCOMPARE(QString::number(value, 'f', text.contains(u'.') ? text.size() - text.indexOf(u'.') - 1 : 0),
                         text);
            }
        }
    }

    // A power shows the same text wherever it is shown: the .pro file, the
    // table, the CSV and the workbook, where the cell holds the exact value
    // and its number format does the rounding (as a spreadsheet shows it:
    // the value to 15 significant digits, an exact half away from zero).
    void sameValueSameText_data()
    {
        // Each power is raw × multiplier × 0.0001 kW. 75 × 1 and 1 × 75 both give 0.0075, which
        // must round up to 0.008. 1234 × 3 gives 0.3702, which stays 0.370. 65535 × 65535 =
        // 4294836225 gives 429483.6225, shown as 429483.623.
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.0075 kW: half up") << 75 << 1 << "0.008";
        QTest::newRow("0.0075 kW the other way round") << 1 << 75 << "0.008";
        QTest::newRow("0.0085 kW: half up, not to even") << 85 << 1 << "0.009";
        QTest::newRow("0.0005 kW") << 5 << 1 << "0.001";
        QTest::newRow("3.0825 kW") << 1233 << 25 << "3.083";
        QTest::newRow("just under a half") << 1234 << 3 << "0.370";
        QTest::newRow("multiplier 10") << 1234 << 10 << "1.234";
        QTest::newRow("largest") << 65535 << 65535 << "429483.623";
    }
    // The same raw power goes into PPL1 and QML3, the first and twelfth powers. Each rendering
    // must give the row's text: fields 1 and 12 of the .pro line, the table cell, field 1 of the
    // CSV data line with a comma, and workbook cell B2 as ShowCell rounds it.
    void sameValueSameText()
    {
        QFETCH(int, raw);
        QFETCH(int, multiplier);
        QFETCH(QString, text);
        TProfile e{};
        e.DateTime = stamp(2021, 1, 15, 2, 30);
        e.Multiplier = quint16(multiplier);
        e.Power.PPL1 = quint16(raw);
        e.Power.QML3 = quint16(raw);

        QCOMPARE(ProfileToLine(e).split(u';')[1].trimmed(), text);
        QCOMPARE(ProfileToLine(e).split(u';')[12].trimmed(), text);
        QCOMPARE(ProfileCellText(e, ProfileColFirstPower).trimmed(), text);
        const QString csv = QString::fromUtf8(ProfileToCsv({e}, u',')).split(QStringLiteral("\r\n"))[1];
        QCOMPARE(csv.split(u';')[1], QString(text).replace(u'.', u','));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("half.xlsx"));
        QVERIFY(ExportProfileXlsx(path, {e}, nullptr));
        QProcess python;
        // ShowCell prints B2 from the stored value and its number format alone, as a spreadsheet
        // would, without this library's formatting.
        python.start(python3(), {QStringLiteral("-c"), QString::fromLatin1(ShowCell), path});
        QVERIFY(python.waitForFinished(60000));
        QCOMPARE(python.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(python.readAllStandardOutput()).trimmed(), text);
    }

    // The default CSV separator follows the locale: a comma for Polish, a point for US English.
    void defaultDecimal()
    {
        QCOMPARE(DefaultCsvDecimal(QLocale(QLocale::Polish, QLocale::Poland)), QChar(u','));
        QCOMPARE(DefaultCsvDecimal(QLocale(QLocale::English, QLocale::UnitedStates)), QChar(u'.'));
    }

    // Each format gets two targets. One is a file inside a folder that does not exist, whose
    // reason must start with "Folder ". The other is the name of the folder the slot creates,
    // whose reason must be SaveText::IsFolder with the native path.
    void failedExportLeavesNoFile_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reasonStart");
        const QString missing = QStringLiteral("brak/profil.");
        const QString folder = QStringLiteral("folder");
        for (const bool xlsx : {true, false}) {
            const QString ext = xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
            QTest::addRow("%s, missing folder", qPrintable(ext)) << xlsx << missing + ext << QStringLiteral("Folder ");
            QTest::addRow("%s, name of a folder", qPrintable(ext)) << xlsx << folder << QString();
        }
    }
    void failedExportLeavesNoFile()
    {
        QFETCH(bool, xlsx);
        QFETCH(QString, target);
        QFETCH(QString, reasonStart);
        QTemporaryDir dir;
        // Creates the folder that the second kind of target names; it must exist before the export
        // runs.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = dir.filePath(target);
        QString reason;
        // Both exports take the same path and report the failure through reason.
        const bool ok = xlsx ? ExportProfileXlsx(path, sampleProfile(), &reason)
                             : ExportProfileCsv(path, sampleProfile(), u',', &reason);
        QVERIFY(!ok);
        QVERIFY(!reason.isEmpty());
        if (!reasonStart.isEmpty())
            QVERIFY2(reason.startsWith(reasonStart), qPrintable(reason));
        else
            QCOMPARE(reason, SaveText::IsFolder.arg(QDir::toNativeSeparators(path)));
        // Only the folder made above: nothing written beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("folder")});
        // If the target is the created folder it must still be empty; a target that is not a
        // folder passes here, since the listing above already showed nothing was written.
        QVERIFY(QDir(path).isEmpty() || !QFileInfo(path).isDir());
    }
};

QTEST_GUILESS_MAIN(TestProfileExport)
#include "tst_profileexport.moc"
