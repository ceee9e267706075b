#pragma once
// What passes between the TCP controls (the socket control, socket.h; the
// knock socket's address check, knocksocket.h; the transfer control's reach
// check, inet.h) and the TCP module, libmirelak-tcp.so (platform/net/tcp/),
// the one part of the program that uses Qt Network. The user-interface
// thread loads the module when a window first needs the network (module());
// the program itself links no Qt Network, so its start maps none of it.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace tcp {

enum class State { Closed, Listening, Connecting, Connected, ClosingByPeer, Error };

// Error numbers are QAbstractSocket::SocketError values; this one also
// stands for a socket that cannot work because the module is missing.
inline constexpr int unsupportedOperationError = 10;   // QAbstractSocket::UnsupportedSocketOperationError

// What a connection tells its control. Every call comes from the event loop,
// between other handlers, never inside a call on the connection itself, and
// is the last thing the connection does in that turn: the control may close
// or drop the connection from inside it.
class Events {
public:
    // The request can be taken over (Connection::accept) until this returns;
    // then it is refused.
    virtual void raiseConnectionRequest(int requestId) = 0;
    virtual void raiseConnected() = 0;
    virtual void raiseDataArrival(qint64 bytesTotal) = 0;
    virtual void raisePeerClosed() = 0;
    virtual void raiseError(int number, const QString& description) = 0;

protected:
    ~Events() = default;
};

// One TCP socket as the socket control describes it (socket.h): each of
// listen(), accept() and connectTo() closes what went before, and close()
// drops every report of the activity it ends.
class Connection {
public:
    // Closes the connection and deletes it once the event loop is back, so a
    // control may drop it from inside one of its reports.
    virtual void release() = 0;

    virtual void close() = 0;
    virtual void listen(int port) = 0;             // all IPv4 addresses
    virtual void accept(int requestId) = 0;
    // ipv4Only: as the match's peers expect; otherwise any address the name
    // has, as the transfer's own connection uses. Never through a proxy.
    virtual void connectTo(const QString& host, int port, bool ipv4Only) = 0;
    virtual void send(const QByteArray& bytes) = 0;   // dropped unless connected
    virtual QByteArray readAll() = 0;

    virtual State state() const = 0;
    virtual QString remoteHostIP() const = 0;      // kept after the connection ended
    // The listening port, or the connection's own; nullopt when neither.
    virtual std::optional<int> localPort() const = 0;

protected:
    ~Connection() = default;
};

// Owns a connection: releases it when it goes.
struct Release {
    void operator()(Connection* connection) const { connection->release(); }
};
using ConnectionPtr = std::unique_ptr<Connection, Release>;

// The module's services. Every call on the user-interface thread.
class Module {
public:
    virtual ~Module() = default;

    // A new closed connection that reports to events; events outlives it.
    virtual Connection* newConnection(Events* events) = 0;
    // The first non-loopback IPv4 address of an interface that is up, as
    // dotted text; "127.0.0.1" when there is none.
    virtual QString localIP() = 0;
    // The host as an IPv4 address, when it is written as one (Qt's reading
    // of an address: dotted, hexadecimal and shortened forms too).
    virtual std::optional<quint32> ipv4Address(const QString& host) = 0;
};

// The module's entry point: the process's one Module.
using MakeModule = Module*();
inline constexpr char moduleName[] = "tcp";
inline constexpr char moduleEntryPoint[] = "mirelak_tcp_module";

// The module, loaded on the first call; nullptr when it cannot be loaded,
// logged once with why (failure()). Call on the user-interface thread.
Module* module();
// Why module() returned nullptr; empty when it did not.
QString failure();

} // namespace tcp
