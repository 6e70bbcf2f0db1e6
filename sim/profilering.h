#pragma once

// The controller's profile memory: a ring of slots, each holding one entry or
// nothing (all bits set). The contents are a pure function of the ring's
// parameters, so tests can compute the entries a download must bring.

#include <QDateTime>
#include <QList>
#include <QString>

#include "sim/simregisters.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qzm::sim
{

struct ProfileRingParams {
    int slotCount = 1000; // HighestProfileAddr + 1
    int filled = -1;      // slots holding an entry; -1: all of them
    int last = -1;        // LastProfileAddr; -1: filled - 1 (0 for an empty ring)
    int periodMin = 15;   // minutes between entries
    QDateTime start;      // time of the oldest entry; invalid: the newest lies at the current period
    int recordRegs = 40;
};

// Packed time stamp: year-2000, month, day, hour, minute in bits 31..24,
// 23..18, 17..12, 11..6, 5..0. Seconds are dropped.
std::uint32_t PackProfileStamp(const QDateTime &time);

// A device time read from text: "YYYY-MM-DD hh:mm" or "YYYY-MM-DDThh:mm".
// The result carries no time zone (UTC), like the device's clock.
QDateTime ParseDeviceTime(const QString &text);

class ProfileRing
{
public:
    // Resolves the defaults against `now` (the device's clock) and checks
    // the ranges; on failure returns nothing and sets `error`.
    static std::optional<ProfileRing> create(const ProfileRingParams &params, const QDateTime &now, QString *error);

    int slotCount() const { return p_.slotCount; }
    int filled() const { return p_.filled; }
    int lastSlot() const { return p_.last; }
    int periodMin() const { return p_.periodMin; }
    QDateTime start() const { return p_.start; }
    int recordRegs() const { return p_.recordRegs; }

    // Age of the entry in a slot (0 = oldest), -1 for an empty slot.
    int ageOf(int slot) const;
    int slotOf(int age) const;
    QDateTime timeOf(int age) const;

    // The registers of a slot as served: recordRegs() words, all 0xFFFF when empty.
    QList<std::uint16_t> record(int slot) const;

    // One line per entry, oldest first: the slot and the record's registers
    // in decimal; lines starting with '#' are comments.
    bool writeDump(const QString &path, QString *error) const;
    // The records of such a file, oldest first; empty when it cannot be read.
    static QList<QList<std::uint16_t>> readDump(const QString &path);

    static int fileNumberOf(int slot) { return slot / kProfileRecordsPerFile + 1; }
    static int recordNumberOf(int slot) { return slot % kProfileRecordsPerFile; }

    // The full 40-register entry for an age and time; `multiplier` is the
    // power multiplier in tenths the raw powers are scaled for.
    static std::array<std::uint16_t, 40> makeEntry(int age, const QDateTime &time, int multiplier);

private:
    explicit ProfileRing(const ProfileRingParams &p) : p_(p) {}
    ProfileRingParams p_;
};

} // namespace qzm::sim
