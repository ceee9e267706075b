#pragma once
// The presence probe: the port and the texts of the exchange, and the prober
// that knocks once at every listed address.
#include <QString>
#include <QStringList>

namespace probe {

// The probe port: where every lobby window listens and where the prober
// knocks.
constexpr int port = 79;

inline const QString knock = QStringLiteral("Ping");        // what the prober sends
inline const QString question = QStringLiteral("ping");     // what the listener answers
inline const QString answer = QStringLiteral("pong");       // the answer; heard, it names a host

// Knocks at every entry in list order, each with its own six steps on the
// socket. No step waits for the network: the connection is only started, so
// the knock is normally dropped before it is up, and the close ends the
// attempt. Failing steps are the socket's business; the next one runs.
// S is the socket control (or a recorder with the same five operations).
template <class S>
void knockAll(const QStringList& entries, S& socket)
{
    for (const QString& entry : entries) {
        socket.close();
        socket.setRemoteHost(entry);
        socket.setRemotePort(port);
        socket.connectToRemote();
        socket.sendData(knock);
        socket.close();
    }
}

} // namespace probe
