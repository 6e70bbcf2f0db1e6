#include "app/ui/profilecommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/sequencer.h"
#include "app/sequencertexts.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "app/ui/standarddialogs.h"
#include "device/identification.h"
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

QString TProfileCommands::startFolder() const
{
    if (!FLastFolder.isEmpty() && QDir(FLastFolder).exists())
        return FLastFolder;
    QDir().mkpath(folder());
    // A folder that is not there would stand in the name field instead.
    return QDir(folder()).exists() ? folder() : form->DocumentsPath;
}

QString TProfileCommands::startPath(const QString &extension) const
{
    QString name = FLoadedName;
    if (name.isEmpty()) {
        const QString serial = SerialNumberDigits(seq->Online.SNPrefix, seq->Online.SN);
        const QDate date = seq->LastProfileDT.isValid() ? seq->LastProfileDT.date() : QDate::currentDate();
        name = ProfileCommandsText::DefaultFileName.arg(serial.isEmpty() ? ProfileCommandsText::NoSerial : serial,
                                                 date.toString(QStringLiteral("yyyy-MM-dd")));
    }
    return QDir(startFolder()).filePath(name + u'.' + extension);
}

void TProfileCommands::remember(const QString &fileName)
{
    FLastFolder = QFileInfo(fileName).absolutePath();
}

void TProfileCommands::btnReadProfileClick()
{
    if (!seq->isIdle())
        return;
    const TRange range = FChooseRange(seq->FCyclesBack);
    if (!range.accepted)
        return;
    if (range.kind == TRange::NewEntries) {
        const QString name = FChooseFile(startFolder(), ProfileTexts::FileFilter, false);
        if (!name.isEmpty()) {
            remember(name);
            FLoadedName = QFileInfo(name).completeBaseName();
            seq->appendProfile(name);
        }
        return;
    }
    FLoadedName.clear();
    seq->readProfile(range.kind == 0 ? pkFull : pkCyclesBack, range.cycles);
}

void TProfileCommands::btnLoadProfileClick()
{
    seq->FLoading = true;
    form->LockControls();
    const QString name = FChooseFile(startFolder(), ProfileTexts::FileFilter, false);
    if (!name.isEmpty()) {
        const Qt::CursorShape cursor = form->SetBusyCursor();
        const bool loaded = LoadProfile(name, seq->Profile, seq->LastProfileDT, FIsMultiplierInProfile);
        form->RestoreCursor(cursor);
        if (!loaded) {
            ShowErrorBox(ProfileTexts::LoadFailed);
        } else {
            remember(name);
            FLoadedName = QFileInfo(name).completeBaseName();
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
        QString name = FChooseFile(startPath(ProfileTexts::FileExtension), ProfileTexts::FileFilter, true);
        if (!name.isEmpty()) {
            const Qt::CursorShape cursor = form->SetBusyCursor();
            name = ProfileFileNameWithExtension(name);
            const bool saved = SaveProfile(name, seq->Profile, seq->LastProfileDT);
            form->RestoreCursor(cursor);
            if (saved)
                remember(name);
            else
                ShowErrorBox(ProfileTexts::SaveFailed);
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
    // The exports start where the profile files do and report through the
    // program's one message box.
    TExportHooks hooks = DefaultExportHooks([this](const QString &extension) { return startPath(extension); });
    hooks.showError = ShowErrorBox;
    hooks.saved = [this](const QString &fileName) { remember(fileName); };
    table.setExportHooks(hooks);
    table.exec();
}
