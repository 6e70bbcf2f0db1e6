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

// The 39 titles of line 2, joined with ';'. With a serial number, a 40th
// title "Nr: <serial>" names the device the entries came from.
QString ProfileFileHeader(const QString &serial = {});

// One entry line without line end.
QString ProfileToLine(const TProfile &entry);

// A name typed without an extension gets ".pro"; one with any extension is
// used as typed.
QString ProfileFileNameWithExtension(const QString &fileName);

// Where the entries of a download that ended early are kept, beside the
// file it was to fill: "dir/name.pro" (any extension) -> "dir/name_czesciowy.pro".
QString PartialProfileFileName(const QString &fileName);
// The file a resumed download completes: the partial file's name without
// its mark, or the partial file itself when it carries none.
QString CompletedProfileFileName(const QString &partialFileName);

// "<serial>_<YYYY-MM-DD><mark>.pro", or "profil_..." without a serial number.
QString DefaultProfileFileName(const QString &serial, const QDate &date, const QString &mark = {});

// A profile file's contents.
struct TProfileFileData {
    QList<TProfile> entries; // in file order
    QDateTime lastProfileDT; // line 1
    bool withMultiplier = true;
    QString serial; // "021-1234567" of the header's "Nr: " title; empty when it names no device
};

// Writes the whole file through QSaveFile, so a failed save leaves any
// existing file as it was. An invalid lastProfileDT is written as the zero
// date-time. On failure returns false and, when given, sets *errorString.
bool SaveProfileFile(const QString &fileName, const TProfileFileData &data, QString *errorString = nullptr);
// The same without a serial number.
bool SaveProfile(const QString &fileName, const QList<TProfile> &profile, const QDateTime &lastProfileDT,
                 QString *errorString = nullptr);

// Parses "YYYY-mm-dd hh:nn" (the whole text; the minute may carry spaces).
std::optional<QDateTime> StrToProfileDateTime(QStringView text);
// Parses "YYYY-mm-dd hh:nn" up to `separator` and removes it, with the
// separator, from the front of `text`.
std::optional<QDateTime> StrToProfileDateTime(QStringView &text, QChar separator);

// Parses one entry line; empty when any field is malformed (the multiplier
// 0 among them: the powers cannot be divided by it).
std::optional<TProfile> LineToProfile(QStringView line, bool isMultiplierInProfile);
// What is wrong with a line that is not an entry, in the operator's words;
// empty for an entry.
QString ProfileLineProblem(QStringView line, bool isMultiplierInProfile);

// Where a file stopped being a profile: the line (from 1; 0 for the file as
// a whole) and why.
struct TProfileLoadProblem {
    int line = 0;
    QString reason;
};
// "Nie można wczytać pliku z profilem!" with the line and the reason below.
QString ProfileLoadMessage(const TProfileLoadProblem &problem);

// Reads a whole file or nothing: any line that is not what its place holds
// (line 1 a date, line 2 the header, then entries; empty lines are passed
// over) refuses the file and names it in *problem. A file of the first line
// alone holds no entries.
std::optional<TProfileFileData> ReadProfileFile(const QString &fileName, TProfileLoadProblem *problem = nullptr);

// ReadProfileFile into the window's fields. False when the file did not load
// whole; then nothing is changed and *message holds the load message. An
// empty name does nothing and returns true. The list is not sorted.
bool LoadProfile(const QString &fileName, QList<TProfile> &profile, QDateTime &lastProfileDT,
                 bool &isMultiplierInProfile, QString *message = nullptr);
