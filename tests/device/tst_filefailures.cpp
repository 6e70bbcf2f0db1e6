// Saving configuration (*.qzm), profile (*.pro), settings files and exports
// where the save cannot succeed: a folder nobody may write into, a file
// system without room and a read-only file system. The save reports the
// failure with the reason in the operator's words, and the file that was
// there before is left exactly as it was. Saving over a file that is there
// succeeds and replaces all of it.
//
// Root ignores folder permissions, so a read-only folder is made immutable
// (chattr +i); the full and the read-only file systems are small tmpfs
// mounted by the test; where that is not possible the case is skipped with
// the reason.

#include <QtTest>

#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

#include "device/configfile.h"
#include "modbus/inifile.h"
#include "device/atomicsave.h"
#include "profile/profileexport.h"
#include "profile/profilefile.h"

namespace
{

const QByteArray kExisting = "the file that was there before\r\n" + QByteArray(300, 'x');

TConfig sampleConfig()
{
    TConfig cfg{};
    cfg.UnlockWrite = 0x5AA5;
    cfg.Control.Tg = -123;
    cfg.Control.RatedVoltage = 400;
    cfg.Outputs[11].Mode = 12;
    cfg.Special.SN = 1234567;
    return cfg;
}

QList<TProfile> sampleProfile(int count)
{
    QList<TProfile> entries;
    for (int i = 0; i < count; ++i) {
        TProfile e{};
        e.DateTime = (21u << 24) | (10u << 18) | (6u << 12) | (10u << 6) | quint32(i % 60);
        e.Power.PPL1 = quint16(1000 + i);
        e.Temperature = -5;
        e.Multiplier = 10;
        entries << e;
    }
    return entries;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

enum Kind { Qzm, ProSmall, ProLarge, Ini, Xlsx, Csv };
enum Place { ReadOnlyFolder, FullDisk, ReadOnlyDisk };

QString extension(Kind kind)
{
    switch (kind) {
    case Qzm:
        return QStringLiteral("qzm");
    case Ini:
        return QStringLiteral("ini");
    case Xlsx:
        return QStringLiteral("xlsx");
    case Csv:
        return QStringLiteral("csv");
    default:
        return QStringLiteral("pro");
    }
}

// The reason the last save gave (settings files give none).
QString lastReason;

// Saves the given kind of file; false when the save reports a failure.
bool save(Kind kind, const QString &path)
{
    switch (kind) {
    case Qzm: {
        TOutputStates states{};
        states[3] = {true, true};
        return SaveConfigFile(path, sampleConfig(), states, &lastReason) && SaveOutputStates(path, states);
    }
    case ProSmall:
    case ProLarge: {
        // One entry fits the write buffer; 200 entries are written at once.
        return SaveProfile(path, sampleProfile(kind == ProSmall ? 1 : 200),
                           QDateTime(QDate(2021, 10, 6), QTime(10, 15), Qt::UTC), &lastReason);
    }
    case Xlsx:
        return ExportProfileXlsx(path, sampleProfile(200), &lastReason);
    case Csv:
        return ExportProfileCsv(path, sampleProfile(200), u',', &lastReason);
    case Ini: {
        TIniFile ini;
        ini.setFileName(path);
        ini.writeString(QStringLiteral("Main"), QStringLiteral("ComPort"), QStringLiteral("'COM 3'"));
        return ini.save();
    }
    }
    return false;
}

bool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestFileFailures : public QObject
{
    Q_OBJECT

    // Undoes what made a folder unwritable, before its temporary folder goes.
    struct Release {
        QStringList immutable;
        QStringList mounts;
        ~Release()
        {
            for (const QString &folder : std::as_const(immutable))
                runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
            for (const QString &folder : std::as_const(mounts))
                ::umount2(qPrintable(folder), MNT_DETACH);
        }
    };

    // A folder in which no file can be created, holding `existing`.
    QString readOnlyFolder(const QTemporaryDir &dir, const QString &existing, Release &release, QString *skip)
    {
        const QString folder = dir.filePath(QStringLiteral("ro"));
        if (!QDir().mkpath(folder) || !writeAll(folder + u'/' + existing, kExisting))
            return {};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (::access(qPrintable(folder), W_OK) == 0) {
            // Root writes anyway: make the folder immutable instead.
            if (!runTool(QStringLiteral("chattr"), {QStringLiteral("+i"), folder})) {
                *skip = QStringLiteral("running as root and chattr +i is not available here");
                return {};
            }
            release.immutable << folder;
        }
        return folder;
    }

    // A small tmpfs of our own holding `existing`.
    QString smallFileSystem(const QTemporaryDir &dir, const QString &existing, Release &release, QString *skip)
    {
        const QString folder = dir.filePath(QStringLiteral("fs"));
        QDir().mkpath(folder);
        if (::mount("tmpfs", qPrintable(folder), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            *skip = QStringLiteral("cannot mount a tmpfs here (%1); needs root with CAP_SYS_ADMIN")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
        release.mounts << folder;
        if (!writeAll(folder + u'/' + existing, kExisting))
            return {};
        return folder;
    }

    // The tmpfs made read-only.
    QString readOnlyFileSystem(const QTemporaryDir &dir, const QString &existing, Release &release, QString *skip)
    {
        const QString folder = smallFileSystem(dir, existing, release, skip);
        if (folder.isEmpty())
            return {};
        if (::mount(nullptr, qPrintable(folder), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            *skip = QStringLiteral("cannot make the tmpfs read-only (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
        return folder;
    }

    // The tmpfs filled up to the last byte.
    QString fullFileSystem(const QTemporaryDir &dir, const QString &existing, Release &release, QString *skip)
    {
        const QString folder = smallFileSystem(dir, existing, release, skip);
        if (folder.isEmpty())
            return {};
        QFile filler(folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return {};
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("f", 1) == 1) {
        }
        filler.close();
        return folder;
    }

private slots:
    void failedSaveKeepsTheExistingFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("place");
        const std::pair<Kind, const char *> kinds[] = {
            {Qzm, "qzm"},      {ProSmall, "pro, 1 entry"}, {ProLarge, "pro, 200 entries"},
            {Ini, "settings"}, {Xlsx, "xlsx export"},      {Csv, "csv export"}};
        const std::pair<Place, const char *> places[] = {
            {ReadOnlyFolder, "read-only folder"}, {FullDisk, "full file system"}, {ReadOnlyDisk, "read-only file system"}};
        for (const auto &[kind, kindName] : kinds)
            for (const auto &[place, placeName] : places)
                QTest::addRow("%s, %s", kindName, placeName) << int(kind) << int(place);
    }
    void failedSaveKeepsTheExistingFile()
    {
        QFETCH(int, kind);
        QFETCH(int, place);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Release release;
        const QString name = QStringLiteral("existing.") + extension(Kind(kind));
        QString skip;
        const QString folder = place == ReadOnlyFolder ? readOnlyFolder(dir, name, release, &skip)
                               : place == FullDisk     ? fullFileSystem(dir, name, release, &skip)
                                                       : readOnlyFileSystem(dir, name, release, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY(!folder.isEmpty());
        const QString path = folder + u'/' + name;
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        lastReason.clear();
        QVERIFY2(!save(Kind(kind), path), "the save must report its failure");
        // It says why, in the operator's words (settings are saved unasked).
        const QString nativeFolder = QDir::toNativeSeparators(folder);
        const QString reason = place == ReadOnlyFolder ? SaveText::FolderNotWritable.arg(nativeFolder)
                               : place == FullDisk     ? SaveText::DiskFull
                                                       : SaveText::ReadOnlyDisk.arg(nativeFolder);
        if (kind != Ini)
            QCOMPARE(lastReason, reason);
        QCOMPARE(readAll(path), kExisting);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);

        // A new file fails there just as well, and leaves nothing.
        const QString fresh = folder + QStringLiteral("/new.") + extension(Kind(kind));
        lastReason.clear();
        QVERIFY(!save(Kind(kind), fresh));
        if (kind != Ini)
            QCOMPARE(lastReason, reason);
        QVERIFY(!QFileInfo::exists(fresh));
    }

    // Failures any user meets, without mounts: each with its own sentence.
    void reasonsWithoutMounts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        const QString tooLong = QString(300, u'd') + QStringLiteral(".");
        for (const Kind kind : {Qzm, ProLarge, Xlsx, Csv}) {
            const QString ext = extension(kind);
            QTest::addRow("%s, name too long", qPrintable(ext))
                << int(kind) << tooLong + ext << SaveText::NameTooLong.arg(QStringLiteral("%1/") + tooLong + ext);
            QTest::addRow("%s, missing folder", qPrintable(ext))
                << int(kind) << QStringLiteral("brak/plik.") + ext << SaveText::FolderMissing.arg(QStringLiteral("%1/brak"));
            QTest::addRow("%s, name of a folder", qPrintable(ext))
                << int(kind) << QStringLiteral("folder") << SaveText::IsFolder.arg(QStringLiteral("%1/folder"));
        }
    }
    void reasonsWithoutMounts()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        lastReason.clear();
        QVERIFY(!save(Kind(kind), dir.filePath(name)));
        QCOMPARE(lastReason, QDir::toNativeSeparators(reason.arg(dir.path())));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("folder")});
    }

    // A system error without words of its own still gives a Polish sentence,
    // with the number to look up.
    void otherSystemErrors_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        const QString file = QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("p.pro")));
        QTest::newRow("EIO") << EIO << SaveText::DeviceError;
        QTest::newRow("EMFILE") << EMFILE << SaveText::TooManyFiles;
        QTest::newRow("EBUSY") << EBUSY << SaveText::FileBusy.arg(file);
        QTest::newRow("EXDEV") << EXDEV << SaveText::SystemError.arg(file).arg(EXDEV);
        QTest::newRow("unknown") << 0 << SaveText::WriteError.arg(file);
    }
    void otherSystemErrors()
    {
        QFETCH(int, error);
        QFETCH(QString, reason);
        QCOMPARE(SystemErrorText(error, QStringLiteral("p.pro")), reason);
    }

    void saveOverExistingFileReplacesAllOfIt_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("qzm") << int(Qzm);
        QTest::newRow("pro") << int(ProLarge);
    }
    void saveOverExistingFileReplacesAllOfIt()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("existing.") + extension(Kind(kind)));
        // Longer than what is saved: no tail of it may survive.
        QVERIFY(writeAll(path, QByteArray(200 * 1024, 'x')));
        QVERIFY(save(Kind(kind), path));
        const QByteArray saved = readAll(path);
        QVERIFY(!saved.contains('x'));
        if (kind == Qzm) {
            QCOMPARE(saved.size(), qsizetype(ConfigFileSize));
            TConfig cfg{};
            TOutputStates states{};
            QVERIFY(LoadConfigFile(path, cfg, states));
            QCOMPARE(cfg.Control.Tg, qint16(-123));
            QVERIFY(states[3].ChangeState && states[3].State);
        } else {
            QList<TProfile> profile;
            QDateTime last;
            bool withMultiplier = false;
            QVERIFY(LoadProfile(path, profile, last, withMultiplier));
            QCOMPARE(profile.size(), 200);
            QCOMPARE(profile.last().Power.PPL1, quint16(1199));
        }
    }
};

QTEST_GUILESS_MAIN(TestFileFailures)
#include "tst_filefailures.moc"
