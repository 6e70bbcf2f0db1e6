#pragma once

#include <QtGlobal>

// The time one attempt of a request owns the line.
//
// An RTU reply names no request, so at most one attempt may be in flight:
// the request goes again (or the next one goes) only once nothing more can
// come for this attempt. That is when
//   - a damaged or foreign frame took the answer's place and the line has
//     been quiet since its last byte long enough for a valid answer behind
//     it to have shown (the device has spoken: no other answer comes), or
//   - the reply time-out has passed and then the guard time: the line has
//     carried nothing that could be the answer for the guard time, counted
//     from the time-out or from the last such byte, whichever is later.
//     Bytes that cannot be part of the answer (chatter, noise, other
//     traffic) do not count. However much of the answer keeps coming, the
//     guard ends time-out + guard after the time-out.
// A fitting answer that arrives before that is the answer. Times are
// millisecond tick counts that wrap at 2^32.
class TReplyWindow
{
public:
    enum class TPhase : quint8 { Waiting, Guarding, Over };

    // Quiet time after a damaged frame before the attempt counts as failed:
    // USB serial adapters deliver in bursts up to 16 ms apart.
    static constexpr quint32 kDamageQuietMs = 20;

    void open(quint32 sentAt, quint32 timeoutMs, quint32 guardMs);
    // Bytes arrived at `at` that are part of the answer or may start it.
    void answerBytes(quint32 at);
    // A damaged frame (7, 5) or the answer's shape from another unit (9)
    // took the answer's place; the last one counts.
    void damaged(int code) { FDamage = code; }
    // The code of the last damaged or foreign frame of this attempt, 0 when none.
    int damage() const { return FDamage; }

    TPhase phase(quint32 now) const;
    // More than the reply time-out has passed since the send.
    bool timedOut(quint32 now) const { return quint32(now - FSentAt) > FTimeout; }

private:
    quint32 timeoutAt() const { return FSentAt + FTimeout; }

    quint32 FSentAt = 0;
    quint32 FTimeout = 0;
    quint32 FGuard = 0;
    // The send when no such bytes have come.
    quint32 FLastAnswerBytes = 0;
    int FDamage = 0;
};
