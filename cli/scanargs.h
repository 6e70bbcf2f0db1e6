#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <utility>

#include "cli/cliargs.h"

// qzm-cli scan: its options after the link has been read. Returns the error
// (Polish), empty when the options are good.
QString ParseScanOptions(TCliOptions &options, const QMap<QString, QString> &given);

// "1-247" or "17": the first and last address, 1..247.
std::optional<std::pair<int, int>> ParseAddressRange(const QString &text);
// "9600,19200": speeds of the device's list, each once.
std::optional<QList<int>> ParseSpeedList(const QString &text);
// "8N1,8e1": frames of the device's list, each once, as the list writes them.
std::optional<QStringList> ParseFrameList(const QString &text);
