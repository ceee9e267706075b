#include "platform/net/socket.h"

#include "platform/text/cp1252.h"
#include "platform/net/netinfo.h"

#include <QHash>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <climits>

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
void release(QTcpSocket* socket)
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

} // namespace

Socket::Socket(QObject* parent) : QObject(parent) {}

Socket::~Socket()
{
    close();
}

template <typename F> void Socket::post(F action)
{
    QMetaObject::invokeMethod(
        this,
        [this, activity = m_activity, action = std::move(action)] {
            if (activity == m_activity)
                action();
        },
        Qt::QueuedConnection);
}

void Socket::close()
{
    ++m_activity;
    if (m_server) {
        m_server->disconnect(this);
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        release(m_socket);
        m_socket = nullptr;
    }
    m_state = State::Closed;
}

void Socket::setLocalPort(int port)
{
    m_localPort = port;
}

void Socket::listen()
{
    close();
    if (!isPort(m_localPort)) {
        fail(QAbstractSocket::UnsupportedSocketOperationError,
             QStringLiteral("Cannot listen on port %1: no such port").arg(m_localPort));
        return;
    }
    auto* server = new QTcpServer(this);
    server->setProxy(QNetworkProxy::NoProxy);
    if (!server->listen(QHostAddress::AnyIPv4, quint16(m_localPort))) {
        const int number = server->serverError();
        const QString reason = server->errorString();
        delete server;
        fail(number, QStringLiteral("Cannot listen on port %1: %2").arg(m_localPort).arg(reason));
        return;
    }
    m_server = server;
    m_state = State::Listening;
    connect(server, &QTcpServer::newConnection, this, &Socket::takeIncoming);
}

void Socket::takeIncoming()
{
    // Take every waiting connection out of the server at once: a handler
    // that closes this socket closes the server, and the connection it
    // accepts must survive that.
    QList<int> ids;
    while (m_server->hasPendingConnections())
        ids.append(keepPending(m_server->nextPendingConnection()));

    const quint64 activity = m_activity;
    for (int id : ids) {
        if (activity == m_activity)
            emit connectionRequest(id);
        else
            refuse(id);   // a handler stopped listening: later requests find no listener
    }
}

void Socket::accept(int requestId)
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

void Socket::setRemoteHost(const QString& host)
{
    m_remoteHost = host;
}

void Socket::setRemotePort(int port)
{
    m_remotePort = port;
}

void Socket::connectToRemote()
{
    close();
    if (!isPort(m_remotePort) || m_remotePort == 0) {
        fail(QAbstractSocket::UnsupportedSocketOperationError,
             QStringLiteral("Cannot connect to port %1: no such port").arg(m_remotePort));
        return;
    }
    m_remoteHostIP.clear();
    auto* socket = new QTcpSocket;
    // Straight TCP, as the peers expect: no system proxy in between (asking
    // for one also costs a round trip to the proxy resolver per connect).
    socket->setProxy(QNetworkProxy::NoProxy);
    attach(socket);
    m_state = State::Connecting;
    m_socket->connectToHost(m_remoteHost, quint16(m_remotePort), QIODevice::ReadWrite,
                            QAbstractSocket::IPv4Protocol);
}

void Socket::attach(QTcpSocket* socket)
{
    m_socket = socket;
    // Everything the connection reports reaches us through the event loop,
    // in the order it happened, and only while this activity lasts.
    const quint64 activity = m_activity;
    const auto current = [this, activity] { return activity == m_activity; };
    connect(socket, &QAbstractSocket::connected, this, [this, current] {
        if (current())
            onConnected();
    }, Qt::QueuedConnection);
    connect(socket, &QIODevice::readyRead, this, [this, current] {
        if (current())
            onReadyRead();
    }, Qt::QueuedConnection);
    connect(socket, &QAbstractSocket::disconnected, this, [this, current] {
        if (current())
            onDisconnected();
    }, Qt::QueuedConnection);
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, current](QAbstractSocket::SocketError number) {
        if (current())
            onSocketError(number);
    }, Qt::QueuedConnection);
}

void Socket::onConnected()
{
    m_state = State::Connected;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_remoteHostIP = dotted(m_socket->peerAddress());
    emit connected();
}

void Socket::onReadyRead()
{
    // An earlier arrival may already have read everything.
    const qint64 available = m_socket->bytesAvailable();
    if (available > 0)
        emit dataArrival(available);
}

void Socket::onDisconnected()
{
    if (m_state != State::Connected)
        return;
    m_state = State::ClosingByPeer;
    emit peerClosed();
}

void Socket::onSocketError(int number)
{
    // The peer's close is reported as peerClosed, right after.
    if (number == QAbstractSocket::RemoteHostClosedError && m_state == State::Connected)
        return;
    if (m_state == State::Connecting)
        m_state = State::Error;
    emit error(number, m_socket->errorString());
}

void Socket::fail(int number, const QString& description)
{
    m_state = State::Error;
    post([this, number, description] { emit error(number, description); });
}

void Socket::sendData(const QString& text)
{
    if (m_state != State::Connected)
        return;
    m_socket->write(cp1252::encode(text));
    m_socket->flush();
}

void Socket::getData(QString& text)
{
    text = m_socket ? cp1252::decode(m_socket->readAll()) : QString();
}

QString Socket::localIP() const
{
    return netinfo::localIP();
}

QString Socket::localHostName() const
{
    return netinfo::localHostName();
}

QString Socket::remoteHostIP() const
{
    return m_remoteHostIP;
}

int Socket::localPort() const
{
    if (m_server)
        return m_server->serverPort();
    if (m_socket && m_state == State::Connected)
        return m_socket->localPort();
    return m_localPort;
}
