#include "platform/inet.h"

#include "platform/inetrecord.h"
#include "common/paths.h"
#include "platform/datafile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#define CURL_DISABLE_DEPRECATION   // curl_multi_socket_all: see Driver::kick
#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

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
    if (command == u"DELETE" && parts.size() == 2 && isSafeName(parts[1]))
        return Request{Request::Kind::Delete, {}, parts[1]};
    return std::nullopt;
}

QByteArray withCrLf(const QByteArray& listing)
{
    QByteArray out;
    out.reserve(listing.size() + listing.count('\n'));
    for (qsizetype i = 0; i < listing.size(); ++i) {
        if (listing[i] == '\n' && (i == 0 || listing[i - 1] != '\r'))
            out += '\r';
        out += listing[i];
    }
    return out;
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

// What a transfer tells the control that started it. Both calls come from
// inside libcurl's processing; the control only queues what it hears.
class TransferOwner {
public:
    virtual void reached(int state) = 0;
    virtual void ended(bool ok, const QByteArray& response) = 0;

protected:
    ~TransferOwner() = default;
};

// One request in libcurl's hands.
struct Transfer {
    Request::Kind kind;
    QString what;                 // for the log: command, name, server
    CURL* easy = curl_easy_init();
    curl_slist* quote = nullptr;
    QByteArray upload;            // the local file's content
    qsizetype uploaded = 0;
    QByteArray received;
    bool requested = false;       // logged in, the command goes out now
    int step = Inet::icNone;      // the last step reported
    TransferOwner* owner = nullptr;   // null once its control is gone
    char error[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer()
    {
        curl_easy_cleanup(easy);
        curl_slist_free_all(quote);
    }
};

size_t onData(char* data, size_t size, size_t count, void* transfer)
{
    static_cast<Transfer*>(transfer)->received.append(data, qsizetype(size * count));
    return size * count;
}

size_t onRead(char* buffer, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    const size_t n = std::min<size_t>(size * count, size_t(t->upload.size() - t->uploaded));
    std::memcpy(buffer, t->upload.constData() + t->uploaded, n);
    t->uploaded += qsizetype(n);
    return n;
}

int onPrerequest(void* transfer, char*, char*, int, int)
{
    static_cast<Transfer*>(transfer)->requested = true;
    return CURL_PREREQFUNC_OK;
}

// The one multi handle of the process, driven by the Qt event loop: libcurl
// names the sockets to watch (a notifier each way) and the time-out it wants
// (a single-shot timer); both call back into curl_multi_socket_action. It
// owns every running transfer, so an upload or deletion outlives its control.
class Driver : public QObject {
public:
    static Driver& instance()
    {
        if (!current) {
            current = new Driver;
            current->setParent(QCoreApplication::instance());   // ends with the application
        }
        return *current;
    }
    static Driver* existing() { return current; }

    ~Driver() override
    {
        for (const auto& t : transfers)
            curl_multi_remove_handle(multi, t->easy);
        transfers.clear();
        curl_multi_cleanup(multi);
        current = nullptr;
    }

    void start(std::unique_ptr<Transfer> transfer)
    {
        Transfer& t = *transfer;
        transfers.push_back(std::move(transfer));
        report(t, Inet::icConnecting);
        curl_multi_add_handle(multi, t.easy);   // asks for a zero time-out: runs from the loop
        kick.start();
    }

    void abort(Transfer* transfer)
    {
        if (std::unique_ptr<Transfer> t = release(transfer->easy))
            qCInfo(lcInet).noquote() << t->what << "cancelled";
    }

    // Uploads and deletions still running.
    bool changesRunning() const
    {
        return std::any_of(transfers.begin(), transfers.end(),
                           [](const auto& t) { return t->kind != Request::Kind::List; });
    }

    // Called whenever an upload or deletion ends.
    std::function<void()> changeEnded;

private:
    static inline Driver* current = nullptr;

    struct Watch {
        QSocketNotifier* read;
        QSocketNotifier* write;
    };

    Driver()
    {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        Q_UNUSED(initialised);
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Driver::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Driver::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        kick.setInterval(kickMs);
        connect(&kick, &QTimer::timeout, this, [this] {
            int running = 0;
            curl_multi_socket_all(multi, &running);
            settle();
        });
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void* data)
    {
        auto* driver = static_cast<Driver*>(self);
        auto* watch = static_cast<Watch*>(data);
        if (what == CURL_POLL_REMOVE) {
            if (watch) {
                // The notifier may be the one whose signal is running now.
                for (QSocketNotifier* n : {watch->read, watch->write}) {
                    n->setEnabled(false);
                    n->deleteLater();
                }
                delete watch;
            }
            return 0;
        }
        if (!watch) {
            watch = new Watch{driver->notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN),
                              driver->notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT)};
            curl_multi_assign(driver->multi, socket, watch);
        }
        watch->read->setEnabled(what & CURL_POLL_IN);
        watch->write->setEnabled(what & CURL_POLL_OUT);
        return 0;
    }

    QSocketNotifier* notifier(curl_socket_t socket, QSocketNotifier::Type type, int flag)
    {
        auto* n = new QSocketNotifier(socket, type, this);
        n->setEnabled(false);
        connect(n, &QSocketNotifier::activated, this, [this, socket, flag] { act(socket, flag); });
        return n;
    }

    static int onTimer(CURLM*, long milliseconds, void* self)
    {
        auto* driver = static_cast<Driver*>(self);
        if (milliseconds < 0)
            driver->timer.stop();
        else
            driver->timer.start(int(milliseconds));
        return 0;
    }

    void act(curl_socket_t socket, int flags)
    {
        int running = 0;
        curl_multi_socket_action(multi, socket, flags, &running);
        settle();
    }

    // Reports the steps the transfers have reached, then the ended ones.
    void settle()
    {
        for (const auto& t : transfers) {
            curl_off_t connected = 0;
            curl_easy_getinfo(t->easy, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected > 0)
                report(*t, Inet::icConnected);
            if (t->requested)
                report(*t, Inet::icRequesting);
            if (!t->received.isEmpty())
                report(*t, Inet::icReceivingResponse);
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const CURLcode result = message->data.result;   // the message goes with the handle
            if (std::unique_ptr<Transfer> t = release(message->easy_handle))
                finish(*t, result);
        }
    }

    // Takes a transfer out of libcurl's hands.
    std::unique_ptr<Transfer> release(CURL* easy)
    {
        const auto found = std::find_if(transfers.begin(), transfers.end(),
                                        [easy](const auto& t) { return t->easy == easy; });
        if (found == transfers.end())
            return nullptr;
        std::unique_ptr<Transfer> t = std::move(*found);
        transfers.erase(found);
        curl_multi_remove_handle(multi, easy);
        if (transfers.empty())
            kick.stop();
        return t;
    }

    void finish(Transfer& t, CURLcode result)
    {
        const bool ok = result == CURLE_OK;
        if (ok) {
            report(t, Inet::icRequesting);   // a reused connection skips the earlier checks
            qCInfo(lcInet).noquote() << t.what << "done";
        } else {
            qCWarning(lcInet).noquote() << t.what << "failed:"
                                        << (t.error[0] ? t.error : curl_easy_strerror(result));
        }
        if (t.owner) {
            const bool listing = t.kind == Request::Kind::List;
            t.owner->ended(ok, ok && listing ? inet::withCrLf(t.received) : QByteArray());
        }
        if (t.kind != Request::Kind::List && changeEnded)
            changeEnded();
    }

    // Reports each step up to the given one that was not reported yet;
    // receiving counts only when data arrived.
    void report(Transfer& t, int step)
    {
        for (int s : {Inet::icConnecting, Inet::icConnected, Inet::icRequesting,
                      Inet::icReceivingResponse}) {
            if (s > t.step && s <= step) {
                t.step = s;
                qCDebug(lcInet).noquote() << t.what << "step" << s;
                if (t.owner)
                    t.owner->reached(s);
            }
        }
    }

    // libcurl 7.88 can stall a passive FTP transfer whose EPSV answer it read
    // at once: it then watches no socket and sets no timer. A periodic run
    // over every transfer moves such a one on.
    static constexpr int kickMs = 200;

    CURLM* multi = nullptr;
    QTimer timer;
    QTimer kick;
    std::vector<std::unique_ptr<Transfer>> transfers;
};

