#include "profile/profilestepper.h"

#include <algorithm>
#include <cmath>

TProfileRequest ProfileSlotRequest(int slot, int profileSize)
{
    TProfileRequest r;
    r.slot = slot;
    r.fileNo = quint16(slot / ProfileRecordsPerFile + 1);
    r.recordNo = quint16(slot % ProfileRecordsPerFile);
    r.length = quint16(profileSize);
    return r;
}

QString ProfileTraceLine(int slot, quint32 stamp)
{
    const TProfileDTParts p = DecodeProfileDT(stamp);
    return QString::asprintf("FProfileIdx: %u, Profile.DateTime: %u, DecodedDT: %04u-%02u-%02u %02u:%02u",
                             unsigned(slot), unsigned(stamp), unsigned(p.Year), unsigned(p.Month), unsigned(p.Day),
                             unsigned(p.Hour), unsigned(p.Minute));
}

void TProfileStepper::start(quint16 lastProfileAddr, quint16 highestProfileAddr, TProfileKind kind, int cyclesBack,
                            int profileSize)
{
    FLastProfileAddr = lastProfileAddr;
    FHighestProfileAddr = highestProfileAddr;
    FProfileSize = profileSize;
    FProfileCount = kind == pkFull ? highestProfileAddr + 1 : std::clamp(cyclesBack, 1, ProfileMaxCyclesBack);
    FProfileIdx = lastProfileAddr;
    FProgressDiv = FProfileCount / 100;
    FReadProfileIdx = 0;
    FProgressDue = false;
    BreakReading = false;
    FFinished = false;
    FPass = ppBackward;
    FLastReplySlot = 0;
    FLastReplyStamp = 0;
    FLastProfileDTRead = false;
    LastProfileDT = QDateTime();
    FKnownUpTo.reset();
    FReachedKnown = false;
    Profile.clear();
}

TProfileStep TProfileStepper::onEntry(const QByteArray &data)
{
    if (!running())
        return psDone;
    const auto entry = DecodeProfileRecord(data, FProfileSize);
    if (!entry) {
        FFinished = true;
        return psInvalid;
    }
    return onEntry(*entry);
}

TProfileStep TProfileStepper::onEntry(const TProfile &entry)
{
    if (!running())
        return psDone;
    FLastReplySlot = FProfileIdx;
    FLastReplyStamp = entry.DateTime;
    return FPass == ppBackward ? backward(entry) : forward(entry);
}

TProfileStep TProfileStepper::backward(const TProfile &entry)
{
    if (FProfileIdx == FLastProfileAddr) {
        LastProfileDT = ProfileDTToDateTime(entry.DateTime);
        FLastProfileDTRead = true;
    }
    countReply();

    if (knownAlready(entry))
        return finish();
    if (entry.DateTime == ProfileEmptyStamp || BreakReading) {
        if (BreakReading)
            return finish();
        FPass = ppForward;
        FProfileIdx = FLastProfileAddr + 1;
        if (FProfileIdx < FHighestProfileAddr && FReadProfileIdx < FProfileCount)
            return psContinue;
        return finish();
    }

    Profile.append(withMultiplierRule(entry));
    FProfileIdx = FProfileIdx - 1;
    if (FProfileIdx < 0)
        FProfileIdx = FHighestProfileAddr;
    if (FProfileIdx == FLastProfileAddr || FReadProfileIdx >= FProfileCount)
        return finish();
    return psContinue;
}

TProfileStep TProfileStepper::forward(const TProfile &entry)
{
    countReply();
    if (entry.DateTime == ProfileEmptyStamp || knownAlready(entry))
        return finish();
    // With nothing stored by the backward pass (the newest slot was empty)
    // there is nothing to compare with: the first entry found is taken.
    if ((!Profile.isEmpty() && entry.DateTime <= Profile.last().DateTime) || BreakReading)
        return finish();

    Profile.append(withMultiplierRule(entry));
    ++FProfileIdx;
    if (FProfileIdx < FHighestProfileAddr && FReadProfileIdx < FProfileCount)
        return psContinue;
    return finish();
}

bool TProfileStepper::knownAlready(const TProfile &entry)
{
    if (!FKnownUpTo || entry.DateTime == ProfileEmptyStamp || entry.DateTime > *FKnownUpTo)
        return false;
    FReachedKnown = true;
    return true;
}

void TProfileStepper::countReply()
{
    ++FReadProfileIdx;
    FProgressDue = FProgressDiv <= 0 || FReadProfileIdx % FProgressDiv == 0;
}

int TProfileStepper::progressPercent() const
{
    if (FProfileCount <= 0)
        return 0;
    return int(std::nearbyint(double(FReadProfileIdx) / FProfileCount * 100));
}

TProfileStep TProfileStepper::finish()
{
    FFinished = true;
    return psDone;
}

TProfile TProfileStepper::withMultiplierRule(TProfile entry) const
{
    // Only records with the multiplier register carry it.
    if (FProfileSize != ProfileRegsWithMultiplier)
        entry.Multiplier = ProfileDefaultMultiplier;
    return entry;
}

QDateTime TProfileStepper::lastProfileDT() const
{
    if (LastProfileDT != ProfileZeroDateTime() || Profile.isEmpty())
        return LastProfileDT;
    QDateTime newest = ProfileZeroDateTime();
    for (const TProfile &e : Profile)
        newest = std::max(newest, ProfileDTToDateTime(e.DateTime));
    return newest;
}

QList<TProfile> TProfileStepper::sortedEntries() const
{
    QList<TProfile> sorted = Profile;
    SortProfile(sorted);
    return sorted;
}
