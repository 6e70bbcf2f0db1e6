#pragma once

#include <QByteArray>
#include <QString>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench/benchsim.h"

// The plain blocking socket the benchmarks compare the engine with: connect
// with no Nagle delay, write one frame, read its whole reply.
class PlainSocket
{
public:
    ~PlainSocket()
    {
        if (FFd >= 0)
            ::close(FFd);
    }

    // Empty on success, else the reason.
    QString connectTo(const Endpoint &at)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(at.host.toLocal8Bit().constData(), QByteArray::number(at.port).constData(), &hints, &found) !=
                0 ||
            !found)
            return QStringLiteral("cannot resolve %1").arg(at.host);
        FFd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        const bool connected = FFd >= 0 && ::connect(FFd, found->ai_addr, found->ai_addrlen) == 0;
        freeaddrinfo(found);
        if (!connected)
            return QStringLiteral("cannot connect");
        const int one = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return QString();
    }

    // Sends the frame and reads the reply: an exception reply is 5 bytes
    // long, a read reply 5 plus its byte count.
    bool roundTrip(const QByteArray &frame)
    {
        if (::send(FFd, frame.constData(), size_t(frame.size()), 0) != frame.size() || !readExactly(FReply, 3))
            return false;
        const int rest = (quint8(FReply[1]) & 0x80) ? 2 : quint8(FReply[2]) + 2;
        return readExactly(FReply + 3, rest);
    }

private:
    bool readExactly(char *buffer, int count)
    {
        int got = 0;
        while (got < count) {
            const ssize_t n = ::recv(FFd, buffer + got, size_t(count - got), 0);
            if (n <= 0)
                return false;
            got += int(n);
        }
        return true;
    }

    int FFd = -1;
    char FReply[600];
};
