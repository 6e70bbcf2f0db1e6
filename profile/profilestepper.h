#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "profile/profileentry.h"

// How much of the ring to read. Anything but pkFull reads cycles back.
enum TProfileKind { pkFull, pkCyclesBack, pkTimeRange };

inline constexpr int ProfileMaxCyclesBack = 38544;
inline constexpr int ProfileRecordsPerFile = 10000;

// One Read File Record request: slot n lies in file (n div 10000) + 1 at
// record n mod 10000.
struct TProfileRequest {
    int slot = 0;
    quint16 fileNo = 0;
    quint16 recordNo = 0;
    quint16 length = 0; // registers
};
TProfileRequest ProfileSlotRequest(int slot, int profileSize);

// "FProfileIdx: ..., Profile.DateTime: ..., DecodedDT: YYYY-mm-dd hh:nn"
QString ProfileTraceLine(int slot, quint32 stamp);

// What the sequencer does after a reply.
enum TProfileStep {
    psContinue, // request nextRequest()
    psDone,     // end the operation, keeping the state of pass()
    psInvalid,  // the reply was not a record of the expected length
    psRecheck,  // the entry does not fit where it was read (a stale answer?):
                // wait out the line's guard time, then request nextRequest() again
    psBroken,   // it still did not fit: the download ends with problem()
    psMismatch, // the device disagrees with the file (problem()): either
                // continueWithoutFile() or endAtFile()
};

// Why an entry was not taken.
struct TProfileProblem {
    enum Kind {
        None,
        NotOlder,      // backward pass: not older than the entry read before it
        InFuture,      // later than the device's clock
        NewestOlder,   // the device's newest entry is older than the file's newest
        Differs,       // the device's entry and the file's of the same time differ (or the file has none)
        NotContinuous, // a partial file is not where it must lie in the ring
    };
    Kind kind = None;
    int slot = 0;
    quint32 stamp = 0; // the device's entry
    quint32 other = 0; // what it was compared with: the entry before it, the clock, the file's entry
};

// A download that goes with a file of earlier entries.
enum TProfileFileMode {
    pfNone,
    pfNewEntries, // read only what is newer than the file's newest entry
    pfResume,     // the file is a partial download: read what is newer, then
                  // continue backwards from its oldest entry to the ring's oldest
};

// Which half of the download runs (msReadProfile / msReadRestProfile).
enum TProfilePass { ppIdle, ppBackward, ppForward };

// The profile download without the link: the ring is read backward from the
// newest slot, and when an empty slot is met, forward from the slot after the
// newest until an entry is not newer than the last one stored.
//
//   stepper.start(last, highest, kind, cyclesBack, profileSize);
//   if (stepper.cancelled-at-connect) stepper.cancel();
//   send(stepper.nextRequest());
//   on reply:  switch (stepper.onEntry(data)) { psContinue: send(stepper.nextRequest()); ... }
//              if (stepper.progressDue()) show(stepper.progressPercent());
//
// Entries are kept in download order (newest first, then the forward pass in
// ascending order); sortedEntries() gives them oldest first.
class TProfileStepper
{
public:
    // `cyclesBack` counts only for kinds other than pkFull; it is kept within
    // 1..ProfileMaxCyclesBack. `profileSize` is the record length in
    // registers (ProfileSizeForFirmware); with 39 every entry gets
    // Multiplier 10. A previous cancel is cleared.
    void start(quint16 lastProfileAddr, quint16 highestProfileAddr, TProfileKind kind, int cyclesBack, int profileSize);
    // The entries of a file the download goes with (any order; see
    // TProfileFileMode). Where the device's entries meet the file's newest,
    // the device's entry must equal the file's entry of the same time, and
    // the device's newest must not be older than the file's; a partial
    // file's oldest entry must lie where its entries end in the ring.
    // Anything else gives psMismatch. Call after start().
    void useFile(TProfileFileMode mode, const QList<TProfile> &fileEntries);
    // After psMismatch: forget the file and read the whole ring, going on
    // with the reply that disagreed.
    TProfileStep continueWithoutFile();
    // After psMismatch: end here, as if the file's entries had been met.
    TProfileStep endAtFile();
    // A pfNewEntries download met the file's entries; when it did not, the
    // ring no longer holds the file's newest entry and the entries in between
    // are lost.
    bool reachedKnown() const { return FReachedKnown; }
    // The download has read every slot it was to read.
    bool complete() const { return FComplete; }
    // The device's entries have met the file's newest entry, and agreed.
    bool fileMet() const { return FFileMode != pfNone && FFilePhase != fpLocate; }
    // What the last psRecheck, psBroken or psMismatch was about.
    const TProfileProblem &problem() const { return FProblem; }

