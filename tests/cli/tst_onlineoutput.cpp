// Online output formats on records the simulator does not produce: sensor
// texts, negative values, and the shape of CSV against its header.

#include <QtTest>

#include "cli/onlineoutput.h"

class TestOnlineOutput : public QObject
{
    Q_OBJECT

private slots:
    // The raw temperature is in tenths of a degree. The rows -2730 and -3000 must come out as the
    // sensor texts in both JSON and CSV. -2729, one step above, must come out as the number
    // -272.9.
    void sensorTextsAndSigns_data()
    {
        QTest::addColumn<int>("temperature");
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QString>("csv");
        QTest::newRow("no sensor") << -2730 << QJsonValue(QStringLiteral("Brak czujnika!")) << "Brak czujnika!";
        QTest::newRow("sensor crc") << -3000 << QJsonValue(QStringLiteral("Błąd CRC czujnika!"))
                                    << "Błąd CRC czujnika!";
        QTest::newRow("below zero") << -2729 << QJsonValue(-272.9) << "-272.9";
    }
    void sensorTextsAndSigns()
    {
        QFETCH(int, temperature);
        QFETCH(QJsonValue, json);
        QFETCH(QString, csv);
        // The zeroed record gets only the fields under test: a temperature, a negative current and
        // a negative tg.
        TOnline o{};
        o.Temperature = qint16(temperature);
        o.Current.IL2 = -5;       // -0.05 A
        o.PowerFactor.Tg = -1234; // capacitive
        const QDateTime t(QDate(2024, 7, 1), QTime(12, 0));

        QJsonParseError error;
        // Each JSON record is one object that ends in a newline, so the output can be read line by
        // line.
        const QByteArray line = OnlineJsonLine(o, 7, t).toUtf8();
        QVERIFY(line.endsWith("}\n"));
        const QJsonObject doc = QJsonDocument::fromJson(line, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.value("cycle").toInt(), 7);
        QCOMPARE(doc.value("time").toString(), QStringLiteral("2024-07-01T12:00:00"));
        QCOMPARE(doc.value("other").toObject().value("temperature_C"), json);
        QCOMPARE(doc.value("currents").toObject().value("L2").toObject().value("I_A").toDouble(), -0.05);
        // The raw tg of -1234 in thousandths must give -1.234, with its sign kept.
        QCOMPARE(doc.value("factors").toObject().value("total").toObject().value("tg").toDouble(), -1.234);
        // The window's dashes are no values.
        QVERIFY(!doc.value("power").toObject().value("L1").toObject().contains("P15_kW"));
        QVERIFY(!doc.value("voltages").toObject().value("total").toObject().contains("U_V"));

        // Header and record are trimmed of their line end before splitting, so that the last field
        // compares without "\n".
        const QStringList header = OnlineCsvHeader().trimmed().split(QLatin1Char(','));
        const QStringList fields = OnlineCsvLine(o, 7, t).trimmed().split(QLatin1Char(','));
        QCOMPARE(fields.size(), header.size());
        // The set is as large as the list only when no header name repeats, which indexOf needs to
        // find the one right column.
        QCOMPARE(QSet<QString>(header.cbegin(), header.cend()).size(), header.size());
        QCOMPARE(fields.at(header.indexOf("other.temperature_C")), csv);
        QCOMPARE(fields.at(header.indexOf("currents.L2.I_A")), QStringLiteral("-0.05"));
    }

    void textReportKeepsTheWindowsLayout()
    {
        TOnline o{};
        o.Temperature = -2730;
        const QString text = OnlineTextReport(o, 1, QDateTime(QDate(2024, 7, 1), QTime(12, 0)));
        // The report opens with the cycle number and the date and time in ISO form, with a space
        // in place of the T.
        QVERIFY(text.startsWith(QStringLiteral("Cykl 1, 2024-07-01 12:00:00\n")));
        // Each table's page title must stand on a line of its own.
        for (int t = 0; t < OnlineTableCount; ++t)
            QVERIFY(text.contains(QLatin1Char('\n') + OnlineTableDef(TOnlineTable(t)).page + QLatin1Char('\n')));
        QVERIFY(text.contains(QStringLiteral("Brak czujnika!")));
        // Row 7 of the voltages: dash, dash, asymmetry.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\n-\\s+-\\s+0\\.00\\n"))));
    }
};

QTEST_GUILESS_MAIN(TestOnlineOutput)
#include "tst_onlineoutput.moc"
