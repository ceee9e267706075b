// The TCP module (platform/net/tcpengine.h): Qt Network's sockets behind the
// socket control, the local address and Qt's reading of IPv4 addresses.
#include "platform/net/tcpengine.h"

#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <climits>

static_assert(tcp::unsupportedOperationError == QAbstractSocket::UnsupportedSocketOperationError);

namespace {

// How long a connection that we closed may take to hand its last data to the
// peer before it is cut.
constexpr int lingerMs = 10000;

// Incoming connections taken from a listener, waiting for accept(). They are
// kept by the program, not by the listener, so they outlive its close.
struct PendingConnection {
    QTcpSocket* socket;
    QMetaObject::Connection endsWithPeer;
};

struct PendingConnections {
    QHash<int, PendingConnection> byId;
    int lastId = 0;
};

PendingConnections& pending()
{
    static PendingConnections connections;
    return connections;
}

int keepPending(QTcpSocket* socket)
{
    PendingConnections& all = pending();
    all.lastId = all.lastId == INT_MAX ? 1 : all.lastId + 1;
    const int id = all.lastId;
    socket->setParent(nullptr);
    // A request that nobody takes over ends with its peer.
    const auto endsWithPeer = QObject::connect(socket, &QAbstractSocket::disconnected, socket, [id, socket] {
        pending().byId.remove(id);
        socket->deleteLater();
    });
    all.byId.insert(id, {socket, endsWithPeer});
    return id;
}

QTcpSocket* takePending(int id)
{
    const auto found = pending().byId.find(id);
    if (found == pending().byId.end())
        return nullptr;
    const PendingConnection connection = *found;
    pending().byId.erase(found);
    QObject::disconnect(connection.endsWithPeer);
    return connection.socket;
}

// Ends a connection that nobody listens to any more. Data already queued
// still goes out; the socket deletes itself once it is done.
void letGo(QTcpSocket* socket)
{
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(lingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void refuse(int requestId)
{
    if (QTcpSocket* socket = takePending(requestId)) {
        socket->abort();
        socket->deleteLater();
    }
}

QString dotted(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

bool isPort(int port)
{
    return port >= 0 && port <= 65535;
}

using tcp::State;

class Connection final : public QObject, public tcp::Connection {
public:
    explicit Connection(tcp::Events* events) : m_events(events) {}

    void release() override
    {
        close();
        deleteLater();
    }

    void close() override
    {
        ++m_activity;
        if (m_server) {
            m_server->disconnect(this);
            m_server->close();
            m_server->deleteLater();
            m_server = nullptr;
        }
        if (m_socket) {
            QObject::disconnect(m_socket, nullptr, this, nullptr);
            letGo(m_socket);
            m_socket = nullptr;
        }
        m_state = State::Closed;
    }

    void listen(int port) override
    {
        close();
        if (!isPort(port)) {
            fail(QAbstractSocket::UnsupportedSocketOperationError,
                 QStringLiteral("Cannot listen on port %1: no such port").arg(port));
            return;
        }
        auto* server = new QTcpServer(this);
        server->setProxy(QNetworkProxy::NoProxy);
        if (!server->listen(QHostAddress::AnyIPv4, quint16(port))) {
            const int number = server->serverError();
            const QString reason = server->errorString();
            delete server;
            fail(number, QStringLiteral("Cannot listen on port %1: %2").arg(port).arg(reason));
            return;
        }
        m_server = server;
        m_state = State::Listening;
        QObject::connect(server, &QTcpServer::newConnection, this, [this] { takeIncoming(); });
    }

    void accept(int requestId) override
    {
        close();
        QTcpSocket* socket = takePending(requestId);
        if (!socket) {
            fail(QAbstractSocket::OperationError,
                 QStringLiteral("No connection request %1 is waiting").arg(requestId));
            return;
        }
        attach(socket);
        m_state = State::Connected;
        m_remoteHostIP = dotted(socket->peerAddress());
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Data the peer sent before the request was taken over.
        if (socket->bytesAvailable() > 0)
            post([this] { onReadyRead(); });
    }

    void connectTo(const QString& host, int port, bool ipv4Only) override
    {
        close();
        if (!isPort(port) || port == 0) {
            fail(QAbstractSocket::UnsupportedSocketOperationError,
                 QStringLiteral("Cannot connect to port %1: no such port").arg(port));
            return;
        }
        m_remoteHostIP.clear();
        auto* socket = new QTcpSocket;
        // Straight TCP, as the peers expect: no system proxy in between (asking
        // for one also costs a round trip to the proxy resolver per connect).
        socket->setProxy(QNetworkProxy::NoProxy);
        attach(socket);
        m_state = State::Connecting;
        m_socket->connectToHost(host, quint16(port), QIODevice::ReadWrite,
                                ipv4Only ? QAbstractSocket::IPv4Protocol : QAbstractSocket::AnyIPProtocol);
    }

    void send(const QByteArray& bytes) override
    {
        if (m_state != State::Connected)
            return;
        m_socket->write(bytes);
        m_socket->flush();
    }

    QByteArray readAll() override { return m_socket ? m_socket->readAll() : QByteArray(); }

    State state() const override { return m_state; }
    QString remoteHostIP() const override { return m_remoteHostIP; }

    std::optional<int> localPort() const override
    {
        if (m_server)
            return m_server->serverPort();
        if (m_socket && m_state == State::Connected)
            return m_socket->localPort();
        return std::nullopt;
    }

private:
    template <typename F> void post(F action)
    {
        QMetaObject::invokeMethod(
            this,
            [this, activity = m_activity, action = std::move(action)] {
                if (activity == m_activity)
                    action();
            },
            Qt::QueuedConnection);
    }

    void takeIncoming()
    {
        // Take every waiting connection out of the server at once: a handler
        // that closes this socket closes the server, and the connection it
        // accepts must survive that.
        QList<int> ids;
        while (m_server->hasPendingConnections())
            ids.append(keepPending(m_server->nextPendingConnection()));

        // A handler may close this connection, or have it dropped: only the
        // activity counter, which lives as long as the connection is not
        // deleted (deleteLater), is read after each request. A request the
        // handler did not take over is refused once it returns, so none
        // waits for a taker that never comes (nothing else bounds them);
        // once a handler stopped listening, later requests find no listener.
        const quint64 activity = m_activity;
        for (int id : ids) {
            if (activity == m_activity)
                m_events->raiseConnectionRequest(id);
            refuse(id);
        }
    }

    void attach(QTcpSocket* socket)
    {
        m_socket = socket;
        // Everything the connection reports reaches us through the event loop,
        // in the order it happened, and only while this activity lasts.
        const quint64 activity = m_activity;
        const auto current = [this, activity] { return activity == m_activity; };
        QObject::connect(socket, &QAbstractSocket::connected, this, [this, current] {
            if (current())
                onConnected();
        }, Qt::QueuedConnection);
        QObject::connect(socket, &QIODevice::readyRead, this, [this, current] {
            if (current())
                onReadyRead();
        }, Qt::QueuedConnection);
        QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, current] {
            if (current())
                onDisconnected();
        }, Qt::QueuedConnection);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [this, current](QAbstractSocket::SocketError number) {
            if (current())
                onSocketError(number);
        }, Qt::QueuedConnection);
    }

    void onConnected()
    {
        m_state = State::Connected;
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_remoteHostIP = dotted(m_socket->peerAddress());
        m_events->raiseConnected();
    }

    void onReadyRead()
    {
        // An earlier arrival may already have read everything.
        const qint64 available = m_socket->bytesAvailable();
        if (available > 0)
            m_events->raiseDataArrival(available);
    }

    void onDisconnected()
    {
        if (m_state != State::Connected)
            return;
        m_state = State::ClosingByPeer;
        m_events->raisePeerClosed();
    }

    void onSocketError(int number)
    {
        // The peer's close is reported as peerClosed, right after.
        if (number == QAbstractSocket::RemoteHostClosedError && m_state == State::Connected)
            return;
        if (m_state == State::Connecting)
            m_state = State::Error;
        m_events->raiseError(number, m_socket->errorString());
    }

    void fail(int number, const QString& description)
    {
        m_state = State::Error;
        post([this, number, description] { m_events->raiseError(number, description); });
    }

    tcp::Events* const m_events;
    State m_state = State::Closed;
    QString m_remoteHostIP;
    QTcpServer* m_server = nullptr;
    QTcpSocket* m_socket = nullptr;
    // Bumped by close(): reports of an activity that has ended are dropped.
    quint64 m_activity = 0;
};

class Module final : public tcp::Module {
public:
    tcp::Connection* newConnection(tcp::Events* events) override { return new Connection(events); }

    QString localIP() override
    {
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& interface : interfaces) {
            const auto flags = interface.flags();
            if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
                continue;
            const auto entries = interface.addressEntries();
            for (const QNetworkAddressEntry& entry : entries) {
                const QHostAddress ip = entry.ip();
                if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                    return ip.toString();
            }
        }
        return QStringLiteral("127.0.0.1");
    }

    std::optional<quint32> ipv4Address(const QString& host) override
    {
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol)
            return std::nullopt;
        return address.toIPv4Address();
    }
};

} // namespace

extern "C" Q_DECL_EXPORT tcp::Module* mirelak_tcp_module()
{
    static Module module;
    return &module;
}
