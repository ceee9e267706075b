// The transfer module's FTP engine: libcurl's multi interface, driven by
// the thread that runs the engine (the transfer worker's, see
// platform/net/inetworker.h). The engine alone touches its libcurl handles.
#include "platform/net/transferengine.h"

#include <QtGlobal>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace inet {
namespace {

// libcurl 7.88 can stall a passive FTP transfer whose EPSV answer it read at
// once: it then watches no socket and sets no timer, and the data connection
// is never made (the request ends at the connect time-out). While a transfer
// runs, the engine never waits longer than this, so such a one moves on.
constexpr int kickMs = 200;
// The wait when nothing runs; a new request wakes the engine at once.
constexpr int idleMs = 60 * 1000;

// One request in libcurl's hands. Engine's thread only.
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

// The multi handle and the transfers in it. Requests come in through a
// queue; every event goes out through post, called on the engine's thread.
class FtpEngine final : public Engine {
public:
    explicit FtpEngine(Post post) : post(std::move(post))
    {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        Q_UNUSED(initialised);
        multi = curl_multi_init();
    }

    ~FtpEngine() override
    {
        curl_multi_cleanup(multi);
    }

    void stop() override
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
    }

    void start(quint64 id, Job job) override
    {
        {
            std::lock_guard lock(mutex);
            incoming.emplace_back(id, std::move(job));
        }
        curl_multi_wakeup(multi);
    }

    void drop(quint64 id) override
    {
        {
            std::lock_guard lock(mutex);
            dropped.push_back(id);
        }
        curl_multi_wakeup(multi);
    }

    void run() override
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

private:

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
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &FtpEngine::openSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &FtpEngine::closeSocket);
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
        auto* engine = static_cast<FtpEngine*>(self);
        std::lock_guard lock(engine->mutex);
        if (engine->stopping)
            return CURL_SOCKET_BAD;
        const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (s != CURL_SOCKET_BAD)
            engine->sockets.insert(s);
        return s;
    }

    static int closeSocket(void* self, curl_socket_t s)
    {
        auto* engine = static_cast<FtpEngine*>(self);
        {
            std::lock_guard lock(engine->mutex);
            engine->sockets.erase(s);
        }
        return ::close(s);
    }

    const Post post;
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers;   // engine's thread only

    std::mutex mutex;                                   // guards what follows
    bool stopping = false;
    std::vector<std::pair<quint64, Job>> incoming;
    std::vector<quint64> dropped;
    std::set<curl_socket_t> sockets;
};

} // namespace
} // namespace inet

// The module's one entry point (platform/net/transferengine.h).
extern "C" Q_DECL_EXPORT inet::Engine* mirelak_transfer_engine(inet::Engine::Post post)
{
    return new inet::FtpEngine(std::move(post));
}
static_assert(std::is_same_v<decltype(mirelak_transfer_engine), inet::MakeEngine>);
