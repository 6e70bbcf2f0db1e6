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
#include "cli/clihost.h"
#include "profile/profileentry.h"

class TSequencer;

// Parses the commands that need no connection (convert-profile, report of a
// file); empty for any other command, which the caller parses on.
std::optional<TCliParse> ParseFileCommand(const TCliOptions &base, const QMap<QString, QString> &options,
                                          const QStringList &arguments);
// The export and report options of the commands that talk to the device;
// returns the usage error, empty when they are fine.
QString ParseExportOptions(TCliOptions &o, const QMap<QString, QString> &options);

// The report draws text: it needs a GUI application for its fonts.
bool CliCommandNeedsFonts(const QStringList &arguments);

// Runs convert-profile or the report of a file.
bool IsFileCommand(const TCliOptions &options);
int RunFileCommand(const TCliOptions &options, TCliIo &io);

// After a download: the Excel and CSV files asked for.
int ExportDownloadedProfile(const TCliOptions &options, TCliIo &io, const QList<TProfile> &profile);
// After reading the configuration, identification and one online cycle.
int SaveDeviceReport(const TCliOptions &options, TCliIo &io, const TSequencer &seq, const QDateTime &onlineTime);

namespace CliExportText
{
inline const QString BadTarget = QStringLiteral("Plik wynikowy musi mieć rozszerzenie .xlsx lub .csv: %1");
inline const QString TwoDecimals = QStringLiteral("Podaj tylko jedną z opcji --decimal-comma i --decimal-point");
inline const QString DecimalWithoutCsv = QStringLiteral("Opcje --decimal-comma i --decimal-point dotyczą pliku CSV");
inline const QString NoProfileOutput =
    QStringLiteral("Polecenie read-profile wymaga -o PLIK, --xlsx PLIK lub --csv PLIK");
} // namespace CliExportText
