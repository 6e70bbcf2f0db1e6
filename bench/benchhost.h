#pragma once

#include <QString>

#include "app/sequencerhost.h"

// The window's part of an operation, reduced to the connection and the first
// error: questions are answered yes, messages confirmed, nothing is shown.
class BenchHost : public ISequencerHost
{
public:
    TConnectionSettings settings;
    QString error;

    TConnectionSettings connectionSettings() const override { return settings; }
    bool askQuestion(const QString &) override { return true; }
    bool tgSelected() const override { return true; }
    bool checkAndCollectConfig(TConfig &) override { return false; }
    void dateTimeToConfig(TConfig &) override {}
    int workModeIndex() const override { return 0; }
    bool changeStateChecked() const override { return false; }
    bool stateChecked() const override { return false; }
    int outputIndex() const override { return 0; }
    void showError(const QString &text) override
    {
        if (error.isEmpty())
            error = text;
    }
};
