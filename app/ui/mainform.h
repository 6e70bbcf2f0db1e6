#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <source_location>

#include "app/appsettings.h"
#include "app/machinestate.h"
#include "app/notifications.h"
#include "app/tracelog.h"

namespace Ui
{
class TMainForm;
}
class QLabel;
class QTimer;
class TIniFile;
class TProgressForm;
class TModbusDevice;
class TNumberEdit;
class TPortDeviceView;

// The main window: pages of the configuration, counters, outputs and online
// readings, the connection panel, the command buttons and the status bar.
// It owns everything else; the device operations run on its message loop.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // Where the window looks for its files; tests point it elsewhere.
    struct TEnvironment {
        QString executablePath;                             // empty: the running program
        std::function<bool(const QString &)> isWritableDir; // empty: asks the file system
        QString configDir;                                  // empty: the user's configuration folder
        QString documentsDir;                               // empty: the user's documents folder
    };

    explicit TMainForm(QWidget *parent = nullptr);
    explicit TMainForm(const TEnvironment &environment, QWidget *parent = nullptr);
    ~TMainForm() override;

    // --- program start and settings ---
    QString AppPath;
    QString DocumentsPath; // holds Konfiguracje, Profile and Kopie
    QString AppName;
    QString FIniFileName;
    QString FLogFileName;
    bool WithDebug = false;
    bool BackupBeforeWrite = true;
    int FThresholdPower = 10000; // W
    double FMultiplier = 1.0;
    std::shared_ptr<ISubscriberInterface> FSubscriber;
    Qt::CursorShape FCursor = Qt::ArrowCursor;
    int FOutputIdx = 0;
    TInterfaceType FInterface = itUSB;

    // --- device operations ---
    TMachineState FState = TMachineState::msNone;
    QPointer<TProgressForm> FProgressForm;
    // The Modbus engine; the window creates and owns it once the engine is
    // part of the program.
    TModbusDevice *mdbsdvcMain = nullptr;

    // Whether a downloaded profile with at least one entry is held; whoever
    // keeps the profile answers it (none is held without an answer).
    std::function<bool()> profileHeld;
    // Asked before the window closes; false keeps it open (unsaved edits the
    // operator did not give up).
    std::function<bool()> mayClose;

    // Reads the settings file into the controls, in the fixed order.
    void LoadSettings(const TIniFile &ini);
    // Writes the settings back; any failure is ignored.
    void FormClose();
    // Values the settings file gets at close.
    TStoredSettings currentSettings() const;

    void LockControls();
    void UnlockControls();
    // Shows the hourglass and returns the cursor shown before.
    Qt::CursorShape SetBusyCursor();
    void RestoreCursor(Qt::CursorShape cursor);

    // --- connection panel ---
    void rgInterfaceClick();
    void RefreshComPorts();
    void cbCOMPortDropDown();
    void chbDetectCOMsClick();
    // Number of the selected port, or -1.
    int GetComNumber() const;

    // --- progress, notifications, status bar ---
    void ShowProgress(const QString &caption, const QString &description, bool cancelVisible);
    // Destroys the progress dialog of the finished operation.
    void CloseProgress();
    void HandleNotification(const INotificationClass &notifyClass);
    // Index is the panel number less one; an index outside the bar is ignored.
    void SetStatus(const QString &text, int index, std::source_location caller = std::source_location::current());
    // What an operation or a file command did and where, for a while, on a
    // line of its own above the status panels.
    void ShowResult(const QString &text);
    QString resultText() const;
    QString statusText(int index) const;
    void TraceDebug(const QString &text);

    // The online button's pictures tell whether the online cycle runs.
    void setOnlineRunning(bool running);
    bool onlineRunning() const { return FOnlinePicture == kOnlineRunningPicture; }

    static constexpr int kStatusPanels = 5;

    // Power guard: every change of an edit, and leaving it, takes its value;
    // leaving shows what was taken, so that text and value agree.
    void nedThresholdPowerChange();
    void nedMultiplierChange();
    void nedThresholdPowerExit();
    void nedMultiplierExit();

signals:
    // The progress dialog's cancel reached the window: whoever runs the
    // operation stops it at its next reply.
    void readingBreakRequested();

public:
    // The form's controls, for the parts of the window that live in files
    // of their own (configuration editor, online view, device operations).
    Ui::TMainForm *widgets() const { return ui.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    static constexpr int kOnlineIdlePicture = 20;
    static constexpr int kOnlineRunningPicture = 22;

    void FormCreate(const TEnvironment &environment);
    void FormShow();
    void setupControls();
    void setupStatusBar();
    void fitWindow();
    void centreOnScreen();
    void setInterfaceVisibility(TInterfaceType type);
    void showPowerGuard();
    void showGuardValue(TNumberEdit *edit, const QString &text);
    bool linkPossible() const;
    bool anyCounterTicked() const;
    // The downloaded profile holds at least one entry.
    bool hasProfile() const;

    std::unique_ptr<Ui::TMainForm> ui;
    QList<QLabel *> FStatusPanels;
    TTraceLog FTraceLog;
    int FOnlinePicture = kOnlineIdlePicture;
    bool FShown = false;
    TPortDeviceView *FPortDevice = nullptr;
    QLabel *FResult = nullptr;
    QTimer *FResultTimer = nullptr;
};
