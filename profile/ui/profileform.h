#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <functional>

#include "profile/profileentry.h"

class QTableView;
class QToolBar;
class QToolButton;
class QWidget;
class TProfileModel;

// Saves the profile to a file of the operator's choice (the main window's
// SaveProfileAs).
using TGetFileNameAndSaveProfile = std::function<void()>;

// The profile as a table, one row per entry, with the legend of the error and
// status letters. Reads the borrowed list only.
class TProfileForm : public QDialog
{
    Q_OBJECT

public:
    // `profile` (sorted oldest first) is borrowed and must outlive the window.
    TProfileForm(QWidget *owner, const QList<TProfile> &profile, const QDateTime &lastProfileDT,
                 TGetFileNameAndSaveProfile getFileNameAndSaveProfile);

    // Takes the row count from the list again (after the list has changed).
    void RefreshTree();
    TProfileModel *Model() const { return FModel; }

    void tlbtnSaveProfileClick();
    void tlbtnChartClick();

private:
    void BuildToolBar();
    void BuildTable();
    QWidget *BuildLegend();

    const QList<TProfile> &Profile;
    const QDateTime LastProfileDT;
    const TGetFileNameAndSaveProfile GetFileNameAndSaveProfile;
    TProfileModel *FModel = nullptr;
    QToolBar *tlbProfile = nullptr;
    QToolButton *tlbtnSaveProfile = nullptr;
    QToolButton *tlbtnChart = nullptr;
    QTableView *vstProfile = nullptr;
};
