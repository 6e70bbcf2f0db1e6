#pragma once

#include <QStringList>

#include "cli/cliargs.h"
#include "cli/clihost.h"

// Runs one command of parsed options against the device: sets the host up,
// starts the sequencer's operation, waits for its end, writes the result.
// Returns the exit status (TCliExit). Needs a running QCoreApplication.
int RunCliCommand(const TCliOptions &options, TCliIo &io);

// The whole program after the application object: parse, help, run.
int CliMain(const QStringList &arguments, TCliIo &io);
