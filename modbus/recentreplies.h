#pragma once

#include <QByteArray>
#include <QHash>

#include <deque>

// Replies taken lately, to know a copy of one when it comes again.
//
// A reply sent twice (a gateway repeating it, an echo on the bus) can land
// while a later request waits, and a profile record names no slot: the copy
// would be taken for the later record. A frame that equals a reply taken for
// another request within the horizon is such a copy until shown otherwise.
// Frames and requests are kept as hashes: a false match only makes the
// engine look twice, it never passes a frame it would otherwise refuse.
class TRecentReplies
{
public:
    // What frames and requests are known by.
    static size_t keyOf(const QByteArray &bytes) { return qHash(bytes); }

    void setHorizon(quint32 ms) { FHorizon = ms; }
    // The frame (the whole RTU frame) answered the request at `at`.
    void taken(size_t frame, size_t request, quint32 at);
    // Whether the frame equals a reply taken for another request than this
    // one within the horizon before `now`.
    bool isCopy(size_t frame, size_t request, quint32 now) const;
    void clear();

private:
    struct TEntry {
        size_t frame;
        size_t request;
        quint32 at;
    };
    void forgetBefore(quint32 now);

    quint32 FHorizon = 0;
    std::deque<TEntry> FOrder;
    // Per frame, the latest time it was taken and for which request.
    QHash<size_t, TEntry> FLatest;
};
