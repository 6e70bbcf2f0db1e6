#include "app/ui/profilecommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

#include "app/sequencer.h"
#include "app/sequencertexts.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/standarddialogs.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"
#include "profile/ui/profileform.h"
#include "profile/ui/profileparamsform.h"

TProfileCommands::TProfileCommands(TMainForm *form, TSequencer *seq) : QObject(form), form(form), seq(seq)
{
    FChooseFile = [form](const QString &dir, const QString &filter, bool save) {
        QFileDialog dialog(form, QString(), dir, filter);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(ProfileTexts::FileExtension);
        PrepareFileDialog(dialog);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    FChooseRange = [form](int offered) {
        TProfileParamsForm dialog(form);
        dialog.SetCyclesBack(offered);
        TRange r;
        r.accepted = dialog.exec() == QDialog::Accepted;
        r.kind = dialog.ItemIndex();
        r.cycles = dialog.CyclesBack();
        return r;
    };
    FOpenTable = [this] { openTable(); };
}

QString TProfileCommands::folder() const
{
    return QDir(form->DocumentsPath).filePath(ProfileTexts::FileFolder);
}

void TProfileCommands::btnReadProfileClick()
{
    if (!seq->isIdle())
        return;
    const TRange range = FChooseRange(seq->FCyclesBack);
    if (!range.accepted)
        return;
    if (range.kind == TRange::NewEntries) {
        const QString name =
            FChooseFile(QDir(folder()).exists() ? folder() : form->AppPath, ProfileTexts::FileFilter, false);
        if (!name.isEmpty())
            seq->appendProfile(name);
        return;
    }
    seq->readProfile(range.kind == 0 ? pkFull : pkCyclesBack, range.cycles);
}

void TProfileCommands::btnLoadProfileClick()
{
    seq->FLoading = true;
    form->LockControls();
    // A folder that is not there would stand in the name field instead.
    const QString name =
        FChooseFile(QDir(folder()).exists() ? folder() : form->DocumentsPath, ProfileTexts::FileFilter, false);
    if (!name.isEmpty()) {
        const Qt::CursorShape cursor = form->SetBusyCursor();
        const bool loaded = LoadProfile(name, seq->Profile, seq->LastProfileDT, FIsMultiplierInProfile);
        form->RestoreCursor(cursor);
        if (!loaded) {
            ShowErrorBox(ProfileTexts::LoadFailed);
        } else {
            QCoreApplication::processEvents();
            if (ShowInformationBox(SeqText::ProfileEntriesRead.arg(seq->Profile.size())))
                ShowProfile();
        }
    }
    form->UnlockControls();
    seq->FLoading = false;
}

void TProfileCommands::SaveProfileAs()
{
    form->LockControls();
    if (!seq->Profile.isEmpty()) {
        QDir().mkpath(folder());
        QString name = FChooseFile(folder(), ProfileTexts::FileFilter, true);
        if (!name.isEmpty()) {
            const Qt::CursorShape cursor = form->SetBusyCursor();
            name = ProfileFileNameWithExtension(name);
            QString why;
            const bool saved = SaveProfile(name, seq->Profile, seq->LastProfileDT, &why);
            form->RestoreCursor(cursor);
            if (!saved)
                ShowErrorBox(ProfileTexts::SaveFailed + QLatin1Char('\n') + why);
        }
    }
    form->UnlockControls();
}

void TProfileCommands::ShowProfile()
{
    SortProfile(seq->Profile);
    FOpenTable();
}

void TProfileCommands::openTable()
{
    TProfileForm table(form, seq->Profile, seq->LastProfileDT, [this] { SaveProfileAs(); });
    // The exports report through the program's one message box.
    TExportHooks hooks = DefaultExportHooks();
    hooks.showError = ShowErrorBox;
    table.setExportHooks(hooks);
    table.exec();
}
