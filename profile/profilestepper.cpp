#include "profile/profilestepper.h"

#include "profile/profilefile.h"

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
    const QDateTime deviceNow = FDeviceNow;
    *this = TProfileStepper();
    FDeviceNow = deviceNow;
    FLastProfileAddr = lastProfileAddr;
    FHighestProfileAddr = highestProfileAddr;
    FProfileSize = profileSize;
    FProfileCount = kind == pkFull ? highestProfileAddr + 1 : std::clamp(cyclesBack, 1, ProfileMaxCyclesBack);
    FProfileIdx = lastProfileAddr;
    FProgressDiv = FProfileCount / 100;
    FPass = ppBackward;
}

void TProfileStepper::useFile(TProfileFileMode mode, const QList<TProfile> &fileEntries)
{
    FFileMode = fileEntries.isEmpty() ? pfNone : mode;
    FFilePhase = FFileMode == pfNone ? fpNone : fpLocate;
    FFile = fileEntries;
    SortProfile(FFile);
    FFileNewest = 0;
    FFileIndex.clear();
    for (qsizetype i = 0; i < FFile.size(); ++i) {
        const quint32 stamp = FFile[i].DateTime;
        if (stamp != ProfileEmptyStamp)
            FFileNewest = std::max(FFileNewest, stamp);
        FFileIndex.insert(stamp, i);
    }
}

TProfileStep TProfileStepper::onEntry(const QByteArray &data)
{
    if (!running() || FHeld)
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
    if (!running() || FHeld)
        return psDone;
    FProgressDue = false;
    FLastReplySlot = FProfileIdx;
    FLastReplyStamp = entry.DateTime;
    const TProfile stored = withMultiplierRule(entry);
    return FPass == ppBackward ? backward(stored) : forward(stored);
}

TProfileStep TProfileStepper::backward(const TProfile &entry)
{
    if (FProfileIdx == FLastProfileAddr && FReadProfileIdx == 0) {
        LastProfileDT = ProfileDTToDateTime(entry.DateTime);
        FLastProfileDTRead = true;
    }
    if (BreakReading) {
        countReply();
        return finish(false);
    }
    if (entry.DateTime == ProfileEmptyStamp) {
        FRechecking = false;
        // A partial file's entries are not in the ring as they were read.
        if (FFileMode == pfResume && FFilePhase != fpNone)
            return mismatch(TProfileProblem::NotContinuous, entry, FFile.first().DateTime);
        countReply();
        FPass = ppForward;
        FProfileIdx = FLastProfileAddr + 1;
        if (FProfileIdx < FHighestProfileAddr && FReadProfileIdx < FProfileCount)
            return psContinue;
        return finish();
    }
    if (FFilePhase == fpVerifyOldest)
        return verifyOldest(entry);
    if (FFilePhase == fpLocate && entry.DateTime <= FFileNewest)
        return atFile(entry);

    const TProfileProblem problem = orderProblem(entry);
    if (problem.kind != TProfileProblem::None) {
        // The ring was written round since the download began: what is
        // left of it is newer than the download's start.
        if (overtaken(entry)) {
            countReply();
            return finish();
        }
        return recheckOrBreak(problem);
    }
    FRechecking = false;
    return accept(entry);
}

TProfileStep TProfileStepper::accept(const TProfile &entry)
{
    countReply();
    Profile.append(entry);
    if (IsProfileDTValid(entry.DateTime)) {
        FPrevStamp = entry.DateTime;
        if (!FNewestStamp)
            FNewestStamp = entry.DateTime;
    }
    return stepBack();
}

TProfileStep TProfileStepper::stepBack()
{
    FProfileIdx = FProfileIdx - 1;
    if (FProfileIdx < 0)
        FProfileIdx = FHighestProfileAddr;
    if (FProfileIdx == FLastProfileAddr || FReadProfileIdx >= FProfileCount)
        return finish();
    return psContinue;
}

// Each entry of the backward pass is older than the one before it, and
// none is later than the device's clock. Stamps that are no date are taken
// as read and compared with nothing.
TProfileProblem TProfileStepper::orderProblem(const TProfile &entry) const
{
    if (!IsProfileDTValid(entry.DateTime))
        return {};
    if (FPrevStamp && entry.DateTime >= *FPrevStamp)
        return {TProfileProblem::NotOlder, FProfileIdx, entry.DateTime, *FPrevStamp};
    // Older than an entry that was not in the future, it is not either. A
    // minute of leeway: stamps have no seconds, and the clock was read
    // before the entry.
    if (!FPrevStamp && FDeviceNow.isValid() && ProfileDTToDateTime(entry.DateTime) > FDeviceNow.addSecs(60))
        return {TProfileProblem::InFuture, FProfileIdx, entry.DateTime, DateTimeToProfileDT(FDeviceNow)};
    return {};
}

// A long download of a full ring meets, at its end, the slots the device
// has written since it began: newer than the first entry taken, and not
// later than the device's clock now. A stale answer is never newer than
// the first entry.
bool TProfileStepper::overtaken(const TProfile &entry) const
{
    return FNewestStamp && entry.DateTime > *FNewestStamp && FDeviceNow.isValid() &&
           ProfileDTToDateTime(entry.DateTime) <= FDeviceNow.addSecs(60);
}

