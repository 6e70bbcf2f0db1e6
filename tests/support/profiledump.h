#pragma once

#include <QList>

#include "profile/profileentry.h"
#include "sim/profilering.h"

// Entries of qzm-sim's --dump-profile file, oldest first, as the tool
// stores them (39-register records get the multiplier 10).
inline QList<TProfile> DumpedProfile(const QString &path, int profileSize)
{
    QList<TProfile> entries;
    for (const QList<std::uint16_t> &regs : qzm::sim::ProfileRing::readDump(path)) {
        const QList<quint16> words(regs.begin(), regs.end());
        TProfile e = ProfileFromRegs(words.constData(), int(words.size()));
        if (profileSize != ProfileRegsWithMultiplier)
            e.Multiplier = ProfileDefaultMultiplier;
        entries << e;
    }
    return entries;
}
