/*
 * Asks the kernel how many received bytes wait unread on a descriptor.
 */
#include "modbus/pendingbytes.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

bool SystemHoldsBytes(qintptr descriptor)
{
#ifdef Q_OS_UNIX
    int count = 0;
    // A failed query on a valid descriptor still answers true.
    if (descriptor < 0 || ::ioctl(int(descriptor), FIONREAD, &count) != 0)
        return descriptor >= 0;
    return count > 0;
#else
    return descriptor >= 0;
#endif
}
