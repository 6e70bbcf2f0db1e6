#include "app/ui/imagelist.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOption>

static void initResources()
{
    // Resources of a static library must be registered by hand.
    static const bool done = [] {
        Q_INIT_RESOURCE(mainform);
        return true;
    }();
    Q_UNUSED(done);
}

namespace ImageList
{

namespace
{

// One file per pair of pictures, in picture order.
const char *const kFiles[kCount / 2] = {
    "appointment-soon",     // 0 clock read
    "appointment-new",      // 2 clock set
    "system-run",           // 4 auto configuration
    "document-revert",      // 6 factory settings
    "view-refresh",         // 8 reset
    "edit-delete",          // 10 clear counters
    "document-open",        // 12 configuration from file
    "document-save",        // 14 configuration to file
    "network-receive",      // 16 configuration from device
    "network-transmit",     // 18 configuration to device
    "media-playback-start", // 20 online, idle
    "media-playback-stop",  // 22 online, running
    "document-open-recent", // 24 profile from file
    "document-save-as",     // 26 profile to file
    "go-bottom",            // 28 profile from device
};

} // namespace

QPixmap picture(int index)
{
    initResources();
    if (index < 0 || index >= kCount)
        return {};
    const QPixmap enabled(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kFiles[index / 2])));
    if (index % 2 == 0)
        return enabled;
    QStyleOption option;
    return QApplication::style()->generatedIconPixmap(QIcon::Disabled, enabled, &option);
}

QIcon icon(int enabledIndex, int disabledIndex)
{
    QIcon icon;
    icon.addPixmap(picture(enabledIndex), QIcon::Normal);
    icon.addPixmap(picture(disabledIndex), QIcon::Disabled);
    return icon;
}

} // namespace ImageList
