/*
 * Checks how the documents folder is chosen: the program's own folder when it is writable,
 * otherwise a subfolder of the user's documents, or the program folder again when there is no
 * documents location. The writability test and the documents location are passed in, so most cases
 * run without touching the disk. The last case uses the one-argument form on a real temporary
 * folder.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "modbus/documentsfolder.h"
#include "modbus/programfolder.h"

class tst_DocumentsFolder : public QObject
{
    Q_OBJECT

private slots:
    void besideWritableProgram()
    {
        // The trailing slash is dropped from the returned path.
        QCOMPARE(DocumentsFolder::folder(
                     "/opt/qzm/", [](const QString &) { return true; }, "/home/jan/Dokumenty"),
                 QStringLiteral("/opt/qzm"));
    }

    void userDocumentsForReadOnlyProgram()
    {
        QString asked;
        const QString folder = DocumentsFolder::folder(
            "/usr/bin",
            [&](const QString &dir) {
                asked = dir;
                return false;
            },
            "/home/jan/Dokumenty");
        // The writability question is asked of the program folder itself.
        QCOMPARE(asked, QStringLiteral("/usr/bin"));
        QCOMPARE(folder, QStringLiteral("/home/jan/Dokumenty/QZM konfigurator"));
    }

    void noDocumentsLocationKeepsProgramFolder()
    {
        QCOMPARE(DocumentsFolder::folder(
                     "/usr/bin", [](const QString &) { return false; }, QString()),
                 QStringLiteral("/usr/bin"));
    }

    // Settings and documents follow the same writability: a read-only
    // program folder sends both to the user's folders, never one of them.
    void settingsAndDocumentsAgree()
    {
        for (const bool writable : {true, false}) {
            const auto isWritable = [writable](const QString &) { return writable; };
            // The settings folder falls back under the same writability as the documents folder.
            const QString settings = ProgramDataFolder("/usr/bin", isWritable, "/home/jan/.config/QZMCfg");
            const QString documents = DocumentsFolder::folder("/usr/bin", isWritable, "/home/jan/Dokumenty");
            QCOMPARE(settings == QLatin1String("/usr/bin"), writable);
            QCOMPARE(documents == QLatin1String("/usr/bin"), writable);
        }
    }

    // The real folder test: a temporary folder is writable for its owner.
    void realWritableFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Compared after cleanPath because the returned path is cleaned too.
        QCOMPARE(DocumentsFolder::folder(dir.path()), QDir::cleanPath(dir.path()));
    }
};

QTEST_GUILESS_MAIN(tst_DocumentsFolder)
#include "tst_documentsfolder.moc"
