/*
 * Maps a Qt parity choice onto the termios control and input flags of an open descriptor. It
 * rewrites only the parity bits and the input check, so the port's other settings stay as they
 * were.
 */
#include "modbus/serialparity.h"

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

bool ApplySerialParity(qintptr handle, QSerialPort::Parity parity)
{
#ifdef Q_OS_UNIX
    const int fd = int(handle);
    termios tio{};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0)
        return false;
    tcflag_t flags = 0;
    switch (parity) {
    case QSerialPort::EvenParity:
        flags = PARENB;
        break;
    case QSerialPort::OddParity:
        flags = PARENB | PARODD;
        break;
#ifdef CMSPAR
    case QSerialPort::SpaceParity:
        flags = PARENB | CMSPAR;
        break;
    case QSerialPort::MarkParity:
        flags = PARENB | CMSPAR | PARODD;
        break;
#endif
    // NoParity, and any value without a case here, leaves flags 0. That turns parity off and also
    // leaves the input check off.
    default:
        break;
    }
    tcflag_t all = PARENB | PARODD;
#ifdef CMSPAR
    all |= CMSPAR;
#endif
    tio.c_cflag = (tio.c_cflag & ~all) | flags;
    // Checked, neither ignored nor marked: a damaged byte reads as 0x00.
    tio.c_iflag &= ~(IGNPAR | PARMRK | INPCK);
    if (flags)
        tio.c_iflag |= INPCK;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
#else
    Q_UNUSED(handle);
    Q_UNUSED(parity);
    return true;
#endif
}
