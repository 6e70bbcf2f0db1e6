#pragma once

#include "cli/cliargs.h"
#include "cli/clihost.h"

// qzm-cli scan: runs the bus scan on the given link, prints each device as
// it is found (text table, CSV or one JSON object a line) and the end on
// stderr, with a progress line on a terminal. Exit status 0 when a
// controller was found. Needs a running QCoreApplication.
int RunScanCommand(const TCliOptions &options, TCliIo &io);

// The result lines as printed, for the header (empty for JSON) and one device.
QString ScanHeader(TOnlineFormat format);
struct TScanFound;
QString ScanLine(TOnlineFormat format, const TScanFound &found);
