#pragma once

// The configuration file (*.qzm): the image of TConfig followed by the
// manual-switching flags, 238 bytes, little-endian, no header.

#include <QByteArray>
#include <QString>

#include "device/records.h"

namespace ConfigFileText
{

inline const QString SaveFailed = QStringLiteral("Nie można zapisać pliku z konfiguracją!");
inline const QString LoadFailed = QStringLiteral("Nie można wczytać pliku z konfiguracją!");
inline const QString Saved = QStringLiteral("Zapisano konfigurację do pliku %1");
inline const QString Loaded = QStringLiteral("Wczytano konfigurację z pliku %1");
// File dialogs.
inline const QString Filter = QStringLiteral("Pliki konfiguracyjne QZM-1 (*.qzm)");
inline const QString Extension = QStringLiteral("qzm");
inline const QString Folder = QStringLiteral("Konfiguracje");

} // namespace ConfigFileText

inline constexpr int ConfigImageSize = int(sizeof(TConfig));
inline constexpr int OutputStatesImageSize = OutputCount * 2;
inline constexpr int ConfigFileSize = ConfigImageSize + OutputStatesImageSize;
static_assert(ConfigFileSize == 238);

// The file's bytes of the record and of the flags (0 or 1 each).
QByteArray ConfigToFileBytes(const TConfig &cfg);
QByteArray OutputStatesToFileBytes(const TOutputStates &states);
// Fill the record or the flags from file bytes, as far as they reach; the
// rest keeps its contents. Any non-zero flag byte reads as set.
void ConfigFromFileBytes(const QByteArray &bytes, TConfig &cfg);
void OutputStatesFromFileBytes(const QByteArray &bytes, TOutputStates &states);

// Writes the whole file in one go: a failed save leaves the file that was
// there untouched.
bool SaveConfigFile(const QString &fileName, const TConfig &cfg, const TOutputStates &states,
                    QString *reason = nullptr);
// Replaces the flags of an existing file (bytes 214..237), keeping the rest.
bool SaveOutputStates(const QString &fileName, const TOutputStates &states);

// Loads what the file holds; a short file fills only as far as it reaches
// (a 214-byte file leaves the flags as they were). False, with nothing
// changed, when the file cannot be opened or read.
bool LoadConfigFile(const QString &fileName, TConfig &cfg);
bool LoadOutputStates(const QString &fileName, TOutputStates &states);
bool LoadConfigFile(const QString &fileName, TConfig &cfg, TOutputStates &states);

// The name as saved: ".qzm" appended when the name has no extension.
QString WithConfigExtension(const QString &fileName);
