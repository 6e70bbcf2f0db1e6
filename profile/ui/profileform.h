#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <functional>

#include "profile/profileentry.h"
#include "profile/ui/exportactions.h"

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
    void tlbtnExportXlsxClick();
    void tlbtnExportCsvClick();
    void tlbtnPrintClick();

    // File and print dialogs and the error box of the exports; the chart
    // window opened from here gets the same.
    void setExportHooks(const TExportHooks &hooks) { FExportHooks = hooks; }
    const TExportHooks &exportHooks() const { return FExportHooks; }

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
    QToolButton *tlbtnExportXlsx = nullptr;
    QToolButton *tlbtnExportCsv = nullptr;
    QToolButton *tlbtnPrint = nullptr;
    TExportHooks FExportHooks = DefaultExportHooks();
    QTableView *vstProfile = nullptr;
};
