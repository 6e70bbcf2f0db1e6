/*
 * Stands in for the window the sequencer drives. The test sets the public fields first, and the
 * query overrides hand them back. The display overrides append to lists or bump counters that the
 * test checks afterwards. The std::function hooks let a test act partway through an operation:
 * onProgress, onCycle, onShowWorkMode, onConfirm and onAppend each run inside the call that
 * triggers them.
 */
#pragma once

#include <QDateTime>
#include <QStringList>

#include <functional>

#include "app/sequencerhost.h"
#include "device/configdiff.h"
#include "device/records.h"

// A host without a window: answers the questions, holds the form's inputs
// and records what the sequencer shows.
class TestHost : public ISequencerHost
{
public:
    TConnectionSettings settings;
    bool answer = true;
    bool tg = true;
    bool configValid = true;
    TConfig form{};
    bool useForm = false;
    int workMode = 0;
    bool changeState = true;
    bool state = true;
    int output = 0;
    bool running = false;
    // A fixed clock, so the date and time fields that dateTimeToConfig writes are the same on
    // every run, whatever the machine's time.
    QDateTime clock = QDateTime(QDate(2024, 7, 1), QTime(12, 34, 56));
    // Becomes AutoTimeChange: true writes 1, false writes 0.
    bool summerTime = true;

    QStringList errors, infos, questions, descriptions, status5;
    QList<int> positions;
    int progressPos = 0;
    int unlocked = 0, configShown = 0, cycles = 0, profilesShown = 0, closedProgress = 0;
    std::function<void()> onProgress;
    std::function<void()> onCycle;
    std::function<void()> onShowWorkMode;
    QList<int> shownWorkModes;

    TConnectionSettings connectionSettings() const override { return settings; }
    bool askQuestion(const QString &text) override
    {
        questions << text;
        // askQuestion and confirmProfileAppend share this one `answer` field, so a test cannot
        // give them different replies.
        return answer;
    }
    bool tgSelected() const override { return tg; }
    bool checkAndCollectConfig(TConfig &cfg) override
    {
        // The caller's cfg is replaced only when useForm is set. The return value comes from
        // configValid either way, so a test can report an invalid form without supplying one.
        if (useForm)
            cfg = form;
        return configValid;
    }
    void dateTimeToConfig(TConfig &cfg) override
    {
        cfg.DateTime.Year = quint16(clock.date().year());
        cfg.DateTime.Month = quint16(clock.date().month());
        cfg.DateTime.Day = quint16(clock.date().day());
        cfg.DateTime.Hour = quint16(clock.time().hour());
        cfg.DateTime.Minute = quint16(clock.time().minute());
        cfg.DateTime.Second = quint16(clock.time().second());
        cfg.DateTime.AutoTimeChange = summerTime ? 1 : 0;
    }
    int workModeIndex() const override { return workMode; }
    bool changeStateChecked() const override { return changeState; }
    bool stateChecked() const override { return state; }
    int outputIndex() const override { return output; }

    void setStatus(int panel, const QString &text, std::source_location = std::source_location::current()) override
    {
        // Only panel 5 is recorded. Text sent to any other panel is dropped.
        if (panel == 5)
            status5 << text;
    }
    void unlockControls() override { ++unlocked; }
    void setOnlineRunning(bool r) override { running = r; }
    bool onlineRunning() const override { return running; }
    void setProgressPosition(int p) override
    {
        // Clamped to 100. For example, 90 followed by incProgressPosition(20) gives 100, not 110.
        progressPos = qMin(100, p);
        positions << progressPos;
        // The hook runs after positions has the new value, so it sees the current position.
        // incProgressPosition never calls it.
        if (onProgress)
            onProgress();
    }
    void incProgressPosition(int p) override
    {
        progressPos = qMin(100, progressPos + p);
        positions << progressPos;
    }
    void setProgressDescription(const QString &t) override { descriptions << t; }
    void closeProgress() override { ++closedProgress; }
    void showError(const QString &t) override { errors << t; }
    bool showInformation(const QString &t) override
    {
        infos << t;
        return true;
    }
    void configToForm() override { ++configShown; }
    void onlineCycleDone() override
    {
        ++cycles;
        if (onCycle)
            onCycle();
    }
    void showWorkMode(int index) override
    {
        // Also stores the index in workMode, so a later workModeIndex() returns what was last
        // shown.
        workMode = index;
        shownWorkModes << index;
        if (onShowWorkMode)
            onShowWorkMode();
    }
    void showProfile() override { ++profilesShown; }

    // Configuration writes and comparisons.
    QString backupRoot;
    bool confirmWrite = true;
    QList<QList<TConfigChange>> confirmations, comparisons;
    QStringList done;
    std::function<void()> onConfirm;
    QString configBackupRoot() const override { return backupRoot; }
    bool confirmConfigChanges(const QList<TConfigChange> &changes) override
    {
        confirmations << changes;
        // The hook runs after the changes are recorded and before confirmWrite is returned.
        if (onConfirm)
            onConfirm();
        return confirmWrite;
    }
    void showConfigComparison(const QList<TConfigChange> &changes) override { comparisons << changes; }
    void reportDone(const QString &text) override { done << text; }
    // Profile downloads that end early or disagree with their file.
    QStringList partials, mismatches, savedAsNew;
    TProfileFileChoice mismatchChoice = TProfileFileChoice::Stop;
    void partialProfileRead(const QString &text) override { partials << text; }
    TProfileFileChoice profileFileMismatch(const QString &text) override
    {
        mismatches << text;
        // Stop unless the test chooses otherwise.
        return mismatchChoice;
    }
    void saveProfileAsNew(const QString &oldFile) override { savedAsNew << oldFile; }
    std::function<void(const QString &, const QString &, const QString &)> onAppend;
    bool confirmProfileAppend(const QString &file, const QString &newest, const QString &serial) override
    {
        if (onAppend)
            onAppend(file, newest, serial);
        return answer;
    }
};
