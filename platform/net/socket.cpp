#include "platform/net/socket.h"

#include "platform/net/netinfo.h"
#include "platform/text/cp1252.h"

Socket::Socket(QObject* parent) : QObject(parent) {}

Socket::~Socket() = default;

tcp::Connection* Socket::connection()
{
    if (!m_connection) {
        if (tcp::Module* module = tcp::module())
            m_connection.reset(module->newConnection(this));
    }
    return m_connection.get();
}

void Socket::fail(const QString& what)
{
    m_failed = true;
    QMetaObject::invokeMethod(
        this,
        [this, activity = m_activity, description = what + QStringLiteral(": ") + tcp::failure()] {
            if (activity == m_activity)
                emit error(tcp::unsupportedOperationError, description);
        },
        Qt::QueuedConnection);
}

void Socket::close()
{
    ++m_activity;
    m_failed = false;
    if (m_connection)
        m_connection->close();
}

void Socket::setLocalPort(int port)
{
    m_localPort = port;
}

void Socket::listen()
{
    close();
    if (tcp::Connection* c = connection())
        c->listen(m_localPort);
    else
        fail(QStringLiteral("Cannot listen on port %1").arg(m_localPort));
}

void Socket::accept(int requestId)
{
    close();
    if (tcp::Connection* c = connection())
        c->accept(requestId);
    else
        fail(QStringLiteral("Cannot take connection request %1").arg(requestId));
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
    if (tcp::Connection* c = connection())
        c->connectTo(m_remoteHost, m_remotePort, true);
    else
        fail(QStringLiteral("Cannot connect to port %1").arg(m_remotePort));
}

void Socket::sendData(const QString& text)
{
    if (m_connection)
        m_connection->send(cp1252::encode(text));
}

void Socket::getData(QString& text)
{
    text = m_connection ? cp1252::decode(m_connection->readAll()) : QString();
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
    return m_connection ? m_connection->remoteHostIP() : QString();
}

Socket::State Socket::state() const
{
    if (m_failed)
        return State::Error;
    return m_connection ? m_connection->state() : State::Closed;
}

int Socket::localPort() const
{
    const std::optional<int> port = m_connection ? m_connection->localPort() : std::nullopt;
    return port.value_or(m_localPort);
}

void Socket::raiseConnectionRequest(int requestId)
{
    emit connectionRequest(requestId);
}

void Socket::raiseConnected()
{
    emit connected();
}

void Socket::raiseDataArrival(qint64 bytesTotal)
{
    emit dataArrival(bytesTotal);
}

void Socket::raisePeerClosed()
{
    emit peerClosed();
}

void Socket::raiseError(int number, const QString& description)
{
    emit error(number, description);
}
