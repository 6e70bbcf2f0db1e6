/*
 * Checks loading and saving of a configuration file, which is the record image optionally followed
 * by one byte per output-state flag. A known image is loaded, saved again and compared byte for
 * byte, and a file of the image alone is accepted without touching the flags. Files of wrong
 * length, with bad flags or named as a profile are refused with a reason, and the caller's record
 * and flags stay as they were. A save into an unwritable folder must fail and leave the old file
 * intact. All slots share one temporary directory made once for the test case.
 */
#include <QtTest>

#include "device/configfile.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

namespace
{

// A file of distinct bytes: Control.Tg = -500, Special.SN = 12345678, and a
// mix of output flags.
const QByteArray Golden = QByteArray::fromHex("030a0cfe1f262d343b424950575e656c737a81888f969da4abb2b9c0c7ced5dc"
                                              "e3eaf1f8ff060d141b222930373e454c535a61686f767d848b9299a0a7aeb5bc"
                                              "c3cad1d8dfe6edf4fb020910171e252c333a41484f565d646b727980878e959c"
                                              "a3aab1b8bfc6cdd4dbe2e9f0f7fe050c131a21282f363d444b525960676e757c"
                                              "838a91989fa6adb4bbc2c9d0d7dee5ecf3fa01080f161d242b323940474e555c"
                                              "636a71787f868d949ba2a9b0b7bec5ccd3dae1e8eff6fd040b121920272e353c"
                                              "434a51585f666d744e61bc00979ea5acb3bac1c8cfd601000001010100000100"
                                              "0000000000000001010100010100");

// Yields an empty array when the file cannot be opened, so a missing file never equals a non-empty
// expectation.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Raw bytes of the record, used to prove a refused load wrote nothing into it.
QByteArray recordBytes(const TConfig &cfg)
{
    return QByteArray(reinterpret_cast<const char *>(&cfg), sizeof cfg);
}

TConfig filledConfig()
{
    TConfig cfg;
    // Every byte set to 0x5A, so any field a failed load overwrote would show.
    std::memset(&cfg, 0x5A, sizeof cfg);
    return cfg;
}

TOutputStates filledStates()
{
    TOutputStates s;
    // Every flag pair set to true, so a load that changes them is caught by comparison.
    s.fill({true, true});
    return s;
}

} // namespace

class TestConfigFile : public QObject
{
    Q_OBJECT
private:
    // Created once, and removed with the test object together with every file the slots put in it.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Known bytes loaded and saved again come out identical.
    void goldenRoundTrip()
    {
        // Size is checked first so a bad table fails here rather than in the loaders.
        QCOMPARE(Golden.size(), ConfigFileSize);
        QVERIFY(writeAll(path("golden.qzm"), Golden));

        TConfig cfg{};
        TOutputStates states{};
        QVERIFY(LoadConfigFile(path("golden.qzm"), cfg));
        QVERIFY(LoadOutputStates(path("golden.qzm"), states));
        // Fields near the start, in the middle and at the end of the record, to catch a shifted
        // layout.
        QCOMPARE(cfg.UnlockWrite, quint16(0x0a03));
        QCOMPARE(cfg.Control.Tg, qint16(-500));
        QCOMPARE(cfg.Special.SN, 12345678u);
        QCOMPARE(cfg.Special.ProductionDate.Day, quint16(0xd6cf));
        // Flags follow the record. The outputs checked show both orders of ChangeState and State.
        QVERIFY(states[0].ChangeState && !states[0].State);
        QVERIFY(!states[1].ChangeState && states[1].State);
        QVERIFY(states[11].ChangeState && !states[11].State);

        QVERIFY(SaveConfigFile(path("again.qzm"), cfg, states));
        QCOMPARE(readAll(path("again.qzm")), Golden);

        // The flags alone, rewritten into a copy, change only their bytes.
        QVERIFY(SaveOutputStates(path("again.qzm"), filledStates()));
        const QByteArray flagged = readAll(path("again.qzm"));
        QCOMPARE(flagged.left(ConfigImageSize), Golden.left(ConfigImageSize));
        // Each true flag is stored as one byte of value 1.
        QCOMPARE(flagged.mid(ConfigImageSize), QByteArray(OutputStatesImageSize, '\1'));
    }

    // A file without flags (an older program's) fills the record and
    // leaves the flags as they were.
    void fileWithoutFlags()
    {
        // Only the record part, with no flag bytes.
        QVERIFY(writeAll(path("old.qzm"), Golden.left(ConfigImageSize)));
        TConfig cfg = filledConfig();
        TOutputStates states = filledStates();
        QString error;
        QVERIFY(LoadConfigFile(path("old.qzm"), cfg, states, &error));
        QVERIFY(error.isEmpty());
        // Re-encoding the loaded record must give back the same bytes.
        QCOMPARE(ConfigToFileBytes(cfg), Golden.left(ConfigImageSize));
        QVERIFY(states == filledStates());
    }

