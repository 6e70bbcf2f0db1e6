#pragma once

#include <QString>

// A configuration write that stopped after some of its blocks.
struct TWriteStopped {
    QString reason;     // the error message with its cause, or that it was cancelled
    QString parts;      // which parts the device has and which not
    QString backupPath; // the device's configuration from before the write; empty when none was taken
};
