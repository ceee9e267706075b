#include "platform/inet.h"

#include "platform/inetrecord.h"

// Placeholder until the FTP transfer lands: every request fails to connect.
struct Inet::Private {
    QString response;
};

Inet::Inet(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}
Inet::~Inet() = default;
void Inet::setAccessType(int) {}
void Inet::setRequestTimeout(int) {}
void Inet::setProtocol(int) {}
void Inet::setURL(const QString&) {}
void Inet::setUserName(const QString&) {}
void Inet::setPassword(const QString&) {}
void Inet::execute(const QString& operation)
{
    if (inet::backend() == inet::Backend::Record) {
        inet::recordExecute(*this, operation, [this](const QString& response) { d->response = response; });
        return;
    }
    throw RuntimeError{ConnectFailed, QStringLiteral("Unable to connect to remote host")};
}
bool Inet::stillExecuting() const { return false; }
void Inet::cancel() {}
QString Inet::getChunk(int size, int)
{
    const QString chunk = d->response.left(size);
    d->response.remove(0, chunk.size());
    return chunk;
}

namespace inet {
void finishPending(int) {}
} // namespace inet
