#pragma once
// The presence probe: the port and the texts of the exchange, the prober's
// knock at one listed address, and the addresses a probe run knocked.
#include <QSet>
#include <QString>

namespace probe {

// The probe port: where every lobby window listens and where the prober
// knocks.
constexpr int port = 79;

inline const QString knock = QStringLiteral("Ping");        // what the prober sends
inline const QString question = QStringLiteral("ping");     // what the listener answers
inline const QString answer = QStringLiteral("pong");       // the answer; heard, it names a host

// How long the listener holds a connection that brings neither "ping" nor
// "pong" before it lets it go and listens again.
constexpr int holdMs = 10000;

// Knocks at one entry with its six steps on the socket. No step waits for
// the network: the connection is only started, so the knock is refused
// before it is up, and the close ends the attempt. Failing steps are the
// socket's business; the next one runs.
// S is the prober's socket (or a recorder with the same five operations).
template <class S>
void knockAt(const QString& entry, S& socket)
{
    socket.close();
    socket.setRemoteHost(entry);
    socket.setRemotePort(port);
    socket.connectToRemote();
    socket.sendData(knock);
    socket.close();
}

// The addresses knocked in one probe run. A "pong" names a host only when it
// comes from one of them, and only the first time: nobody else can put
// itself on the host list.
class Knocked {
public:
    // An entry was knocked: its address, if it is one, may answer.
    void add(const QString& entry);
    // A "pong" came from the sender (a dotted address): true the first time
    // for an address that was knocked.
    bool takeAnswer(const QString& sender);
    void clear() { m_addresses.clear(); }

private:
    QSet<quint32> m_addresses;
};

} // namespace probe
