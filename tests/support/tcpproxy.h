#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

// A TCP relay between the program and qzm-sim that can reset the connection
// the way a peer that dies does: an RST, no FIN, no reply. It counts the RTU
// requests it relays (by the length their function code gives) so the reset
// can hit a chosen request, or it resets at once when told. It can also
// answer chosen requests with the reply before (a stale answer).
class TcpResetProxy : public QObject
{
public:
    // Requests are numbered from 1 over the proxy's life; 0 never resets.
    int resetAtRequest = 0;
    // Closes the client's connection (an orderly FIN) right after relaying
    // the reply to this request, while the program is between requests.
    int closeAfterReplyTo = 0;
    int requests = 0;
    int resets = 0;
    // Requests answered with the reply relayed last instead of their own, as
    // a late reply taken for the next request would answer them.
    QList<int> staleReplies;

    bool listen(quint16 upstreamPort)
    {
        upstream = upstreamPort;
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] { accept(); });
        return server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server.serverPort(); }

    // Resets the client's connection now (and drops the one to the simulator,
    // which sees its master go).
    void resetNow()
    {
        ++resets;
        if (QTcpSocket *c = client.data()) {
            client = nullptr;
            const linger hard{1, 0};
            ::setsockopt(int(c->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            c->abort();
            c->deleteLater();
        }
        if (QTcpSocket *s = sim.data()) {
            sim = nullptr;
            s->abort();
            s->deleteLater();
        }
        pending.clear();
    }

private:
    void accept()
    {
        QTcpSocket *next = server.nextPendingConnection();
        if (client) {
            // One master at a time, as the device serves it.
            next->abort();
            next->deleteLater();
            return;
        }
        client = next;
        QTcpSocket *up = new QTcpSocket(this);
        sim = up;
        QObject::connect(up, &QTcpSocket::readyRead, this, [this, up] {
            const QByteArray bytes = up->readAll();
            if (!client || sim != up)
                return;
            if (staleReplies.contains(requests) && !lastReply.isEmpty()) {
                client->write(lastReply);
            } else {
                client->write(bytes);
                lastReply = bytes;
            }
            if (closeAfterReplyTo > 0 && requests == closeAfterReplyTo) {
                client->flush();
                client->disconnectFromHost();
            }
        });
        QObject::connect(up, &QTcpSocket::disconnected, this, [this, up] {
            if (client && sim == up)
                client->disconnectFromHost();
        });
        QObject::connect(next, &QTcpSocket::readyRead, this, [this, next] {
            if (client == next)
                relayRequests();
        });
        QObject::connect(next, &QTcpSocket::disconnected, this, [this, next] {
            if (client == next) {
                client = nullptr;
                if (QTcpSocket *s = sim.data()) {
                    sim = nullptr;
                    s->disconnectFromHost();
                    s->deleteLater();
                }
                pending.clear();
            }
            next->deleteLater();
        });
        up->connectToHost(QHostAddress::LocalHost, upstream);
    }

    // RTU request length by function code; 0 while not enough is known.
    static qsizetype frameLength(const QByteArray &b)
    {
        if (b.size() < 2)
            return 0;
        switch (quint8(b[1])) {
        case 0x0F:
        case 0x10:
            return b.size() < 7 ? 0 : 9 + quint8(b[6]);
        case 0x14:
            return 12;
        default:
            return 8;
        }
    }

    void relayRequests()
    {
        pending += client->readAll();
        for (qsizetype n = frameLength(pending); n > 0 && pending.size() >= n; n = frameLength(pending)) {
            const QByteArray frame = pending.left(n);
            pending.remove(0, n);
            if (++requests == resetAtRequest) {
                resetNow();
                return;
            }
            if (sim->state() == QAbstractSocket::ConnectedState) {
                sim->write(frame);
            } else {
                QObject::connect(
                    sim, &QTcpSocket::connected, this, [s = sim, frame] { s->write(frame); }, Qt::SingleShotConnection);
            }
        }
    }

    QTcpServer server;
    quint16 upstream = 0;
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> sim;
    QByteArray pending;
    QByteArray lastReply;
};
