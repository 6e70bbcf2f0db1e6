#include "app/configtowrite.h"

#include <QFileInfo>

#include "device/configconv.h"
#include "device/configfile.h"

TConfigLoad LoadConfigToWrite(const QString &path, int fwIndex, TConfig &cfg, bool &tg, QString &message)
{
    // Only the two lengths the program writes: anything else is not a
    // configuration, and must not reach a device half-read.
    const QFileInfo file(path);
    TConfig loaded{};
    TOutputStates states{};
    if (!file.isFile() || (file.size() != ConfigFileSize && file.size() != ConfigImageSize) ||
        !LoadConfigFile(path, loaded, states)) {
        message = ConfigFileText::LoadFailed;
        return TConfigLoad::clUnreadable;
    }
    // What the window does with a loaded file: show it, check the form,
    // copy the form back into the record.
    TConfigFormValues form = ConfigToFormValues(loaded, states, fwIndex);
    const TConfigCheck check = CheckConfig(form);
    if (!check.ok()) {
        message = check.message;
        return TConfigLoad::clInvalid;
    }
    FormToConfig(form, loaded, states);
    cfg = loaded;
    tg = form.tgEntry;
    return TConfigLoad::clLoaded;
}
