#pragma once

// Ctrl+C, a kill (SIGTERM) or a hang-up while an object of this class lives
// do not end the program at once: pending() turns true, the work asks it and
// stops, cleaning up after itself, and the program ends by that signal when
// the object goes. The Excel library's scratch files would otherwise stay in
// the temporary folder. Objects may nest: the outermost one ends the
// program.
class TDeferredSignals
{
public:
    TDeferredSignals();
    ~TDeferredSignals();
    TDeferredSignals(const TDeferredSignals &) = delete;
    TDeferredSignals &operator=(const TDeferredSignals &) = delete;

    static bool pending();
};
