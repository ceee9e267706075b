#include "platform/net/inet.h"

#include "common/paths.h"
#include "platform/text/datafile.h"
#include "platform/net/inetrecord.h"
#include "platform/net/inetworker.h"
#include "platform/net/tcpengine.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

Q_LOGGING_CATEGORY(lcInet, "mirelak.inet")

namespace inet {

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar(0) || c == u'/' || c == u'\\';
    });
}

std::optional<Request> parseRequest(const QString& operation)
{
    const QStringList parts = operation.split(QLatin1Char(' '));
    const QString command = parts.first().toUpper();
    if (command == u"DIR" && parts.size() == 1)
        return Request{Request::Kind::List, {}, {}};
    if (command == u"PUT" && parts.size() == 3 && !parts[1].isEmpty() && isSafeName(parts[2]))
        return Request{Request::Kind::Upload, parts[1], parts[2]};
    if (command == u"DELETE" && parts.size() >= 2) {
        // The name is all the rest, spaces included: FTP names may hold them.
        const QString name = operation.mid(command.size() + 1);
        if (isSafeName(name))
            return Request{Request::Kind::Delete, {}, name};
    }
    return std::nullopt;
}

} // namespace inet

namespace {

using inet::Request;

// A lobby entry file is a few bytes; anything this large is no entry.
constexpr qint64 kLargestUpload = 16 * 1024 * 1024;

// The server part of the control's URL; user name and password are set on
// the control separately and never come from here.
struct Endpoint {
    QString host;
    quint16 port;

    static std::optional<Endpoint> of(const QString& url)
    {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.scheme().compare(u"ftp", Qt::CaseInsensitive) != 0
            || parsed.host().isEmpty())
            return std::nullopt;
        return Endpoint{parsed.host(QUrl::FullyEncoded), quint16(parsed.port(21))};
    }

    QString text() const
    {
        const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
        return shownHost + u':' + QString::number(port);
    }

    // The URL of a file in the login directory (the directory itself for an
    // empty name), the name percent-escaped.
    QByteArray urlOf(const QString& name) const
    {
        return "ftp://" + text().toUtf8() + '/' + QUrl::toPercentEncoding(name);
    }
};

QString commandWord(Request::Kind kind)
{
    switch (kind) {
    case Request::Kind::List: return QStringLiteral("DIR");
    case Request::Kind::Upload: return QStringLiteral("PUT");
    case Request::Kind::Delete: return QStringLiteral("DELETE");
    }
    return {};
}

// The reach probe's connection reports: it only wants to know whether the
// connection came up, or why not.
class ProbeEvents final : public tcp::Events {
public:
    std::function<void()> onConnected;
    std::function<void(const QString&)> onFailed;

    void raiseConnectionRequest(int) override {}
    void raiseConnected() override { onConnected(); }
    void raiseDataArrival(qint64) override {}
    void raisePeerClosed() override { onFailed(QStringLiteral("the server closed the connection")); }
    void raiseError(int, const QString& description) override { onFailed(description); }
};

