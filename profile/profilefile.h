#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

#include "profile/profileentry.h"

// The profile file (*.pro): Windows-1250 text, CR LF line ends, ';' between
// fields, '.' as decimal separator.
//   line 1   time of the newest entry, "YYYY-mm-dd hh:nn"
//   line 2   the 39 column titles
//   line 3.. one entry each, in list order
// Files without the "Mnożnik" title (an older layout) have 38 fields per
// entry and every entry gets Multiplier 10.

// The 39 titles of line 2, joined with ';'.
QString ProfileFileHeader();

// One entry line without line end.
QString ProfileToLine(const TProfile &entry);

// A name typed without an extension gets ".pro"; one with any extension is
// used as typed.
QString ProfileFileNameWithExtension(const QString &fileName);

// Writes the whole file through QSaveFile, so a failed save leaves any
// existing file as it was. An invalid lastProfileDT is written as the zero
// date-time. On failure returns false and, when given, sets *errorString.
bool SaveProfile(const QString &fileName, const QList<TProfile> &profile, const QDateTime &lastProfileDT,
                 QString *errorString = nullptr);

// Parses "YYYY-mm-dd hh:nn" (the whole text; the minute may carry spaces).
std::optional<QDateTime> StrToProfileDateTime(QStringView text);
// Parses "YYYY-mm-dd hh:nn" up to `separator` and removes it, with the
// separator, from the front of `text`.
std::optional<QDateTime> StrToProfileDateTime(QStringView &text, QChar separator);

// Parses one entry line; empty when any field is malformed.
std::optional<TProfile> LineToProfile(QStringView line, bool isMultiplierInProfile);

// Reads a file into `profile`. Returns false when the file cannot be opened;
// then nothing is changed. Otherwise `profile` is cleared and filled with the
// entries up to the first malformed line, `lastProfileDT` is set from line 1
// when that is a date (else left as it was), and `isMultiplierInProfile`
// tells whether the header has the "Mnożnik" column. An empty name does
// nothing and returns true. The list is not sorted.
bool LoadProfile(const QString &fileName, QList<TProfile> &profile, QDateTime &lastProfileDT,
                 bool &isMultiplierInProfile);
