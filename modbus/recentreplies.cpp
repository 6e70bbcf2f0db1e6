/*
 * Keeps taken replies in a queue in the order taken, plus a per-frame map of the latest taking;
 * isCopy looks only at the map.
 */
#include "modbus/recentreplies.h"

void TRecentReplies::taken(size_t frame, size_t request, quint32 at)
{
    // Old entries are pruned only here, so isCopy checks the age itself.
    forgetBefore(at);
    const TEntry entry{frame, request, at};
    FOrder.push_back(entry);
    FLatest.insert(entry.frame, entry);
}

bool TRecentReplies::isCopy(size_t frame, size_t request, quint32 now) const
{
    const auto found = FLatest.constFind(frame);
    // The unsigned difference survives tick wrap; the same request taking the same frame again is
    // not a copy.
    return found != FLatest.cend() && found->request != request && quint32(now - found->at) <= FHorizon;
}

void TRecentReplies::clear()
{
    FOrder.clear();
    FLatest.clear();
}

void TRecentReplies::forgetBefore(quint32 now)
{
    while (!FOrder.empty() && quint32(now - FOrder.front().at) > FHorizon) {
        const TEntry old = FOrder.front();
        FOrder.pop_front();
        // Only when no later taking of the same frame replaced it.
        const auto found = FLatest.constFind(old.frame);
        if (found != FLatest.cend() && found->at == old.at && found->request == old.request)
            FLatest.erase(found);
    }
}
