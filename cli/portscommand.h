#pragma once

#include "cli/clihost.h"

// qzm-cli ports: the serial ports the window lists, one line each with
// number, device, description, serial number and whether this user may open
// it, tab-separated under a header line. Returns the exit status.
int RunPortsCommand(TCliIo &io);