    // The device's clock now (its time at the start plus the time since):
    // an entry later than it does not belong to the ring yet. Unknown
    // (invalid) skips the check.
    void setDeviceNow(const QDateTime &now) { FDeviceNow = now; }

    // A new download begins (before its ring pointers are known): nothing of
    // an earlier run is left to be taken.
    void reset() { *this = TProfileStepper(); }

    bool running() const { return FPass != ppIdle && !FFinished; }
    TProfilePass pass() const { return FPass; }

    // The request for the slot in flight; valid while running().
    TProfileRequest nextRequest() const { return ProfileSlotRequest(FProfileIdx, FProfileSize); }

    // The Read File Record reply data for the slot in flight.
    TProfileStep onEntry(const QByteArray &data);
    // The same for an already decoded entry (stamp ProfileEmptyStamp for an
    // empty slot).
    TProfileStep onEntry(const TProfile &entry);

    // The operator's cancel: the download ends at the next reply, keeping
    // what it has read (that reply is not stored); complete() stays false.
    void cancel() { BreakReading = true; }
    bool cancelled() const { return BreakReading; }

    // Progress after the last reply: whether to redraw and the percentage.
    bool progressDue() const { return FProgressDue; }
    int progressPercent() const;

    // Replies counted so far (FReadProfileIdx) and the reply limit.
    int readCount() const { return FReadProfileIdx; }
    int profileCount() const { return FProfileCount; }
    int progressDiv() const { return FProgressDiv; }
    int profileSize() const { return FProfileSize; }

    // Slot and stamp of the last reply, for the trace line.
    int lastReplySlot() const { return FLastReplySlot; }
    quint32 lastReplyStamp() const { return FLastReplyStamp; }
    QString traceLine() const { return ProfileTraceLine(FLastReplySlot, FLastReplyStamp); }

    // Time of the entry at LastProfileAddr once its reply has arrived. When
    // that slot was empty but the forward pass stored entries, the newest
    // stored entry's time: the zero date-time would put every entry out of
    // the chart's window and into the file's first line.
    bool lastProfileDTRead() const { return FLastProfileDTRead; }
    QDateTime lastProfileDT() const;

    const QList<TProfile> &entries() const { return Profile; }
    QList<TProfile> sortedEntries() const;

private:
    enum TFilePhase { fpNone, fpLocate, fpVerifyOldest };

    TProfileStep backward(const TProfile &entry);
    TProfileStep forward(const TProfile &entry);
    TProfileStep atFile(const TProfile &entry);
    TProfileStep verifyOldest(const TProfile &entry);
    TProfileStep accept(const TProfile &entry);
    TProfileStep stepBack();
    TProfileStep recheckOrBreak(const TProfileProblem &problem);
    TProfileStep mismatch(TProfileProblem::Kind kind, const TProfile &entry, quint32 other);
    TProfileProblem orderProblem(const TProfile &entry) const;
    bool overtaken(const TProfile &entry) const;
    const TProfile *fileEntry(quint32 stamp) const;
    void countReply();
    bool knownAlready(const TProfile &entry);
    TProfileStep finish(bool complete = true);
    TProfile withMultiplierRule(TProfile entry) const;

    quint16 FLastProfileAddr = 0;
    quint16 FHighestProfileAddr = 0;
    int FProfileSize = ProfileRegsWithoutMultiplier;
    int FProfileIdx = 0;
    int FProfileCount = 0;
    int FReadProfileIdx = 0;
    int FProgressDiv = 1;
    bool FProgressDue = false;
    bool BreakReading = false;
    bool FFinished = false;
    bool FComplete = false;
    TProfilePass FPass = ppIdle;
    int FLastReplySlot = 0;
    quint32 FLastReplyStamp = 0;
    bool FLastProfileDTRead = false;
    QDateTime LastProfileDT;
    bool FReachedKnown = false;
    QList<TProfile> Profile;

    // Checks of what the backward pass reads.
    std::optional<quint32> FPrevStamp;   // the entry before, valid stamps only
    std::optional<quint32> FNewestStamp; // the first entry taken
    QDateTime FDeviceNow;
    bool FRechecking = false;
    TProfileProblem FProblem;

    // The file the download goes with, oldest first.
    TProfileFileMode FFileMode = pfNone;
    TFilePhase FFilePhase = fpNone;
    bool FSkipped = false; // slots were skipped over the file's entries
    QList<TProfile> FFile;
    QHash<quint32, qsizetype> FFileIndex; // by stamp
    quint32 FFileNewest = 0;
    std::optional<TProfile> FHeld; // the reply a psMismatch is about
};
