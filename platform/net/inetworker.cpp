#include "platform/net/inetworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcInet)

namespace inet {
namespace {

// libcurl 7.88 can stall a passive FTP transfer whose EPSV answer it read at
// once: it then watches no socket and sets no timer, and the data connection
// is never made (the request ends at the connect time-out). While a transfer
// runs, the worker never waits longer than this, so such a one moves on.
constexpr int kickMs = 200;
// The wait when nothing runs; a new request wakes the worker at once.
constexpr int idleMs = 60 * 1000;

// One request in libcurl's hands. Worker thread only.
struct Transfer {
    quint64 id = 0;
    Job job;
    CURL* easy = curl_easy_init();
    curl_slist* quote = nullptr;
    qsizetype uploaded = 0;
    QByteArray received;
    bool cut = false;              // the listing reached the cap
    bool requested = false;        // logged in, the command goes out now
    int step = Inet::icNone;       // the last step reported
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
    auto* t = static_cast<Transfer*>(transfer);
    const qsizetype length = qsizetype(size * count);
    const qsizetype room = listingCap - t->received.size();
    if (length <= room) {
        t->received.append(data, length);
        return size * count;
    }
    // However much a server sends, a listing holds no more than the cap:
    // the rest is not read, and the request ends here.
    t->received.append(data, room);
    t->cut = true;
    return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<Transfer*>(transfer);
    const size_t n = std::min<size_t>(size * count, size_t(t->job.upload.size() - t->uploaded));
    std::memcpy(buffer, t->job.upload.constData() + t->uploaded, n);
    t->uploaded += qsizetype(n);
    return n;
}

int onPrerequest(void* transfer, char*, char*, int, int)
{
    static_cast<Transfer*>(transfer)->requested = true;
    return CURL_PREREQFUNC_OK;
}

// The thread and its multi handle. Requests come in through a queue; every
// event goes out through post, called on the worker thread.
class Worker {
public:
    using Post = std::function<void(quint64, Progress)>;

    explicit Worker(Post post) : post(std::move(post))
    {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        Q_UNUSED(initialised);
        multi = curl_multi_init();
        thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            // Whatever libcurl waits for on these sockets (a final reply
            // that a server withholds) ends now.
            for (curl_socket_t s : sockets)
                ::shutdown(s, SHUT_RDWR);
        }
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
    }

    void start(quint64 id, Job job)
    {
        {
            std::lock_guard lock(mutex);
            incoming.emplace_back(id, std::move(job));
        }
        curl_multi_wakeup(multi);
    }

    void drop(quint64 id)
    {
        {
            std::lock_guard lock(mutex);
            dropped.push_back(id);
        }
        curl_multi_wakeup(multi);
    }

private:
    void run()
    {
        for (;;) {
            std::vector<std::pair<quint64, Job>> jobs;
            std::vector<quint64> drops;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
                jobs.swap(incoming);
                drops.swap(dropped);
            }
            for (auto& [id, job] : jobs)
                begin(id, std::move(job));
            for (quint64 id : drops)
                release(id);
            int running = 0;
            curl_multi_perform(multi, &running);
            settle();
            curl_multi_poll(multi, nullptr, 0, transfers.empty() ? idleMs : kickMs, nullptr);
        }
        for (const auto& t : transfers)
            curl_multi_remove_handle(multi, t->easy);
        transfers.clear();
    }

    void begin(quint64 id, Job job)
    {
        auto t = std::make_unique<Transfer>();
        t->id = id;
        t->job = std::move(job);
        configure(*t);
        report(*t, Inet::icConnecting);
        curl_multi_add_handle(multi, t->easy);
        transfers.push_back(std::move(t));
    }

