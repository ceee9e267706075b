#pragma once
// A peer that is not our code: a plain TCP socket that records the bytes our
// window sends, with the time each chunk arrived.
#include "support/testenv.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class RawPeer : public QObject {
public:
    RawPeer()
    {
        clock.start();
    }

    // Connects to a listening window.
    bool connectTo(quint16 port)
    {
        attach(new QTcpSocket(this));
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket->waitForConnected(kPatience);
    }

    // Listens for a connecting window.
    bool listenOn(quint16 port)
    {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this,
                [this] { attach(server->nextPendingConnection()); });
        return server->listen(QHostAddress::LocalHost, port);
    }

    void send(const QByteArray& bytes)
    {
        socket->write(bytes);
        socket->flush();
    }

    // Everything received so far, glued.
    QByteArray all() const
    {
        QByteArray bytes;
        for (const auto& chunk : chunks)
            bytes += chunk.second;
        return bytes;
    }

    // Waits until the bytes received so far end with `tail`.
    bool waitFor(const QByteArray& tail, int timeout = kPatience)
    {
        QElapsedTimer t;
        t.start();
        while (!all().endsWith(tail) && t.elapsed() < timeout)
            QTest::qWait(2);
        return all().endsWith(tail);
    }

    // Time (ms since this peer was made) at which the received bytes first
    // reached the given length, or -1.
    qint64 timeWhenLength(qsizetype length) const
    {
        qsizetype total = 0;
        for (const auto& chunk : chunks) {
            total += chunk.second.size();
            if (total >= length)
                return chunk.first;
        }
        return -1;
    }

    void clear() { chunks.clear(); }

    QTcpServer* server = nullptr;
    QTcpSocket* socket = nullptr;
    QElapsedTimer clock;
    QList<std::pair<qint64, QByteArray>> chunks;
    qint64 connectedAt = -1;
    bool closedByWindow = false;

private:
    void attach(QTcpSocket* s)
    {
        socket = s;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (socket->state() == QAbstractSocket::ConnectedState)
            connectedAt = clock.elapsed();
        connect(socket, &QTcpSocket::connected, this, [this] { connectedAt = clock.elapsed(); });
        connect(socket, &QTcpSocket::readyRead, this,
                [this] { chunks.append({clock.elapsed(), socket->readAll()}); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { closedByWindow = true; });
    }
};
