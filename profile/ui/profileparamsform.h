#pragma once

#include <QDialog>

#include "profile/profilestepper.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QSpinBox;

// Asks how much of the profile to read: the whole ring, a number of cycles
// back from the newest entry, the entries newer than a file's, or the rest of
// a download that ended early (for the last two the file is asked for next).
class TProfileParamsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TProfileParamsForm(QWidget *owner);

    // Offers the cycles entered last time; values below 1 leave the default.
    void SetCyclesBack(int cycles);
    int CyclesBack() const;
    // The selected item: 0 whole profile, 1 cycles back, 2 new entries into a
    // file, 3 the rest after a partial file.
    int ItemIndex() const;
    void SetItemIndex(int index);
    TProfileKind ProfileKind() const { return ItemIndex() == 1 ? pkCyclesBack : pkFull; }
    bool NewEntriesOnly() const { return ItemIndex() == 2; }
    bool ResumeFromFile() const { return ItemIndex() == 3; }

    void rgProfileKindClick();

private:
    QGroupBox *rgProfileKind = nullptr;
    QButtonGroup *FKindButtons = nullptr;
    QLabel *lblCyclesBack = nullptr;
    QSpinBox *speCyclesBack = nullptr;
};
