// The programs' numbers under a Polish system: the C library's numeric
// category stays "C" (printf and strtod use '.'), set before the application
// object as qzm-bench does and restored after anything sets the locale
// again; the rest of the locale (texts, the system's number format) stays
// the system's.

#include <QtTest>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "modbus/numberlocale.h"

namespace
{

const char *const Polish = "pl_PL.UTF-8";

QByteArray printed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

class TestNumberLocale : public QObject
{
    Q_OBJECT

    void verifyCNumbers()
    {
        QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C"));
        QCOMPARE(printed(8.636), QByteArray("8.636"));
        QCOMPARE(std::strtod("8.636", nullptr), 8.636);
        QCOMPARE(QLocale().toString(8.5), QStringLiteral("8.5"));
        // Only the numbers: texts and the system's own format stay Polish.
        QCOMPARE(QByteArray(std::setlocale(LC_CTYPE, nullptr)), QByteArray(Polish));
        QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
    }

private slots:
    void initTestCase()
    {
        if (!QByteArray(std::setlocale(LC_CTYPE, nullptr)).startsWith("pl_PL"))
            QFAIL("runs under LANG=pl_PL.UTF-8, as ctest starts it (scripts/deps.sh generates that locale)");
    }

    // main() made the application object after the routine.
    void holdAfterTheApplicationObject() { verifyCNumbers(); }

    void restoredAfterTheLocaleIsSetAgain()
    {
        // As the application object (or a library like GTK) does.
        std::setlocale(LC_ALL, "");
        QCOMPARE(printed(8.636), QByteArray("8,636"));
        UseCNumberFormats();
        verifyCNumbers();
    }
};

// Run with LANG and LC_ALL pl_PL.UTF-8 (tst_numberlocale.cmake).
int main(int argc, char *argv[])
{
    UseCNumberFormats();
    // Takes the locale from the environment.
    QCoreApplication app(argc, argv);
    TestNumberLocale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numberlocale.moc"
