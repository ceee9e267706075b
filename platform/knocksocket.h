#pragma once
// A TCP socket control for connection attempts that nobody watches: the
// lobby's prober. It has the socket control's operations that a knock uses
// and none of its events.
//
// connectToRemote() hands the attempt to the system at once and returns; the
// socket never learns whether it got through, so it never counts as
// connected and sendData() is refused, as a send before the connection is up
// is. close() ends the attempt. A knock costs the system calls that make,
// start and end one connection attempt, and nothing besides.
//
// Only a remote host that is an IPv4 address (ipv4Address) is attempted, as
// the socket control connects to one; a computer name would need a look-up,
// which a knock closed right away never waits for, so it does nothing.
#include <QObject>
#include <QString>

#include <optional>

class KnockSocket : public QObject {
    Q_OBJECT
public:
    explicit KnockSocket(QObject* parent = nullptr);
    ~KnockSocket() override;

    // Ends the attempt; idle -> nothing.
    void close();
    void setRemoteHost(const QString& host);
    void setRemotePort(int port);
    // Closes first, then starts the attempt. A host that is no IPv4 address
    // or a port out of range starts nothing.
    void connectToRemote();
    // Refused: the socket is never connected. Nothing is sent.
    void sendData(const QString& text);

private:
    QString m_remoteHost;
    int m_remotePort = 0;
    int m_fd = -1;
};

// The IPv4 address that a remote host text names, read as the socket
// control reads one (blanks around it are dropped, "10.1" is 10.0.0.1),
// in host byte order; nullopt for a computer name or anything else.
std::optional<quint32> ipv4Address(const QString& host);
