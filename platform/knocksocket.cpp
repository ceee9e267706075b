/*
 * Makes unwatched TCP connection attempts. connectToRemote opens a non-blocking socket and starts
 * a connect to the stored host and port. close() or the destructor ends the attempt, and m_fd is
 * -1 whenever none is held.
 */
#include "platform/knocksocket.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::optional<quint32> ipv4Address(const QString& host)
{
    QHostAddress address;
    // A computer name fails setAddress; an IPv6 address parses but is refused here.
    if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return address.toIPv4Address();
}

KnockSocket::KnockSocket(QObject* parent) : QObject(parent) {}

KnockSocket::~KnockSocket()
{
    close();
}

void KnockSocket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void KnockSocket::setRemoteHost(const QString& host)
{
    m_remoteHost = host;
}

void KnockSocket::setRemotePort(int port)
{
    m_remotePort = port;
}

void KnockSocket::connectToRemote()
{
    // A second call ends the previous attempt first, so at most one descriptor is ever held.
    close();
    const std::optional<quint32> address = ipv4Address(m_remoteHost);
    if (!address || m_remotePort <= 0 || m_remotePort > 65535)
        return;
    // Non-blocking, so connect returns at once instead of waiting for the handshake.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(quint16(m_remotePort));
    remote.sin_addr.s_addr = htonl(*address);
    // Started (EINPROGRESS), or already through on this computer: either way
    // an attempt to end with close(). Anything else failed at once.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 || errno == EINPROGRESS)
        m_fd = fd;
    else
        ::close(fd);
}

void KnockSocket::sendData(const QString&) {}
