#pragma once

// qzm-cli read-profile: the whole ring or cycles back into a .pro and the
// exports, new entries into a file (--append), the rest after a partial file
// (--resume); a download that ends early leaves its entries in a partial
// file beside the one asked for.

#include <functional>

#include "cli/cliargs.h"
#include "cli/clihost.h"

class TSequencer;

struct TCliProfileRun {
    const TCliOptions &options;
    TCliIo &io;
    TCliHost &host;
    TSequencer &seq;
    // Starts one operation and runs it to its end; the exit status.
    std::function<int(const std::function<bool()> &)> operation;
};

int RunReadProfile(const TCliProfileRun &run);
