/*
 * Maps unit ids to devices, either one borrowed device or devices built and owned here, one per
 * distinct id; find, ids and linkClosed go only through devices_, so both kinds behave alike.
 */
#include "sim/units.h"

namespace qzm::sim
{

SimUnits::SimUnits(int unit, SimDevice &device) : first_(unit)
{
    devices_[unit] = &device;
}

SimUnits::SimUnits(const QList<int> &units, const DeviceSettings &settings, const ProfileRing &ring)
    : first_(units.value(0, settings.modbusAddr))
{
    std::uint32_t serial = settings.serialNumber;
    for (const int unit : units) {
        // A repeated id is skipped before serial++ runs, so ids 3, 3, 17 give 17 the serial number
        // after 3's.
        if (owned_.count(unit))
            continue;
        DeviceSettings own = settings;
        own.modbusAddr = unit;
        own.serialNumber = serial++;
        auto device = std::make_unique<SimDevice>(own, ring);
        devices_[unit] = device.get();
        owned_[unit] = std::move(device);
    }
}

SimDevice *SimUnits::find(int unit) const
{
    const auto it = devices_.find(unit);
    return it == devices_.end() ? nullptr : it->second;
}

QList<int> SimUnits::ids() const
{
    QList<int> ids;
    for (const auto &[unit, device] : devices_)
        ids << unit;
    return ids;
}

void SimUnits::linkClosed()
{
    for (const auto &[unit, device] : devices_)
        device->linkClosed();
}

} // namespace qzm::sim
