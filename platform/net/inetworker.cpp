#include "platform/net/inetworker.h"

#include "platform/modules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcInet)

namespace inet {
namespace {

// The worker's thread: it loads the transfer module, then runs the engine
// the module makes until the worker is destroyed. Requests that come before
// the engine wait here and go to it once it is there.
class Worker {
public:
    // post gets every event of every request, on the worker's thread (for a
    // module that did not load, on the thread that starts the request);
    // loaded gets, once, on the worker's thread, why the module did not
    // load (empty when it did).
    Worker(Engine::Post post, std::function<void(const QString&)> loaded)
        : post(std::move(post)), loaded(std::move(loaded)), thread([this] { run(); })
    {
    }

    ~Worker()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            if (engine)
                engine->stop();
        }
        thread.join();
    }

    void start(quint64 id, Job job)
    {
        std::unique_lock lock(mutex);
        if (engine) {
            engine->start(id, std::move(job));
        } else if (failure.isEmpty()) {
            waiting.emplace_back(id, std::move(job));
        } else {
            const QString why = failure;
            lock.unlock();
            failWithoutModule(id, why);
        }
    }

    void drop(quint64 id)
    {
        const std::lock_guard lock(mutex);
        if (engine)
            engine->drop(id);
        std::erase_if(waiting, [id](const auto& request) { return request.first == id; });
    }

private:
    void run()
    {
        const modules::Loaded<MakeEngine> module = modules::load<MakeEngine>(engineModule, engineEntryPoint);
        const std::unique_ptr<Engine> made(module.entry ? module.entry(post) : nullptr);
        const QString why = made ? QString() : QStringLiteral("transfer module not loaded: ") + module.failure;
        std::vector<std::pair<quint64, Job>> orphans;
        {
            const std::lock_guard lock(mutex);
            if (made) {
                engine = made.get();
                for (auto& [id, job] : waiting)
                    engine->start(id, std::move(job));
                waiting.clear();
                if (stopping)
                    engine->stop();
            } else {
                failure = why;
                orphans.swap(waiting);
            }
        }
        loaded(why);
        for (const auto& request : orphans)
            failWithoutModule(request.first, why);
        if (!made)
            return;
        made->run();
        const std::lock_guard lock(mutex);
        engine = nullptr;
    }   // the engine goes on the thread that ran it

    // A request with no engine to carry it out ends as one whose server is
    // out of reach.
    void failWithoutModule(quint64 id, const QString& why)
    {
        Progress connecting;
        connecting.state = Inet::icConnecting;
        post(id, connecting);
        Progress error;
        error.state = Inet::icError;
        error.last = true;
        error.responseCode = Inet::ConnectFailed;
        error.responseInfo = why;
        post(id, std::move(error));
    }

    const Engine::Post post;
    const std::function<void(const QString&)> loaded;

    std::mutex mutex;                                   // guards what follows
    Engine* engine = nullptr;                           // while it runs
    QString failure;                                    // why there is no engine
    bool stopping = false;
    std::vector<std::pair<quint64, Job>> waiting;       // for the engine

    std::thread thread;                                 // last: starts with all above ready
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

    void whenReady(QObject* context, std::function<void(const QString&)> ready)
    {
        if (moduleFailure)
            answer(context, std::move(ready));
        else
            readyWaiters.emplace_back(context, std::move(ready));
    }

private:
    struct Listener {
        Request::Kind kind;
        QString what;
        std::function<void(const Progress&)> report;
    };

    Desk()
        : worker(
              [this](quint64 id, Progress progress) {
                  QMetaObject::invokeMethod(
                      this, [this, id, progress = std::move(progress)] { deliver(id, progress); },
                      Qt::QueuedConnection);
              },
              [this](const QString& failure) {
                  QMetaObject::invokeMethod(this, [this, failure] { moduleSettled(failure); }, Qt::QueuedConnection);
              })
    {
    }

    void moduleSettled(const QString& failure)
    {
        if (failure.isEmpty())
            qCInfo(lcInet) << "transfer module loaded";
        else
            qCWarning(lcInet).noquote() << failure;
        moduleFailure = failure;
        for (auto& [context, ready] : std::exchange(readyWaiters, {}))
            if (context)
                answer(context, std::move(ready));
    }

    void answer(QObject* context, std::function<void(const QString&)> ready)
    {
        QMetaObject::invokeMethod(
            context, [ready = std::move(ready), failure = *moduleFailure] { ready(failure); }, Qt::QueuedConnection);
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
    std::optional<QString> moduleFailure;   // known once the module loaded (empty) or not
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QString&)>>> readyWaiters;
    Worker worker;   // last: stopped before the rest goes
};

} // namespace

void prepareWorker()
{
    Desk::instance();
}

void whenWorkerReady(QObject* context, std::function<void(const QString& failure)> ready)
{
    Desk::instance().whenReady(context, std::move(ready));
}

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