    void configure(Transfer& t)
    {
        CURL* easy = t.easy;
        curl_easy_setopt(easy, CURLOPT_URL, t.job.url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_USERNAME, t.job.user.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, t.job.password.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, long(t.job.timeoutSeconds));
        // A server that takes no connection in this time is out of reach.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(reachTimeoutMs));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Worker::openSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Worker::closeSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &onPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        switch (t.job.kind) {
        case Request::Kind::List:
            curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
            break;
        case Request::Kind::Upload:
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &onRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, &t);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.job.upload.size()));
            break;
        case Request::Kind::Delete:
            t.quote = curl_slist_append(nullptr, ("DELE " + t.job.remoteName).toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_QUOTE, t.quote);
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        }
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
            const auto found = std::find_if(transfers.begin(), transfers.end(),
                                            [&](const auto& t) { return t->easy == message->easy_handle; });
            if (found == transfers.end())
                continue;
            std::unique_ptr<Transfer> t = std::move(*found);
            transfers.erase(found);
            curl_multi_remove_handle(multi, t->easy);
            finish(*t, result);
        }
    }

    void finish(Transfer& t, CURLcode result)
    {
        Progress last;
        last.last = true;
        last.cut = t.cut && result == CURLE_WRITE_ERROR;
        if (result == CURLE_OK || last.cut) {
            report(t, Inet::icRequesting);   // a reused connection skips the earlier checks
            last.state = Inet::icResponseCompleted;
            if (t.job.kind == Request::Kind::List) {
                last.response = withCrLf(t.received);
                if (last.cut)   // libcurl gave its lines with LF alone
                    last.response.truncate(listingCap);
            }
        } else {
            curl_off_t connected = 0;
            curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connected);
            long code = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
            last.state = Inet::icError;
            last.responseCode = connected > 0 || t.step >= Inet::icConnected ? int(code) : Inet::ConnectFailed;
            last.responseInfo = QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(result));
        }
        post(t.id, std::move(last));
    }

    // Takes a transfer out of libcurl's hands, reporting nothing.
    void release(quint64 id)
    {
        const auto found = std::find_if(transfers.begin(), transfers.end(),
                                        [id](const auto& t) { return t->id == id; });
        if (found == transfers.end())
            return;
        curl_multi_remove_handle(multi, (*found)->easy);
        transfers.erase(found);
    }

    // Reports each step up to the given one that was not reported yet;
    // receiving counts only when data arrived.
    void report(Transfer& t, int step)
    {
        for (int s : {Inet::icConnecting, Inet::icConnected, Inet::icRequesting, Inet::icReceivingResponse}) {
            if (s > t.step && s <= step) {
                t.step = s;
                Progress progress;
                progress.state = s;
                post(t.id, std::move(progress));
            }
        }
    }

    // Every socket libcurl opens is known, so that stopping can end a wait
    // on it from the outside.
    static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address)
    {
        auto* worker = static_cast<Worker*>(self);
        std::lock_guard lock(worker->mutex);
        if (worker->stopping)
            return CURL_SOCKET_BAD;
        const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (s != CURL_SOCKET_BAD)
            worker->sockets.insert(s);
        return s;
    }

    static int closeSocket(void* self, curl_socket_t s)
    {
        auto* worker = static_cast<Worker*>(self);
        {
            std::lock_guard lock(worker->mutex);
            worker->sockets.erase(s);
        }
        return ::close(s);
    }

    const Post post;
    CURLM* multi = nullptr;
    std::thread thread;
    std::vector<std::unique_ptr<Transfer>> transfers;   // worker thread only

    std::mutex mutex;                                   // guards what follows
    bool stopping = false;
    std::vector<std::pair<quint64, Job>> incoming;
    std::vector<quint64> dropped;
    std::set<curl_socket_t> sockets;
};

// The windows' side: who hears of which request. The worker's events arrive
// here queued, one at a time, and go to the request's control.
class Desk : public QObject {
public:
    static Desk& instance()
    {
        if (!current) {
            current = new Desk;
            // The worker stops with the application.
            qAddPostRoutine([] { delete std::exchange(current, nullptr); });
        }
        return *current;
    }
    static Desk* existing() { return current; }

    quint64 start(Job job, std::function<void(const Progress&)> report)
    {
        const quint64 id = ++lastId;
        listeners[id] = Listener{job.kind, job.what, std::move(report)};
        worker.start(id, std::move(job));
        return id;
    }

    void drop(quint64 id)
    {
        if (listeners.erase(id) != 0)
            worker.drop(id);
    }

    void letGo(quint64 id)
    {
        if (const auto found = listeners.find(id); found != listeners.end())
            found->second.report = nullptr;
    }

    // Uploads and deletions still running, let-go ones included.
    bool changesRunning() const
    {
        return std::any_of(listeners.begin(), listeners.end(),
                           [](const auto& entry) { return entry.second.kind != Request::Kind::List; });
    }

    // Called whenever an upload or deletion ends.
    std::function<void()> changeEnded;

private:
    struct Listener {
        Request::Kind kind;
        QString what;
        std::function<void(const Progress&)> report;
    };

    Desk()
        : worker([this](quint64 id, Progress progress) {
              QMetaObject::invokeMethod(
                  this, [this, id, progress = std::move(progress)] { deliver(id, progress); },
                  Qt::QueuedConnection);
          })
    {
    }

    void deliver(quint64 id, const Progress& progress)
    {
        const auto found = listeners.find(id);
        if (found == listeners.end())
            return;   // dropped since
        if (!progress.last) {
            qCDebug(lcInet).noquote() << found->second.what << "step" << progress.state;
            // A copy: the report may drop this request or let it go.
            if (const auto report = found->second.report)
                report(progress);
            return;
        }
        const Listener ended = std::move(found->second);
        listeners.erase(found);
        if (progress.cut)
            qCWarning(lcInet).noquote() << ended.what << "listing cut at" << listingCap << "bytes";
        if (progress.state == Inet::icResponseCompleted)
            qCInfo(lcInet).noquote() << ended.what << "done";
        else
            qCWarning(lcInet).noquote() << ended.what << "failed:" << progress.responseInfo;
        if (ended.report)
            ended.report(progress);
        if (ended.kind != Request::Kind::List && changeEnded)
            changeEnded();
    }

    static inline Desk* current = nullptr;

    quint64 lastId = 0;
    std::unordered_map<quint64, Listener> listeners;
    Worker worker;   // last: stopped before the rest goes
};

} // namespace

quint64 startJob(Job job, std::function<void(const Progress&)> report)
{
    return Desk::instance().start(std::move(job), std::move(report));
}

void dropJob(quint64 id)
{
    if (Desk* desk = Desk::existing())
        desk->drop(id);
}

void letGoJob(quint64 id)
{
    if (Desk* desk = Desk::existing())
        desk->letGo(id);
}

void waitForChanges(int milliseconds)
{
    Desk* desk = Desk::existing();
    if (!desk)
        return;
    QElapsedTimer clock;
    clock.start();
    while (desk->changesRunning() && clock.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(int(milliseconds - clock.elapsed()), &loop, &QEventLoop::quit);
        desk->changeEnded = [&loop] { loop.quit(); };
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        desk->changeEnded = nullptr;
    }
    if (desk->changesRunning())
        qCWarning(lcInet) << "uploads or deletions still running after" << milliseconds << "ms";
}

} // namespace inet
