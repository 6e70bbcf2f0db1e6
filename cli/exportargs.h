#pragma once

// Arguments of qzm-cli's reports and exports, as a pure function like the
// rest of the command line: no file is touched here.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "cli/cliargs.h"

// Parses the commands that need no connection (convert-profile, report of a
// file); empty for any other command, which the caller parses on.
std::optional<TCliParse> ParseFileCommand(const TCliOptions &base, const QMap<QString, QString> &options,
                                          const QStringList &arguments);
// The export and report options of the commands that talk to the device;
// returns the usage error, empty when they are fine.
QString ParseExportOptions(TCliOptions &o, const QMap<QString, QString> &options);
// The file an output option (`option`, as the user reads it) writes: a name
// without extension gets `extension`; one with the extension of another kind
// of file the program writes (.pro, .qzm, .xlsx, .csv, .pdf) is a usage
// error, returned (the file would not open as what it holds); any other
// name is used as typed, as the window does. Empty when the name is fine.
QString TakeOutputName(QString &fileName, const QString &extension, const QString &option);

namespace CliExportText
{
inline const QString BadTarget = QStringLiteral("Plik wynikowy musi mieć rozszerzenie .xlsx lub .csv: %1");
inline const QString WrongExtension = QStringLiteral("Plik podany w opcji %1 musi mieć rozszerzenie .%2: %3");
inline const QString TwoDecimals = QStringLiteral("Podaj tylko jedną z opcji --decimal-comma i --decimal-point");
inline const QString DecimalWithoutCsv = QStringLiteral("Opcje --decimal-comma i --decimal-point dotyczą pliku CSV");
inline const QString NoProfileOutput =
    QStringLiteral("Polecenie read-profile wymaga -o PLIK, --xlsx PLIK lub --csv PLIK");
} // namespace CliExportText
