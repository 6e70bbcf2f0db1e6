#pragma once

// qzm-cli's reports and exports: the profile as Excel or CSV (after a
// download or converted from a .pro file) and the configuration report as a
// PDF (from a .qzm file or read from the device).

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "cli/cliargs.h"
#include "cli/exportargs.h"
#include "cli/clihost.h"
#include "profile/profileentry.h"

class TSequencer;

// The report draws text: it needs a GUI application for its fonts.
bool CliCommandNeedsFonts(const QStringList &arguments);

// Runs convert-profile or the report of a file.
bool IsFileCommand(const TCliOptions &options);
int RunFileCommand(const TCliOptions &options, TCliIo &io);

// After a download: the Excel and CSV files asked for.
int ExportDownloadedProfile(const TCliOptions &options, TCliIo &io, const QList<TProfile> &profile);
// After reading the configuration, identification and one online cycle.
int SaveDeviceReport(const TCliOptions &options, TCliIo &io, const TSequencer &seq, const QDateTime &onlineTime);
