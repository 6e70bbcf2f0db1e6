#pragma once

#include <QByteArray>
#include <QDateTime>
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
    // Only entries newer than this stamp are wanted (the newest entry of a
    // file they are added to): the download ends at the first entry that is
    // not newer, without storing it. Call after start().
    void stopAtOrBefore(quint32 stamp) { FKnownUpTo = stamp; }
    // The download met such an entry; when it did not, the ring no longer
    // holds the file's newest entry and the entries in between are lost.
    bool reachedKnown() const { return FReachedKnown; }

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
    // what it has read (that reply is not stored).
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
    TProfileStep backward(const TProfile &entry);
    TProfileStep forward(const TProfile &entry);
    void countReply();
    bool knownAlready(const TProfile &entry);
    TProfileStep finish();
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
    TProfilePass FPass = ppIdle;
    int FLastReplySlot = 0;
    quint32 FLastReplyStamp = 0;
    bool FLastProfileDTRead = false;
    QDateTime LastProfileDT;
    std::optional<quint32> FKnownUpTo;
    bool FReachedKnown = false;
    QList<TProfile> Profile;
};