// Whether a server takes a TCP connection, found out with the event loop
// running (without user input, so no handler of a click runs meanwhile).
class ReachCheck {
public:
    bool run(const Endpoint& server, int timeoutMs)
    {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);   // the transfer goes direct too
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        bool settled = false;
        const auto settle = [this, &settled] {
            settled = true;
            loop.quit();
        };
        QObject::connect(&socket, &QTcpSocket::connected, &loop, settle);
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, settle);
        QObject::connect(&deadline, &QTimer::timeout, &loop, settle);
        deadline.start(timeoutMs);
        socket.connectToHost(server.host, server.port);
        if (!settled && !aborted)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        const bool connected = socket.state() == QAbstractSocket::ConnectedState;
        if (!connected) {
            failure = deadline.isActive()
                ? socket.errorString()
                : QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        }
        socket.abort();
        return connected;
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

struct Inet::Private final : TransferOwner {
    Inet* q;
    QString url;
    QString user;
    QString password;
    int timeoutSeconds = 0;
    bool running = false;          // from execute() until the last state is delivered
    quint64 generation = 0;        // of the request whose states are delivered
    Transfer* transfer = nullptr;  // in the driver's hands
    ReachCheck* check = nullptr;   // the reachability check under way
    QString response;              // readable once the request completed
    qsizetype readFrom = 0;

