// Saving configuration (*.qzm), profile (*.pro) and settings files where the
// save cannot succeed: a folder nobody may write into and a file system
// without room. The save reports the failure and the file that was there
// before is left exactly as it was. Saving over a file that is there
// succeeds and replaces all of it.
//
// Root ignores folder permissions, so a read-only folder is made immutable
// (chattr +i) and a full file system is a small tmpfs mounted by the test;
// where that is not possible the case is skipped with the reason.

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

// The reason the last export gave.
QString lastReason;

// Saves the given kind of file; false when the save reports a failure.
bool save(Kind kind, const QString &path)
{
    switch (kind) {
    case Qzm: {
        TOutputStates states{};
        states[3] = {true, true};
        return SaveConfigFile(path, sampleConfig(), states) && SaveOutputStates(path, states);
    }
    case ProSmall:
    case ProLarge: {
        // One entry fits the write buffer; 200 entries are written at once.
        QString error;
        const bool ok = SaveProfile(path, sampleProfile(kind == ProSmall ? 1 : 200),
                                    QDateTime(QDate(2021, 10, 6), QTime(10, 15), Qt::UTC), &error);
        if (!ok)
            qInfo("save failed: %s", qPrintable(error));
        return ok;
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

    // A small tmpfs holding `existing`, filled up to the last byte.
    QString fullFileSystem(const QTemporaryDir &dir, const QString &existing, Release &release, QString *skip)
    {
        const QString folder = dir.filePath(QStringLiteral("full"));
        QDir().mkpath(folder);
        if (::mount("tmpfs", qPrintable(folder), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            *skip = QStringLiteral("cannot mount a tmpfs here (%1); needs root with CAP_SYS_ADMIN")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return {};
        }
        release.mounts << folder;
        if (!writeAll(folder + u'/' + existing, kExisting))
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
        QTest::addColumn<bool>("full");
        const std::pair<Kind, const char *> kinds[] = {
            {Qzm, "qzm"},      {ProSmall, "pro, 1 entry"}, {ProLarge, "pro, 200 entries"},
            {Ini, "settings"}, {Xlsx, "xlsx export"},      {Csv, "csv export"}};
        for (const auto &[kind, name] : kinds) {
            QTest::addRow("%s, read-only folder", name) << int(kind) << false;
            QTest::addRow("%s, full file system", name) << int(kind) << true;
        }
    }
    void failedSaveKeepsTheExistingFile()
    {
        QFETCH(int, kind);
        QFETCH(bool, full);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Release release;
        const QString name = QStringLiteral("existing.") + extension(Kind(kind));
        QString skip;
        const QString folder =
            full ? fullFileSystem(dir, name, release, &skip) : readOnlyFolder(dir, name, release, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY(!folder.isEmpty());
        const QString path = folder + u'/' + name;
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

        lastReason.clear();
        QVERIFY2(!save(Kind(kind), path), "the save must report its failure");
        // An export says why, in the operator's words.
        if (kind == Xlsx || kind == Csv)
            QCOMPARE(lastReason,
                     full ? SaveText::DiskFull : SaveText::FolderNotWritable.arg(QDir::toNativeSeparators(folder)));
        QCOMPARE(readAll(path), kExisting);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);

        // A new file fails there just as well, and leaves nothing.
        const QString fresh = folder + QStringLiteral("/new.") + extension(Kind(kind));
        QVERIFY(!save(Kind(kind), fresh));
        QVERIFY(!QFileInfo::exists(fresh));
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
