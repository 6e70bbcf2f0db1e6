/*
 * Saves the form's configuration to a file and loads a file into the form when the two buttons are
 * clicked. Both actions lock the form's controls, ask for a name through FChooser and unlock on
 * every path after that. The chooser defaults to a modal file dialog and can be replaced. Saving
 * checks the form and collects it into the sequencer's record first; loading reads the file into
 * the record and then shows it through the editor.
 */
#include "app/ui/configfiles.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include "app/sequencer.h"
#include "app/ui/configeditor.h"
#include "app/ui/mainform.h"
#include "app/sequencertexts.h"
#include "app/ui/messagebox.h"
#include "app/ui/standarddialogs.h"
#include "device/configfile.h"
#include "ui_mainform.h"

TConfigFiles::TConfigFiles(TMainForm *form, TSequencer *seq, TConfigEditor *editor)
    : QObject(form), form(form), seq(seq), editor(editor)
{
    // An empty chooser installs the file dialog below.
    setFileChooser({});
    connect(form->widgets()->btnLoadFile, &QPushButton::clicked, this, &TConfigFiles::btnLoadFileClick);
    connect(form->widgets()->btnSaveFile, &QPushButton::clicked, this, &TConfigFiles::btnSaveFileClick);
}

void TConfigFiles::setFileChooser(TFileChooser chooser)
{
    if (chooser)
        FChooser = std::move(chooser);
    else
        FChooser = [this](const TFileDialog &d) { return askFileName(form, d); };
}

QString TConfigFiles::configFolder() const
{
    return QDir(form->DocumentsPath).filePath(ConfigFileText::Folder);
}

QString TConfigFiles::askFileName(QWidget *parent, const TFileDialog &d)
{
    // Opens in the configurations folder with the configuration filter; a cancel or an empty
    // selection returns an empty name, which callers treat as cancel.
    QFileDialog dialog(parent, QString(), d.directory, d.filter);
    dialog.setAcceptMode(d.kind == TDialogKind::dkSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(d.kind == TDialogKind::dkSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(d.defaultSuffix);
    // Replacing an existing file is what saving a configuration means.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool TConfigFiles::btnSaveFileClick()
{
    // Checked on the open window, so that the failing control can take the focus.
    if (!editor->CheckConfig())
        return false;
    form->LockControls();
    // Collected before the name is asked for, so DeviceCfg holds the form even when the save is
    // then cancelled.
    editor->FormToConfig(seq->DeviceCfg);

    // Configurations have a place of their own from the first save on.
    QDir().mkpath(configFolder());
    QString name = FChooser({TDialogKind::dkSave, configFolder(), ConfigFileText::Filter, ConfigFileText::Extension});
    if (name.isEmpty()) {
        form->UnlockControls();
        return false;
    }
    const Qt::CursorShape cursor = form->SetBusyCursor();
    // The chosen name gets the configuration extension before writing.
    name = WithConfigExtension(name);
    QString why;
    const bool saved = SaveConfigFile(name, seq->DeviceCfg, seq->FOutputStates, &why);
    form->RestoreCursor(cursor);
    if (saved) {
        // Only a successful save marks the form as saved; a failure shows the reason and keeps the
        // edits counting as unsaved.
        editor->markFormSaved();
        form->ShowResult(ConfigFileText::Saved.arg(QDir::toNativeSeparators(name)));
    } else {
        ShowErrorBox(ConfigFileText::SaveFailed + QLatin1Char('\n') + why);
    }
    form->UnlockControls();
    return saved;
}

void TConfigFiles::btnLoadFileClick()
{
    // Unsaved edits need the operator's consent; declining leaves everything as it was.
    if (editor->formEdited() && !AskQuestion(SeqText::AskDiscardEdits))
        return;
    // Set for the whole load, so that showing the record stores no editor values into it; it is
    // cleared only at the end, on every path.
    seq->FLoading = true;
    form->LockControls();
    const QString name =
        FChooser({TDialogKind::dkOpen, configFolder(), ConfigFileText::Filter, ConfigFileText::Extension});
    if (!name.isEmpty()) {
        const Qt::CursorShape cursor = form->SetBusyCursor();
        // Read whole before anything changes: a file that cannot be read, or
        // is no configuration, leaves the record and the window as they were.
        QString error;
        const bool loaded = LoadConfigFile(name, seq->DeviceCfg, seq->FOutputStates, &error);
        if (loaded)
            editor->ConfigToForm();
        form->RestoreCursor(cursor);
        if (loaded)
            form->ShowResult(ConfigFileText::Loaded.arg(QDir::toNativeSeparators(name)));
        else
            ShowErrorBox(error);
    }
    form->UnlockControls();
    seq->FLoading = false;
}
