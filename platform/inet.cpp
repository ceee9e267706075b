#include "platform/inet.h"

// Placeholder until the FTP transfer lands: every request fails to connect.
struct Inet::Private {};

Inet::Inet(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}
Inet::~Inet() = default;
void Inet::setAccessType(int) {}
void Inet::setRequestTimeout(int) {}
void Inet::setProtocol(int) {}
void Inet::setURL(const QString&) {}
void Inet::setUserName(const QString&) {}
void Inet::setPassword(const QString&) {}
void Inet::execute(const QString&)
{
    throw RuntimeError{ConnectFailed, QStringLiteral("Unable to connect to remote host")};
}
bool Inet::stillExecuting() const { return false; }
void Inet::cancel() {}
QString Inet::getChunk(int, int) { return {}; }

namespace inet {
void finishPending(int) {}
} // namespace inet
