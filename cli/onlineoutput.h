#pragma once

// The nine online tables of one cycle as text, CSV or JSON, with the cell
// texts of the window (scales, formats, sensor texts). CSV and JSON name the
// values with stable English keys: table, row, column.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "device/onlinetext.h"
#include "device/records.h"

// JSON key of a table ("power", "factors", ...).
QString OnlineTableKey(TOnlineTable table);
// Row keys of a table ("L1", "total", "1", ...); one empty key for the
// one-row tables, whose columns sit directly under the table.
QStringList OnlineRowKeys(TOnlineTable table);
// Keys of the value columns (the window's row-name column has none).
QStringList OnlineColumnKeys(TOnlineTable table);

// The tables as the window lays them out: page caption, headers, rows with
// aligned columns; one blank line between tables.
QString OnlineTextReport(const TOnline &online, int cycle, const QDateTime &time);

// CSV: one header line, then one line per cycle. Columns "cycle", "time",
// then "table.row.column" (or "table.column") for every cell that holds a
// value; the cells the window fills with "-" are left out.
QString OnlineCsvHeader();
QString OnlineCsvLine(const TOnline &online, int cycle, const QDateTime &time);

// JSON: one compact object per cycle on one line:
//   {"cycle":1,"time":"2024-07-01T12:34:56","power":{"L1":{"P_kW":30.123,...},...},...}
// A cell the window shows as a number is a JSON number with the window's
// digits; a text (a sensor message) is a string.
QString OnlineJsonLine(const TOnline &online, int cycle, const QDateTime &time);
