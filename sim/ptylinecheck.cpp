#include "sim/ptylinecheck.h"

// The kernel's termios2 carries any speed (56000 b/s has no B constant); the
// C library's termios header would clash with it, so this file uses only it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace qzm::sim
{

LineMatch CompareLines(const SerialLine &client, const SerialLine &device)
{
    if (client.baud != device.baud)
        return LineMatch::OtherSpeed;
    if (client.parity != device.parity || client.dataBits != device.dataBits)
        return LineMatch::OtherFrame;
    return LineMatch::Same;
}

std::optional<SerialLine> ReadSerialLine(int fd)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return std::nullopt;
    SerialLine line;
    line.baud = int(tio.c_ospeed);
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        line.dataBits = 5;
        break;
    case CS6:
        line.dataBits = 6;
        break;
    case CS7:
        line.dataBits = 7;
        break;
    default:
        line.dataBits = 8;
        break;
    }
    // A pseudo-terminal clears PARENB whatever the client sets; the input
    // parity check, which serial layers turn on with parity, stands for it.
    if (!(tio.c_cflag & PARENB) && !(tio.c_iflag & INPCK))
        line.parity = 'N';
    else if (tio.c_cflag & CMSPAR)
        line.parity = (tio.c_cflag & PARODD) ? 'M' : 'S';
    else
        line.parity = (tio.c_cflag & PARODD) ? 'O' : 'E';
    return line;
}

namespace
{

// The speed's own constant where there is one: a C library that knows only
// those reads BOTHER as no speed at all.
tcflag_t SpeedBits(int baud)
{
    static constexpr struct {
        int baud;
        tcflag_t bits;
    } speeds[] = {{50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
                  {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
                  {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
                  {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}};
    for (const auto &s : speeds)
        if (s.baud == baud)
            return s.bits;
    return BOTHER;
}

} // namespace

bool WriteSerialLine(int fd, const SerialLine &line)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~(CBAUD | CSIZE | PARENB | PARODD | CMSPAR);
    tio.c_iflag &= ~INPCK;
    if (line.parity != 'N')
        tio.c_iflag |= INPCK;
    tio.c_cflag |= SpeedBits(line.baud);
    tio.c_ispeed = tio.c_ospeed = speed_t(line.baud);
    tio.c_cflag |= line.dataBits == 7 ? CS7 : line.dataBits == 6 ? CS6 : line.dataBits == 5 ? CS5 : CS8;
    switch (line.parity) {
    case 'E':
        tio.c_cflag |= PARENB;
        break;
    case 'O':
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 'M':
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 'S':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

} // namespace qzm::sim
