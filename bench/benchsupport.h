#pragma once
// Shared pieces of the hand-run benchmark and screenshot tools: process CPU
// time, an idle run of the event loop, the bare timer sets the match windows
// run, and waits that return as soon as a signal brings what is awaited.
#include "match/matchwindow.h"
#include "platform/ui/controls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace bench {

// User plus system CPU time of this process so far, in milliseconds.
inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Uses the offscreen platform unless the caller chose one.
inline void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// CPU and wall time of one idle period.
struct IdleCost {
    double cpuMs = 0;
    double wallMs = 0;
};

// Runs the event loop untouched for the given time and measures what it costs.
inline IdleCost idleFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu0 = bench::cpuMs();
    wall.start();
    loop.exec();
    return {bench::cpuMs() - cpu0, wall.nsecsElapsed() / 1e6};
}

// Counts the ticks of named timers while they run.
class TickCounter {
public:
    void watch(Timer* timer, const QString& name)
    {
        auto& entry = m_entries.emplace_back(std::make_unique<Entry>(Entry{name, 0}));
        QObject::connect(timer, &Timer::tick, timer, [counted = entry.get()] { ++counted->ticks; });
    }
    void reset()
    {
        for (auto& e : m_entries)
            e->ticks = 0;
    }
    // "GraT:1000,WinTime:1000,..."
    QString summary() const
    {
        QStringList parts;
        for (const auto& e : m_entries)
            parts << QStringLiteral("%1:%2").arg(e->name).arg(e->ticks);
        return parts.join(QLatin1Char(','));
    }

private:
    struct Entry {
        QString name;
        long ticks;
    };
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// The four always-running timers of a match window, counted.
inline void watchWindowTimers(TickCounter& counter, MatchWindow& w, const QString& prefix = {})
{
    for (Timer* timer : {w.GraT, w.WinTime, w.Timer5, w.Timer6})
        counter.watch(timer, prefix + timer->objectName());
}

// The same four timers with empty handlers, as the window of that role runs
// them: GraT, WinTime, Timer5, Timer6.
class FloorTimers {
public:
    FloorTimers(Role role, TickCounter& counter, const QString& prefix = {})
    {
        const int intervals[] = {10, 10, role == Role::Host ? 10 : 1, 500};
        const char* names[] = {"GraT", "WinTime", "Timer5", "Timer6"};
        for (int k = 0; k < 4; ++k) {
            auto* t = new Timer(&m_owner, intervals[k]);
            QObject::connect(t, &Timer::tick, &m_owner, [] {});
            counter.watch(t, prefix + QLatin1String(names[k]));
        }
    }

private:
    QObject m_owner;
};

// Runs the event loop until done() holds, testing it each time sender emits
// signal. Returns false when the time runs out first.
template <class Sender, class Signal, class Done>
bool runUntilSignal(const Sender* sender, Signal signal, Done done, int timeoutMs = 3000)
{
    if (done())
        return true;
    QEventLoop loop;
    bool reached = false;
    auto c = QObject::connect(sender, signal, &loop, [&] {
        if (!reached && done()) {
            reached = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return reached;
}

// Runs the event loop until done() holds, testing it every millisecond.
template <class Done>
bool runUntil(Done done, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs the event loop for the given time.
inline void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

[[noreturn]] inline void fail(const char* what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

// Measures an idle period of the given length from a fresh tick count and
// prints it as a RESULT line.
inline void reportIdle(const char* mode, int seconds, TickCounter& counter)
{
    counter.reset();
    const IdleCost cost = idleFor(seconds * 1000);
    std::printf("RESULT mode=%s seconds=%d cpu_ms=%.1f wall_ms=%.1f ticks=%s\n", mode, seconds, cost.cpuMs,
                cost.wallMs, qPrintable(counter.summary()));
    std::fflush(stdout);
}

} // namespace bench
