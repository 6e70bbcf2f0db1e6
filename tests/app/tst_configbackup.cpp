// Backups before a configuration write: each one a file of its own, whole,
// never replacing another, also when several are saved in the same second
// at the same moment.

#include <QtTest>

#include <thread>
#include <vector>

#include "app/configbackup.h"
#include "device/configfile.h"

namespace
{

// Marks a record with n by storing 100 + n as its rated voltage; numberIn reads it back, so
// configNo(2) saved and loaded gives 2.
TConfig configNo(int n)
{
    TConfig cfg{};
    cfg.Control.RatedVoltage = quint16(100 + n);
    return cfg;
}

// Gives -1 when the file cannot be loaded, so a broken backup never matches any writer's number.
int numberIn(const QString &path)
{
    TConfig cfg{};
    return LoadConfigFile(path, cfg) ? cfg.Control.RatedVoltage - 100 : -1;
}

} // namespace

class tst_ConfigBackup : public QObject
{
    Q_OBJECT

    const QDateTime when = QDateTime(QDate(2024, 7, 1), QTime(12, 34, 56));

private slots:
    // Two saves with the same time and serial number: the first takes the bare date-time name, the
    // second gets the suffix _2, and each file keeps its own record.
    void sameSecondGetsNumbers()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("021-1234567/"));
        QString error;
        QCOMPARE(SaveConfigBackup(root.path(), QStringLiteral("021-1234567"), when, configNo(1), &error),
                 folder + QStringLiteral("2024-07-01_12-34-56.qzm"));
        QCOMPARE(SaveConfigBackup(root.path(), QStringLiteral("021-1234567"), when, configNo(2), &error),
                 folder + QStringLiteral("2024-07-01_12-34-56_2.qzm"));
        QVERIFY(error.isEmpty());
        QCOMPARE(numberIn(folder + QStringLiteral("2024-07-01_12-34-56.qzm")), 1);
        QCOMPARE(numberIn(folder + QStringLiteral("2024-07-01_12-34-56_2.qzm")), 2);
        // A backup holds a whole record, ConfigFileSize bytes.
        QCOMPARE(QFileInfo(folder + QStringLiteral("2024-07-01_12-34-56_2.qzm")).size(), qint64(ConfigFileSize));
        // Nothing but the backups is left in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // No serial number: a folder of its own.
        QCOMPARE(SaveConfigBackup(root.path(), QString(), when, configNo(3), &error),
                 root.filePath(QStringLiteral("bez-numeru/2024-07-01_12-34-56.qzm")));
    }

    // Eight threads save at once with the same time and serial number. Each must get a path of its
    // own holding its own number, and the folder must end with exactly eight files.
    void savedAtTheSameMomentNeverShareAFile()
    {
        QTemporaryDir root;
        constexpr int Writers = 8;
        std::vector<QString> paths(Writers);
        std::vector<std::thread> writers;
        for (int i = 0; i < Writers; ++i)
            writers.emplace_back([&, i] {
                QString error;
                paths[i] = SaveConfigBackup(root.path(), QStringLiteral("021-1234567"), when, configNo(i), &error);
            });
        for (std::thread &t : writers)
            t.join();
        // The paths are distinct when the set has as many entries as there were writers.
        QCOMPARE(QSet<QString>(paths.cbegin(), paths.cend()).size(), Writers);
        for (int i = 0; i < Writers; ++i)
            QCOMPARE(numberIn(paths[i]), i);
        QCOMPARE(QDir(root.filePath(QStringLiteral("021-1234567"))).entryList(QDir::Files | QDir::Hidden).size(),
                 Writers);
    }

    // When the serial number's folder cannot be made, nothing is saved. The returned path is
    // empty, and the error gives the intended file in native separators together with the folder
    // reason.
    void unwritableFolderSaysWhy()
    {
        QTemporaryDir root;
        // A plain file where the serial number's folder should be.
        QFile plain(root.filePath(QStringLiteral("021-1234567")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QString error;
        QVERIFY(SaveConfigBackup(root.path(), QStringLiteral("021-1234567"), when, configNo(1), &error).isEmpty());
        QCOMPARE(error, ConfigBackupText::SaveFailed.arg(
                            QDir::toNativeSeparators(root.filePath(QStringLiteral("021-1234567/2024-07-01_12-34-56.qzm"))),
                            ConfigBackupText::FolderFailed));
    }
};

QTEST_GUILESS_MAIN(tst_ConfigBackup)
#include "tst_configbackup.moc"
