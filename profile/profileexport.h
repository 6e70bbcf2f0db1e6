#pragma once

// The profile for other programs: an Excel workbook with real numbers and
// dates, and a CSV text. Both hold the table window's columns under its
// titles, the time shifted to summer time as the table shows it.

#include <QChar>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>

#include "profile/profileentry.h"

// ',' where the locale writes numbers with a comma (Polish), '.' otherwise.
QChar DefaultCsvDecimal(const QLocale &locale = QLocale::system());

// UTF-8 with a byte-order mark, ';' between fields, CR LF line ends, one
// header row; numbers as the table shows them with `decimal` as separator.
QByteArray ProfileToCsv(const QList<TProfile> &profile, QChar decimal);
bool ExportProfileCsv(const QString &fileName, const QList<TProfile> &profile, QChar decimal,
                      QString *reason = nullptr);

// One sheet "Profil": a header row, then one row per entry; numeric cells
// hold the exact values (powers in kW/kvar, harmonics in %), the time column
// date cells; header row and time column frozen. A second sheet holds the
// legend of the flag letters.
// `stop`, when given, is asked now and then: true abandons the export, with
// no file written and nothing left behind (reason SaveText::Interrupted).
bool ExportProfileXlsx(const QString &fileName, const QList<TProfile> &profile, QString *reason = nullptr,
                       const std::function<bool()> &stop = {});

// The number a numeric column of the workbook holds for an entry; NaN when
// the cell is text (sensor messages) or the column holds no number.
double ProfileCellNumber(const TProfile &entry, int column);
// Days since 1899-12-30 of the shown (summer-time) time, as spreadsheets
// count dates; NaN when the time is no date they can hold.
double ProfileCellSerialDate(const TProfile &entry);
