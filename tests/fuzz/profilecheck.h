#pragma once

// What must survive when a profile entry is written to a .pro line and read
// back.

#include "fuzzcheck.h"

#include "profile/profileentry.h"

// Every field but the powers comes back exactly. The powers are written with
// three decimals of kW, so they come back exactly only when the multiplier
// keeps them on that grid (a multiple of 1.0; 0 is never read back).
inline void CheckSameEntry(const TProfile &a, const TProfile &b)
{
    FUZZ_CHECK(a.DateTime == b.DateTime);
    FUZZ_CHECK(a.Temperature == b.Temperature);
    FUZZ_CHECK(a.AttachedOutputs == b.AttachedOutputs);
    FUZZ_CHECK(a.Status == b.Status);
    FUZZ_CHECK(a.Errors == b.Errors);
    FUZZ_CHECK(a.Multiplier == b.Multiplier);
    for (int i = 0; i < ProfileHarmonicCount; ++i)
        FUZZ_CHECK(a.HarmonicDistortion[i] == b.HarmonicDistortion[i]);
    const auto pa = ProfilePowers(a);
    const auto pb = ProfilePowers(b);
    for (int i = 0; i < ProfilePowerCount; ++i) {
        if (a.Multiplier != 0 && a.Multiplier % 10 == 0)
            FUZZ_CHECK(pa[i] == pb[i]);
    }
}
