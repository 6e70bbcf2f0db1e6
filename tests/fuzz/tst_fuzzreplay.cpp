// Every input of the fuzz corpus (the seeds and every finding kept there)
// through the checks of its fuzz target, built with the ordinary compiler and
// sanitizers: a finding stays fixed without clang. Findings not fixed yet
// wait in open/<target>/ as expected failures; once one passes, move it to
// corpus/<target>/.

#include <QtTest>

#include "fuzzcheck.h"

class TestFuzzReplay : public QObject
{
    Q_OBJECT

    static QDir fuzzDir(const QString &sub)
    {
        return QDir(qEnvironmentVariable("QZM_SOURCE_DIR") + QStringLiteral("/tests/fuzz/") + sub);
    }

private slots:
    void everyTargetHasSeeds()
    {
        const QDir corpus = fuzzDir(QStringLiteral("corpus"));
        QVERIFY2(corpus.exists(), qPrintable(corpus.path()));
        for (const auto &[name, fn] : qzm::fuzz::Targets()) {
            const QDir dir(corpus.filePath(QString::fromStdString(name)));
            QVERIFY2(!dir.entryList(QDir::Files).isEmpty(), name.c_str());
        }
    }

    void replay_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("open");
        for (const QString &sub : {QStringLiteral("corpus"), QStringLiteral("open")}) {
            for (const auto &[name, fn] : qzm::fuzz::Targets()) {
                const QString target = QString::fromStdString(name);
                const QDir dir(fuzzDir(sub).filePath(target));
                for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
                    QTest::newRow(qPrintable(sub + u'/' + target + u'/' + file))
                        << target << dir.filePath(file) << (sub == QLatin1String("open"));
            }
        }
    }
    void replay()
    {
        QFETCH(QString, target);
        QFETCH(QString, file);
        QFETCH(bool, open);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const auto fn = qzm::fuzz::Targets().at(target.toStdString());
        QString failure;
        try {
            fn(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        } catch (const qzm::fuzz::CheckFailed &e) {
            failure = QString::fromStdString(e.what());
        }
        if (open)
            QEXPECT_FAIL("", "open finding, see tests/fuzz/README.md", Continue);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
