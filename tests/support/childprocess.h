#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// A process a test starts ends with the test, however the test ends: a
// crash or a kill (a time-out) skips the destructors that would stop it, so
// the kernel kills it when the test's process goes. Call before start().
inline void EndWithTest(QProcess &process)
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test went before the line above took effect.
        if (::getppid() != test)
            ::_exit(127);
    });
}