// Whether a server takes a TCP connection and the transfer worker is ready
// to carry out a request (its module loaded), found out with the event loop
// running (without user input, so no handler of a click runs meanwhile) and
// a busy cursor over the windows.
class ReachProbe {
public:
    bool run(const Endpoint& server, int timeoutMs)
    {
        tcp::Module* tcpModule = tcp::module();
        if (!tcpModule) {
            failure = QStringLiteral("TCP module not loaded: ") + tcp::failure();
            return false;
        }
        const bool windows = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        if (windows)
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        const auto restoreCursor = qScopeGuard([windows] {
            if (windows)
                QGuiApplication::restoreOverrideCursor();
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        std::optional<QString> workerFailure;   // known once its module loaded (empty) or not
        QString connectFailure;
        bool settled = false;
        const auto settle = [this, &settled] {
            settled = true;
            loop.quit();
        };
        ProbeEvents events;
        // Released (and so silent) before the variables above go.
        const tcp::ConnectionPtr connection(tcpModule->newConnection(&events));
        const auto isConnected = [&connection] { return connection->state() == tcp::State::Connected; };
        events.onConnected = [&] {
            if (workerFailure)
                settle();
        };
        events.onFailed = [&](const QString& why) {
            connectFailure = why;
            settle();
        };
        QObject::connect(&deadline, &QTimer::timeout, &loop, settle);
        QObject waiting;   // goes first: no answer reaches the variables above after them
        inet::whenWorkerReady(&waiting, [&](const QString& why) {
            workerFailure = why;
            if (!why.isEmpty() || isConnected())
                settle();
        });
        deadline.start(timeoutMs);
        // Any address the name has, as the transfer's own connection uses.
        connection->connectTo(server.host, server.port, false);
        if (!settled && !aborted)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        const bool connected = isConnected();
        if (workerFailure && !workerFailure->isEmpty())
            failure = *workerFailure;
        else if (!connected)
            failure = deadline.isActive() ? connectFailure
                                          : QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        else if (!workerFailure)
            failure = QStringLiteral("transfer module not loaded within %1 ms").arg(timeoutMs);
        return connected && workerFailure && workerFailure->isEmpty();
    }

    void abort()
    {
        aborted = true;
        loop.quit();
    }

    QEventLoop loop;
    bool aborted = false;
    QString failure;
};

} // namespace

struct Inet::Private {
    Inet* q;
    QString url;
    QString user;
    QString password;
    int timeoutSeconds = 0;
    bool running = false;          // from execute() until the last state is delivered
    quint64 generation = 0;        // of the request whose states are delivered
    quint64 job = 0;               // the worker's job of the running request; 0: none
    Request::Kind kind = Request::Kind::List;
    ReachProbe* check = nullptr;   // the reach check under way
    QString response;              // readable once the request completed
    qsizetype readFrom = 0;
    int responseCode = 0;
    QString responseInfo;

    explicit Private(Inet* owner) : q(owner) {}

    // A new request: what the last one left is gone.
    void begin(Request::Kind requestKind)
    {
        running = true;
        ++generation;
        kind = requestKind;
        response.clear();
        readFrom = 0;
        responseCode = 0;
        responseInfo.clear();
    }

    // Where the events of the request just begun go; those of a request
    // cancelled since are dropped.
    std::function<void(const inet::Progress&)> reporter()
    {
        return [this, request = generation](const inet::Progress& progress) {
            if (request == generation)
                deliver(progress);
        };
    }

    // One event, from the event loop.
    void deliver(const inet::Progress& progress)
    {
        if (progress.last) {
            running = false;
            job = 0;
            response = QString::fromUtf8(progress.response);
            readFrom = 0;
            responseCode = progress.responseCode;
            responseInfo = progress.responseInfo;
        }
        emit q->StateChanged(progress.state);
    }

    // A request that fails before it reaches the worker: its one state,
    // icError, comes from the event loop like any other.
    void failEarly(int code, const QString& info)
    {
        qCWarning(lcInet).noquote() << commandWord(kind) << "failed:" << info;
        inet::Progress error;
        error.state = icError;
        error.last = true;
        error.responseCode = code;
        error.responseInfo = info;
        QMetaObject::invokeMethod(q, [report = reporter(), error] { report(error); }, Qt::QueuedConnection);
    }

    // Whether the server takes a connection, while a reach check is wanted.
    // False when the control went or the request was cancelled meanwhile.
    bool reached(const Endpoint& server)
    {
        QPointer<Inet> alive(q);
        ReachProbe probe;
        check = &probe;
        const bool connected = probe.run(server, inet::reachTimeoutMs);
        if (!alive)
            return false;
        check = nullptr;
        if (probe.aborted)
            return false;
        if (!connected) {
            running = false;
            const QString text = QStringLiteral("Unable to connect to remote host %1: %2")
                                     .arg(server.text(), probe.failure);
            qCWarning(lcInet).noquote() << text;
            throw RuntimeError{ConnectFailed, text};
        }
        return true;
    }

