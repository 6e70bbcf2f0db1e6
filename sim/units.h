#pragma once

// The controllers one simulator answers as: a bus of several devices, each
// with its own unit id, registers and serial number.

#include "sim/simdevice.h"

#include <QList>

#include <map>
#include <memory>

namespace qzm::sim
{

class SimUnits
{
public:
    // One device, not owned, answering as `unit`.
    SimUnits(int unit, SimDevice &device);
    // A device of its own for each unit id, in the order given: the first
    // has the serial number of `settings`, each next one the number after.
    SimUnits(const QList<int> &units, const DeviceSettings &settings, const ProfileRing &ring);

    // The device answering as `unit`, or nullptr.
    SimDevice *find(int unit) const;
    int first() const { return first_; }
    QList<int> ids() const;
    // The link to the master closed: every write guard closes.
    void linkClosed();

private:
    int first_ = 1;
    std::map<int, SimDevice *> devices_;
    std::map<int, std::unique_ptr<SimDevice>> owned_;
};

} // namespace qzm::sim
