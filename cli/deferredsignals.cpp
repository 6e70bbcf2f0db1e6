#include "cli/deferredsignals.h"

#include <csignal>
#include <iterator>

namespace
{

constexpr int Deferred[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t gPending = 0;
struct sigaction gBefore[std::size(Deferred)];
int gDepth = 0; // objects alive

void remember(int signal)
{
    if (gPending == 0)
        gPending = signal;
}

} // namespace

TDeferredSignals::TDeferredSignals()
{
    // Only the outermost object takes the signals over and gives them back:
    // an export made at the end of a download must not lose a signal that
    // came before it, nor end the program while the download's object lives.
    if (gDepth++ > 0)
        return;
    gPending = 0;
    struct sigaction action {
    };
    action.sa_handler = remember;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(Deferred); ++i)
        ::sigaction(Deferred[i], &action, &gBefore[i]);
}

TDeferredSignals::~TDeferredSignals()
{
    if (--gDepth > 0)
        return;
    for (std::size_t i = 0; i < std::size(Deferred); ++i)
        ::sigaction(Deferred[i], &gBefore[i], nullptr);
    if (gPending != 0)
        std::raise(gPending);
}

bool TDeferredSignals::pending()
{
    return gPending != 0;
}
