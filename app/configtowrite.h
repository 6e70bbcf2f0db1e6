#pragma once

// A configuration file on its way to a device (qzm-cli write-config, a
// backup written back): read, checked as the form checks what it shows, and
// collected back as the form would write it.

#include <QString>

#include "device/records.h"

enum class TConfigLoad { clLoaded, clUnreadable, clInvalid };

// `cfg` is filled only when the file is loaded and passes; `tg` tells which
// power factor the write sends; `message` says why not.
TConfigLoad LoadConfigToWrite(const QString &path, int fwIndex, TConfig &cfg, bool &tg, QString &message);