    // Anything but the two lengths, a profile, flags other than 0 and 1, or
    // a file that cannot be read: refused with the name and the reason, and
    // nothing changes.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // null: no file of that name is written
        QTest::addColumn<QString>("reason");
        const QString size = ConfigFileText::WrongSize;
        QTest::newRow("empty") << "empty.qzm" << QByteArray("") << size.arg(0);
        // 101 ends mid-word and 202 mid-SN; neither equals an accepted length.
        QTest::newRow("ends inside a word") << "cut.qzm" << Golden.left(101) << size.arg(101);
        QTest::newRow("ends inside SN") << "cut2.qzm" << Golden.left(202) << size.arg(202);
        QTest::newRow("three flag bytes") << "flags3.qzm" << Golden.left(ConfigImageSize + 3)
                                          << size.arg(ConfigImageSize + 3);
        QTest::newRow("one byte too many") << "long.qzm" << Golden + '\0' << size.arg(ConfigFileSize + 1);
        QTest::newRow("10 MB") << "big.qzm" << QByteArray(10 * 1024 * 1024, '\1') << size.arg(10 * 1024 * 1024);
        QByteArray text(ConfigFileSize, 'a');
        // Right length, but the flag bytes are 'a' rather than 0 or 1.
        QTest::newRow("text of the right length") << "text.qzm" << text << ConfigFileText::BadFlags;
        // Valid bytes are still refused because of the profile name.
        QTest::newRow("a profile") << "month.pro" << Golden << ConfigFileText::ProfileFile;
        QTest::newRow("missing") << "missing.qzm" << QByteArray() << ConfigFileText::CannotOpen;
        QTest::newRow("a folder") << "folder.qzm" << QByteArray() << ConfigFileText::CannotOpen;
    }
    void refusedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // Runs for each row; after the first row the folder already exists and mkdir just fails.
        QDir(dir.path()).mkdir("folder.qzm");
        // QByteArray("") is empty but not null, so the "empty" row still writes a zero-length
        // file.
        if (!bytes.isNull())
            QVERIFY(writeAll(path(name), bytes));
        TConfig cfg = filledConfig();
        TOutputStates states = filledStates();
        QString error;
        QVERIFY(!LoadConfigFile(path(name), cfg, states, &error));
        // The message holds the path in native separators and the row's reason.
        QCOMPARE(error, ConfigFileText::LoadFailedBecause.arg(QDir::toNativeSeparators(path(name)), reason));
        // The other load overloads must refuse the same file.
        QVERIFY(!LoadConfigFile(path(name), cfg));
        QVERIFY(!LoadOutputStates(path(name), states));
        QCOMPARE(recordBytes(cfg), recordBytes(filledConfig()));
        QVERIFY(states == filledStates());
    }

    // A save that cannot be written reports failure and leaves the old file.
    void failedSaveKeepsOldFile()
    {
        const QString folder = path("locked");
        QVERIFY(QDir(dir.path()).mkdir("locked"));
        const QString file = folder + "/old.qzm";
        QVERIFY(writeAll(file, Golden));
        // Owner may read and enter the folder but not create or replace files in it.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        bool immutable = false;
        // If the folder still takes writes, permissions do not bind this user.
        if (QFileInfo(folder).isWritable() || QFile(folder + "/probe").open(QIODevice::WriteOnly)) {
            // Permissions do not bind this user (root): make the folder immutable.
            QFile::remove(folder + "/probe");
            immutable = QProcess::execute("chattr", {"+i", folder}) == 0;
            if (!immutable) {
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                // Write permission is restored before skipping so the temporary directory can be
                // removed.
                QSKIP("cannot make a folder read-only for this user");
            }
        }
        TConfig cfg{};
        // Results are kept and asserted only after the folder is unlocked, because a failing
        // QVERIFY returns at once.
        const bool saved = SaveConfigFile(file, cfg, {});
        const bool flagsSaved = SaveOutputStates(file, filledStates());
        if (immutable)
            QProcess::execute("chattr", {"-i", folder});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved);
        QVERIFY(!flagsSaved);
        // The old contents must survive both failed saves.
        QCOMPARE(readAll(file), Golden);
    }

    void extension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("none") << "/a/cfg"
                              << "/a/cfg.qzm";
        // A dot in a folder name is not taken as the file's extension.
        QTest::newRow("dotted folder") << "/a.b/cfg"
                                       << "/a.b/cfg.qzm";
        // An extension the user typed is kept, not replaced.
        QTest::newRow("own") << "/a/cfg.bin"
                             << "/a/cfg.bin";
        QTest::newRow("qzm") << "cfg.qzm"
                             << "cfg.qzm";
    }
    void extension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QCOMPARE(WithConfigExtension(typed), saved);
    }
};

// Creates only a core application, with no GUI.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
