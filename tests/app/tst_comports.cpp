/*
 * Checks the port-list helpers against a fake system list. The port tests install their own source
 * of raw entries through setSystemPortSource, and cleanup clears it after every test so no list
 * reaches the next. The rows fix several behaviours: how raw entries become sorted "COM n" names,
 * how a count of zero falls back to the system list while a positive count gives a fixed numbered
 * list, how a number is read back from a name, how text is cut before a delimiter, and which list
 * index is chosen.
 */
#include <QtTest>

#include "app/comports.h"

using namespace ComPorts;

class tst_ComPorts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setSystemPortSource({}); }
    void systemPorts_data();
    void systemPorts();
    void fixedList();
    void comNumber_data();
    void comNumber();
    void copyBefore_data();
    void copyBefore();
    void indexToSelect();
};

void tst_ComPorts::systemPorts_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    // Sorting is by number, not by text, so COM10 follows COM3 although it would come first as a
    // string; both COM3 entries stay.
    QTest::newRow("numeric order, duplicate kept")
        << QStringList{"COM10", "COM3", "COM3"} << QStringList{"COM 3", "COM 3", "COM 10"};
    // LPT1 lacks the prefix, and COMX and COM have no number; only COM5 is listed.
    QTest::newRow("entries without COM or number skipped")
        << QStringList{"LPT1", "COMX", "COM", "COM5"} << QStringList{"COM 5"};
    QTest::newRow("blanks around the number") << QStringList{" COM 12 "} << QStringList{"COM 12"};
    // 0 and -2 are dropped because port numbers start at 1.
    QTest::newRow("no port number below 1") << QStringList{"COM0", "COM-2", "COM2"} << QStringList{"COM 2"};
    QTest::newRow("nothing present") << QStringList{} << QStringList{};
}

void tst_ComPorts::systemPorts()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    setSystemPortSource([=] { return entries; });
    QCOMPARE(GetSystemComPorts(), expected);
    // With a count of 0, the list offered is the same as the system one.
    QCOMPARE(GetComPortList(0), expected);
}

void tst_ComPorts::fixedList()
{
    setSystemPortSource([] { return QStringList{"COM40"}; });
    // A count of 16 gives COM 1 to COM 16 whatever the system reports, so COM40 is not in it.
    const QStringList list = GetComPortList(16);
    QCOMPARE(list.size(), 16);
    QCOMPARE(list.first(), QStringLiteral("COM 1"));
    QCOMPARE(list.last(), QStringLiteral("COM 16"));
}

void tst_ComPorts::comNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");

    QTest::newRow("port") << "COM 7" << 7;
    // 65535 is the largest number accepted; one more gives -1, as do an empty text and 0.
    QTest::newRow("large") << "COM 65535" << 65535;
    QTest::newRow("too large") << "COM 65536" << -1;
    QTest::newRow("nothing selected") << "" << -1;
    QTest::newRow("zero") << "COM 0" << -1;
    // Text without the COM prefix is still read as a number.
    QTest::newRow("bare number") << "12" << 12;
}

void tst_ComPorts::comNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(GetComNumber(text), number);
}

void tst_ComPorts::copyBefore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("expected");

    // Only the text before the first delimiter is returned, so 2021-03-04 gives 2021; with no
    // delimiter, or with one at the start, the result is empty.
    QTest::newRow("first occurrence") << "2021-03-04"
                                      << "-"
                                      << "2021";
    QTest::newRow("missing delimiter") << "2021"
                                       << "-"
                                       << "";
    QTest::newRow("delimiter first") << ";x"
                                     << ";"
                                     << "";
}

void tst_ComPorts::copyBefore()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QString, expected);
    QCOMPARE(CopyBefore(text, delimiter), expected);
}

void tst_ComPorts::indexToSelect()
{
    const QStringList items{"1.0.0", "1.1.0", "1.2.0", "1.3.0"};
    // A present item gives its own index, 1 for 1.1.0. A missing one gives the fallback 2 while
    // that is a valid index, and -1 when the fallback is 4 (past the last of four items), when it
    // is -1, or when the list is empty.
    QCOMPARE(IndexToSelect(items, "1.1.0", 2), 1);
    QCOMPARE(IndexToSelect(items, "9.9.9", 2), 2);
    QCOMPARE(IndexToSelect(items, "9.9.9", 4), -1);
    QCOMPARE(IndexToSelect(items, "9.9.9", -1), -1);
    QCOMPARE(IndexToSelect({}, "COM 1", 0), -1);
}

QTEST_GUILESS_MAIN(tst_ComPorts)
#include "tst_comports.moc"