    inet::Job jobFor(const Request& request, const Endpoint& server, QByteArray upload) const
    {
        inet::Job job;
        job.kind = request.kind;
        job.url = server.urlOf(request.kind == Request::Kind::Upload ? request.remoteName : QString());
        job.remoteName = request.remoteName;
        job.upload = std::move(upload);
        job.user = user;
        job.password = password;
        job.timeoutSeconds = timeoutSeconds;
        job.what = commandWord(request.kind)
            + (request.remoteName.isEmpty() ? QString() : u' ' + request.remoteName)
            + QStringLiteral(" on ") + server.text();
        return job;
    }
};

Inet::Inet(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

Inet::~Inet()
{
    if (d->check)
        d->check->abort();
    if (!d->job)
        return;
    if (d->kind == Request::Kind::List) {
        inet::dropJob(d->job);
    } else {
        // An entry half made or half removed would haunt the lobby: let it end.
        qCInfo(lcInet).noquote() << commandWord(d->kind) << "goes on without its control";
        inet::letGoJob(d->job);
    }
}

void Inet::setAccessType(int) {}

void Inet::setRequestTimeout(int seconds)
{
    d->timeoutSeconds = std::max(0, seconds);
}

void Inet::setProtocol(int) {}

void Inet::setURL(const QString& url)
{
    d->url = url;
}

void Inet::setUserName(const QString& user)
{
    d->user = user;
}

void Inet::setPassword(const QString& password)
{
    d->password = password;
}

void Inet::execute(const QString& operation)
{
    if (d->running)
        throw RuntimeError{StillExecuting, QStringLiteral("Still executing last request")};
    const std::optional<Request> request = inet::parseRequest(operation);
    std::optional<QString> localFile;
    if (request && request->kind == Request::Kind::Upload)
        localFile = paths::dataFile(request->localFile);
    if (!request || (request->kind == Request::Kind::Upload && !localFile)) {
        qCWarning(lcInet) << "operation refused";
        throw RuntimeError{InvalidOperation, QStringLiteral("Invalid operation")};
    }
    d->begin(request->kind);
    if (inet::backend() == inet::Backend::Record) {
        auto notRunning = qScopeGuard([this] { d->running = false; });
        inet::recordExecute(*this, operation, d->reporter());
        notRunning.dismiss();
        return;
    }

    const std::optional<Endpoint> server = Endpoint::of(d->url);
    if (!server) {
        const QString text = QStringLiteral("Unable to connect to remote host: no FTP server in the URL");
        if (inet::ReachCheckScope::active()) {
            d->running = false;
            qCWarning(lcInet).noquote() << text;
            throw RuntimeError{ConnectFailed, text};
        }
        d->failEarly(ConnectFailed, text);
        return;
    }
    qCInfo(lcInet).noquote() << commandWord(request->kind) << "to" << server->text();
    if (inet::ReachCheckScope::active() && !d->reached(*server))
        return;   // the control went, or the request was cancelled, while the check waited

    QByteArray upload;
    if (localFile) {
        // Never through a link: it could point out of the data folder.
        const datafile::Content file = datafile::read(*localFile, kLargestUpload);
        if (file.problem != datafile::Problem::None) {
            d->failEarly(0, QStringLiteral("cannot read ") + request->localFile);
            return;
        }
        upload = file.bytes;
    }
    d->job = inet::startJob(d->jobFor(*request, *server, std::move(upload)), d->reporter());
}

bool Inet::stillExecuting() const
{
    return d->running;
}

void Inet::cancel()
{
    ++d->generation;
    d->running = false;
    d->response.clear();
    d->readFrom = 0;
    if (d->check)
        d->check->abort();
    if (d->job) {
        inet::dropJob(d->job);
        d->job = 0;
    }
}

QString Inet::getChunk(int size, int)
{
    if (size <= 0)
        return {};
    const QString part = d->response.mid(d->readFrom, size);
    d->readFrom += part.size();
    return part;
}

int Inet::responseCode() const
{
    return d->responseCode;
}

QString Inet::responseInfo() const
{
    return d->responseInfo;
}

namespace inet {

void prepare()
{
    if (backend() == Backend::Real)
        prepareWorker();
}

void finishPending(int milliseconds)
{
    waitForChanges(milliseconds);
}

namespace {
int reachChecksWanted = 0;
} // namespace

ReachCheckScope::ReachCheckScope()
{
    ++reachChecksWanted;
}

ReachCheckScope::~ReachCheckScope()
{
    --reachChecksWanted;
}

bool ReachCheckScope::active()
{
    return reachChecksWanted > 0;
}

} // namespace inet
