#include "app/ui/standarddialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>

namespace
{
// Room for the names and the columns beside them.
constexpr int kFileDialogWidth = 760;
constexpr int kFileDialogHeight = 460;
} // namespace

bool InstallPolishTranslations(QCoreApplication &app)
{
    // Owned by the application, so that it lives as long as the texts.
    auto *qtTexts = new QTranslator(&app);
    if (!qtTexts->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtTexts;
        return false;
    }
    return app.installTranslator(qtTexts);
}

void PrepareFileDialog(QFileDialog &dialog)
{
    // Qt's own dialog on every system, so that it speaks the same language.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(kFileDialogWidth, kFileDialogHeight);
    if (auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = tree->header();
        // The name takes the room left; size, kind and date fit their texts.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int c = 1; c < header->count(); ++c)
            header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}