    explicit Private(Inet* owner) : q(owner) {}

    void reached(int state) override { post(state, false, {}); }

    void ended(bool ok, const QByteArray& body) override
    {
        transfer = nullptr;
        post(ok ? icResponseCompleted : icError, true, body);
    }

    // Every state arrives from the event loop; states of a request that was
    // cancelled since are dropped.
    void post(int state, bool last, const QByteArray& body)
    {
        QMetaObject::invokeMethod(
            q,
            [this, request = generation, state, last, body] {
                if (request != generation)
                    return;
                if (last) {
                    running = false;
                    response = QString::fromUtf8(body);
                    readFrom = 0;
                }
                emit q->StateChanged(state);
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<Transfer> transferFor(const Request& request, const Endpoint& server,
                                          QByteArray upload)
    {
        auto t = std::make_unique<Transfer>();
        t->kind = request.kind;
        t->what = commandWord(request.kind)
            + (request.remoteName.isEmpty() ? QString() : u' ' + request.remoteName)
            + QStringLiteral(" on ") + server.text();
        t->owner = this;
        CURL* easy = t->easy;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(easy, CURLOPT_URL,
                         server.urlOf(request.kind == Request::Kind::Upload ? request.remoteName
                                                                             : QString())
                             .constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, long(timeoutSeconds));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &onPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        switch (request.kind) {
        case Request::Kind::List:
            curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
            break;
        case Request::Kind::Upload:
            t->upload = std::move(upload);
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, t.get());
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(t->upload.size()));
            break;
        case Request::Kind::Delete:
            t->quote = curl_slist_append(nullptr, ("DELE " + request.remoteName).toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_QUOTE, t->quote);
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        }
        return t;
    }
};

Inet::Inet(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

Inet::~Inet()
{
    if (d->check)
        d->check->abort();
    Driver* driver = Driver::existing();
    if (!d->transfer || !driver)
        return;
    if (d->transfer->kind == Request::Kind::List) {
        driver->abort(d->transfer);
    } else {
        // An entry half made or half removed would haunt the lobby: let it end.
        qCInfo(lcInet).noquote() << d->transfer->what << "goes on without its control";
        d->transfer->owner = nullptr;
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
    if (inet::backend() == inet::Backend::Record) {
        inet::recordExecute(*this, operation, [this](const QString& response) {
            d->response = response;
            d->readFrom = 0;
        });
        return;
    }
    const std::optional<Endpoint> server = Endpoint::of(d->url);
    if (!server) {
        qCWarning(lcInet) << "no FTP server in the URL";
        throw RuntimeError{ConnectFailed, QStringLiteral("Unable to connect to remote host")};
    }

    d->running = true;
    d->response.clear();
    d->readFrom = 0;
    ++d->generation;
    qCInfo(lcInet).noquote() << commandWord(request->kind) << "to" << server->text();

    QPointer<Inet> alive(this);
    ReachCheck check;
    d->check = &check;
    const bool reached = check.run(*server, inet::reachTimeoutMs);
    if (!alive)
        return;   // the control went while the check waited
    if (d->check == &check)
        d->check = nullptr;
    if (check.aborted)
        return;   // cancelled while the check waited
    if (!reached) {
        d->running = false;
        const QString text = QStringLiteral("Unable to connect to remote host %1: %2")
                                 .arg(server->text(), check.failure);
        qCWarning(lcInet).noquote() << text;
        throw RuntimeError{ConnectFailed, text};
    }

    QByteArray upload;
    if (localFile) {
        // Never through a link: it could point out of the data folder.
        const datafile::Content file = datafile::read(*localFile, kLargestUpload);
        if (file.problem != datafile::Problem::None) {
            qCWarning(lcInet).noquote() << "PUT: cannot read" << request->localFile;
            d->ended(false, {});
            return;
        }
        upload = file.bytes;
    }
    std::unique_ptr<Transfer> transfer = d->transferFor(*request, *server, std::move(upload));
    d->transfer = transfer.get();
    Driver::instance().start(std::move(transfer));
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
    if (d->transfer) {
        if (Driver* driver = Driver::existing())
            driver->abort(d->transfer);
        d->transfer = nullptr;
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

namespace inet {

void finishPending(int milliseconds)
{
    Driver* driver = Driver::existing();
    if (!driver)
        return;
    QElapsedTimer clock;
    clock.start();
    while (driver->changesRunning() && clock.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(int(milliseconds - clock.elapsed()), &loop, &QEventLoop::quit);
        driver->changeEnded = [&loop] { loop.quit(); };
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        driver->changeEnded = nullptr;
    }
    if (driver->changesRunning())
        qCWarning(lcInet) << "uploads or deletions still running after" << milliseconds << "ms";
}

} // namespace inet