TProfileStep TProfileStepper::recheckOrBreak(const TProfileProblem &problem)
{
    FProblem = problem;
    if (!FRechecking) {
        // Not counted: the same slot is asked again.
        FRechecking = true;
        return psRecheck;
    }
    FRechecking = false;
    countReply();
    FFinished = true;
    return psBroken;
}

TProfileStep TProfileStepper::mismatch(TProfileProblem::Kind kind, const TProfile &entry, quint32 other)
{
    FProblem = {kind, FProfileIdx, entry.DateTime, other};
    FHeld = entry;
    return psMismatch;
}

const TProfile *TProfileStepper::fileEntry(quint32 stamp) const
{
    const auto it = FFileIndex.constFind(stamp);
    return it == FFileIndex.cend() ? nullptr : &FFile[*it];
}

// The first entry the file holds as well (not newer than its newest).
TProfileStep TProfileStepper::atFile(const TProfile &entry)
{
    FRechecking = false;
    if (Profile.isEmpty() && entry.DateTime < FFileNewest)
        return mismatch(TProfileProblem::NewestOlder, entry, FFileNewest);
    const TProfile *same = fileEntry(entry.DateTime);
    if (!same || ProfileToLine(*same) != ProfileToLine(entry))
        return mismatch(TProfileProblem::Differs, entry, entry.DateTime);
    if (FFileMode == pfNewEntries) {
        countReply();
        FReachedKnown = true;
        return finish();
    }
    if (entry.DateTime != FFileNewest)
        return mismatch(TProfileProblem::NotContinuous, entry, FFileNewest);
    // The partial file lies in the slots from here back: skip to where its
    // oldest entry must be, and read that one to be sure.
    const int ring = FHighestProfileAddr + 1;
    const int skip = int(FFile.size()) - 1;
    const int room = ((FProfileIdx - FLastProfileAddr - 1) % ring + ring) % ring;
    if (skip > room)
        return mismatch(TProfileProblem::NotContinuous, entry, FFile.first().DateTime);
    countReply();
    FPrevStamp = entry.DateTime;
    if (!FNewestStamp)
        FNewestStamp = entry.DateTime;
    if (skip == 0) {
        FFilePhase = fpNone;
        return stepBack();
    }
    FProfileIdx = ((FProfileIdx - skip) % ring + ring) % ring;
    FSkipped = true;
    // The slots skipped count as read: the file holds them.
    FReadProfileIdx += skip - 1;
    FFilePhase = fpVerifyOldest;
    return psContinue;
}

TProfileStep TProfileStepper::verifyOldest(const TProfile &entry)
{
    if (ProfileToLine(entry) != ProfileToLine(FFile.first())) {
        if (!FRechecking) {
            FRechecking = true;
            FProblem = {TProfileProblem::NotContinuous, FProfileIdx, entry.DateTime, FFile.first().DateTime};
            return psRecheck;
        }
        FRechecking = false;
        return mismatch(TProfileProblem::NotContinuous, entry, FFile.first().DateTime);
    }
    FRechecking = false;
    countReply();
    FFilePhase = fpNone;
    if (IsProfileDTValid(entry.DateTime))
        FPrevStamp = entry.DateTime;
    return stepBack();
}

TProfileStep TProfileStepper::continueWithoutFile()
{
    if (!FHeld)
        return running() ? psContinue : psDone;
    const TProfile held = *FHeld;
    FHeld.reset();
    if (FSkipped) {
        // Slots were passed over for the file: the whole ring from the top.
        const QDateTime deviceNow = FDeviceNow;
        start(FLastProfileAddr, FHighestProfileAddr, pkFull, 0, FProfileSize);
        FDeviceNow = deviceNow;
        return psContinue;
    }
    FFileMode = pfNone;
    FFilePhase = fpNone;
    FFile.clear();
    FFileIndex.clear();
    return backward(held);
}

TProfileStep TProfileStepper::endAtFile()
{
    if (!FHeld)
        return psDone;
    FHeld.reset();
    countReply();
    FReachedKnown = true;
    return finish();
}

TProfileStep TProfileStepper::forward(const TProfile &entry)
{
    if (BreakReading) {
        countReply();
        return finish(false);
    }
    if (entry.DateTime == ProfileEmptyStamp || knownAlready(entry)) {
        countReply();
        return finish();
    }
    // With nothing stored by the backward pass (the newest slot was empty)
    // there is nothing to compare with: the first entry found is taken. An
    // entry that is not newer ends the pass, once a second reading agrees.
    if (!Profile.isEmpty() && entry.DateTime <= Profile.last().DateTime) {
        if (!FRechecking) {
            FRechecking = true;
            FProblem = {TProfileProblem::NotOlder, FProfileIdx, entry.DateTime, Profile.last().DateTime};
            return psRecheck;
        }
        FRechecking = false;
        countReply();
        return finish();
    }
    FRechecking = false;
    countReply();
    Profile.append(entry);
    ++FProfileIdx;
    if (FProfileIdx < FHighestProfileAddr && FReadProfileIdx < FProfileCount)
        return psContinue;
    return finish();
}

bool TProfileStepper::knownAlready(const TProfile &entry)
{
    if (FFileMode != pfNewEntries || entry.DateTime == ProfileEmptyStamp || entry.DateTime > FFileNewest)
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

TProfileStep TProfileStepper::finish(bool complete)
{
    FFinished = true;
    FComplete = complete;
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
