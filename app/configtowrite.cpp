#include "app/configtowrite.h"

#include "device/configfile.h"

TConfigLoad LoadConfigToWrite(const QString &path, int /*fwIndex*/, TConfig &cfg, bool &tg, QString &message)
{
    // Written back as the file holds it, register for register: a backup
    // must leave the device as it was read. The values are checked against
    // the device's rules before the write, with every other write.
    TConfig loaded{};
    TOutputStates states{};
    if (!LoadConfigFile(path, loaded, states, &message))
        return TConfigLoad::clUnreadable;
    cfg = loaded;
    // As the window shows a configuration: the tg, from which the device
    // derives the cos it held.
    tg = true;
    return TConfigLoad::clLoaded;
}
