// Qt's own dialogs in Polish and a file dialog whose columns can be read,
// offscreen.

#include <QtTest>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include "app/ui/standarddialogs.h"
#include <QStyleOptionViewItem>

class tst_StandardDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every later comparison expects Polish text, so a failed install stops the whole run here
        // with the message below instead of failing each case separately.
        QVERIFY2(InstallPolishTranslations(*QCoreApplication::instance()),
                 "Qt's Polish translations (qtbase_pl.qm) are missing");
    }

    // Each row pairs a standard button, stored as an int so the column type is plain, with the
    // Polish text it must show.
    void buttonsSpeakPolish_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << "Anuluj";
        QTest::newRow("save") << int(QDialogButtonBox::Save) << "Zachowaj";
        QTest::newRow("open") << int(QDialogButtonBox::Open) << "Otwórz";
        QTest::newRow("yes") << int(QDialogButtonBox::Yes) << "Tak";
        QTest::newRow("no") << int(QDialogButtonBox::No) << "Nie";
    }
    void buttonsSpeakPolish()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        QDialogButtonBox box{QDialogButtonBox::StandardButton(button)};
        // The '&' accelerator markers are stripped, so the comparison does not depend on which
        // letter carries the shortcut.
        QCOMPARE(box.button(QDialogButtonBox::StandardButton(button))->text().remove(QLatin1Char('&')), text);
    }

    void fileDialogSpeaksPolishWithReadableColumns_data()
    {
        // Each check runs twice: once with the dialog in open mode and once in save mode.
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void fileDialogSpeaksPolishWithReadableColumns()
    {
        QFETCH(bool, save);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("profil z długą nazwą pliku 2026-10-24.pro")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();

        // The filter matches the .pro file created above, so that file is the only row the view
        // lists.
        QFileDialog dialog(nullptr, QString(), dir.path(), QStringLiteral("Pliki profilu QZM-1 (*.pro)"));
        // The accept mode is set before PrepareFileDialog runs and before the dialog is shown.
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        PrepareFileDialog(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // The English default title for the mode; the title must be non-empty and differ from it.
        const QString english = save ? QStringLiteral("Save As") : QStringLiteral("Open");
        QVERIFY(!dialog.windowTitle().isEmpty());
        QVERIFY2(dialog.windowTitle() != english, qPrintable(dialog.windowTitle()));
        // Only visible labels with text are checked. Each must hold none of the English captions
        // and be at least as wide as its size hint, so its text is not cut.
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            for (const char *word : {"Look in", "File name", "Files of type"})
                QVERIFY2(!label->text().contains(QLatin1String(word)), qPrintable(label->text()));
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->isVisible())
                QVERIFY2(!button->text().contains(QLatin1String("Cancel")), qPrintable(button->text()));
        }

        // The detail view is looked up by the object name "treeView"; the test fails if no such
        // view exists.
        auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(tree);
        // The model fills the listing asynchronously, so this retries until the view is shown with
        // the single file.
        QTRY_VERIFY(tree->isVisible() && tree->model()->rowCount(tree->rootIndex()) == 1);
        QHeaderView *header = tree->header();
        // Pending events run before the picture is taken and the columns are measured.
        QCoreApplication::processEvents();
        // With QZM_TEXTSFIT_PICTURES set to a folder, the dialog is saved there to be looked at.
        if (const QString folder = qEnvironmentVariable("QZM_TEXTSFIT_PICTURES"); !folder.isEmpty())
            dialog.grab().save(QDir(folder).filePath(save ? QStringLiteral("save.png") : QStringLiteral("open.png")));

        // Hidden sections are skipped; each shown section must be at least as wide as the header's
        // hint for its title.
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(tree->model()->headerData(c, Qt::Horizontal).toString()));
            // What the view's own delegate asks for the first file's cell.
            const QModelIndex cell = tree->model()->index(0, c, tree->rootIndex());
            // The option is built from the tree's own font and metrics, so the delegate measures
            // the cell as the view draws it.
            QStyleOptionViewItem option;
            option.initFrom(tree);
            option.font = tree->font();
            option.fontMetrics = tree->fontMetrics();
            option.widget = tree;
            const int needed = tree->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
            // This retries, because the columns may still resize; a failure prints the cell text,
            // its width and the width needed, such as "name: 120 < 260".
            QTRY_VERIFY2(
                header->sectionSize(c) >= needed,
                qPrintable(
                    QStringLiteral("%1: %2 < %3").arg(cell.data().toString()).arg(header->sectionSize(c)).arg(needed)));
        }
    }
};

QTEST_MAIN(tst_StandardDialogs)
#include "tst_standarddialogs.moc"
