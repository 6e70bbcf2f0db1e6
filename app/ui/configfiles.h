#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;
class TMainForm;
class TSequencer;
class TConfigEditor;

// "Odczyt konf. z pliku" and "Zapis konf. do pliku": the configuration
// record and the manual-switching flags in a *.qzm file.
class TConfigFiles : public QObject
{
    Q_OBJECT

public:
    enum class TDialogKind { dkOpen, dkSave };
    struct TFileDialog {
        TDialogKind kind;
        QString directory; // where the dialog starts
        QString filter;
        QString defaultSuffix;
    };
    // Asks for a file name; an empty name means the operator cancelled.
    // Tests replace it so that no dialog ever opens.
    using TFileChooser = std::function<QString(const TFileDialog &dialog)>;

    TConfigFiles(TMainForm *form, TSequencer *seq, TConfigEditor *editor);

    void setFileChooser(TFileChooser chooser);

    void btnLoadFileClick();
    // True when the configuration was saved.
    bool btnSaveFileClick();

    // The folder both dialogs start in, beside the program.
    QString configFolder() const;

    // The file dialog itself, over the window.
    static QString askFileName(QWidget *parent, const TFileDialog &dialog);

private:
    TMainForm *form;
    TSequencer *seq;
    TConfigEditor *editor;
    TFileChooser FChooser;
};
