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
// Why a file was not loaded, after LoadFailed: the file's name and the reason.
inline const QString LoadFailedBecause = LoadFailed + QStringLiteral("\n%1: %2.");
inline const QString CannotOpen = QStringLiteral("nie można otworzyć pliku");
inline const QString WrongSize =
    QStringLiteral("plik ma %1 B, a plik konfiguracji ma 238 B (lub 214 B bez stanów wyjść) — to nie jest plik "
                   "konfiguracji");
inline const QString ProfileFile = QStringLiteral("to jest plik profilu (.pro), a nie plik konfiguracji (.qzm)");
inline const QString BadFlags =
    QStringLiteral("stany wyjść (bajty od 215.) mogą mieć tylko wartość 0 lub 1 — to nie jest plik konfiguracji");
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
// rest keeps its contents.
void ConfigFromFileBytes(const QByteArray &bytes, TConfig &cfg);
void OutputStatesFromFileBytes(const QByteArray &bytes, TOutputStates &states);

// Writes the whole file in one go: a failed save leaves the file that was
// there untouched.
bool SaveConfigFile(const QString &fileName, const TConfig &cfg, const TOutputStates &states,
                    QString *reason = nullptr);
// Replaces the flags of an existing file (bytes 214..237), keeping the rest.
bool SaveOutputStates(const QString &fileName, const TOutputStates &states);

// Loads a configuration file: 238 bytes, or 214 bytes of an older file
// without flags (the flags then stay as they were). Any other file, a
// profile file, or flags other than 0 and 1 are refused with nothing
// changed; `error` then holds the message for the operator, naming the file
// and the reason.
bool LoadConfigFile(const QString &fileName, TConfig &cfg, TOutputStates &states, QString *error = nullptr);
bool LoadConfigFile(const QString &fileName, TConfig &cfg, QString *error = nullptr);
bool LoadOutputStates(const QString &fileName, TOutputStates &states, QString *error = nullptr);

// The name as saved: ".qzm" appended when the name has no extension.
QString WithConfigExtension(const QString &fileName);
