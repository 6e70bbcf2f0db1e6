#include "modbus/replywindow.h"

#include <algorithm>

namespace
{

// `a` is at or after `b` on a wrapping tick count.
bool NotBefore(quint32 a, quint32 b)
{
    return qint32(a - b) >= 0;
}

} // namespace

void TReplyWindow::open(quint32 sentAt, quint32 timeoutMs, quint32 guardMs)
{
    *this = TReplyWindow();
    FSentAt = sentAt;
    FTimeout = timeoutMs;
    FGuard = guardMs;
    FLastAnswerBytes = sentAt;
}

void TReplyWindow::answerBytes(quint32 at)
{
    FLastAnswerBytes = at;
}

TReplyWindow::TPhase TReplyWindow::phase(quint32 now) const
{
    if (FDamage != 0 && quint32(now - FLastAnswerBytes) >= kDamageQuietMs)
        return TPhase::Over;
    // The time-out strikes once more than the time-out has passed.
    if (quint32(now - FSentAt) <= FTimeout)
        return TPhase::Waiting;
    const quint32 since = quint32(now - timeoutAt());
    if (since >= FTimeout + FGuard)
        return TPhase::Over;
    const quint32 quietFrom = NotBefore(FLastAnswerBytes, timeoutAt()) ? FLastAnswerBytes : timeoutAt();
    return quint32(now - quietFrom) >= FGuard ? TPhase::Over : TPhase::Guarding;
}
