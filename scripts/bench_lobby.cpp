// The lobby window's listing reader against a real FTP server holding many
// entries: how long the user-interface thread is busy with one run of the
// reader, and how long it stays away from the event loop while a listing
// arrives.
//
//   bench_lobby [entries=10000] [runs=5]
//
// Prints RESULT lines:
//   arrival      the longest gap between two event-loop passes from the
//                lobby window's load until its first listing is read, all
//                reader work included
//   reader       one reader run over a ready listing of all entries into an
//                empty list: wall and thread CPU time, longest gap inside
//   parse, list, hosts, probe
//                the run's steps alone: the parse, the appends to the list,
//                the host list refilled, the probe of every entry
// The prober connects to every entry, so run it inside a private network
// namespace (scripts/bench-lobby.sh gives it one where the entries' connection
// attempts start and go nowhere).
#include "benchsupport.h"

#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/listing.h"
#include "lobby/probe.h"
#include "platform/controls.h"
#include "platform/inet.h"
#include "platform/socket.h"
#include "start/login.h"
#include "support/ftpserver.h"
#include "support/lobbytest.h"
#include "support/testenv.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTest>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The longest time between two passes of the event loop while it watches.
class GapWatch {
public:
    GapWatch()
    {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &m_owner,
                         [this] { pass(); });
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         &m_owner, [this] { pass(); });
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, &m_owner, [this] { pass(); });
    }
    void start()
    {
        m_longestNs = 0;
        m_passes = 0;
        m_clock.start();
        m_tick.start();
    }
    void stop()
    {
        pass();
        m_tick.stop();
        m_clock.invalidate();
    }
    double longestMs() const { return m_longestNs / 1e6; }
    long passes() const { return m_passes; }

private:
    void pass()
    {
        if (!m_clock.isValid())
            return;
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed());
        m_clock.restart();
        ++m_passes;
    }
    QObject m_owner;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_longestNs = 0;
    long m_passes = 0;
};

// Wall and thread CPU time of one call.
template <class F>
std::pair<double, double> timed(F f)
{
    QElapsedTimer wall;
    const double cpu0 = threadCpuMs();
    wall.start();
    f();
    return {wall.nsecsElapsed() / 1e6, threadCpuMs() - cpu0};
}

QString entryName(int i)
{
    return QStringLiteral("10.%1.%2.%3").arg(1 + i / 65536).arg(i / 256 % 256).arg(i % 256);
}

void reportStep(const char* step, int run, std::pair<double, double> cost)
{
    std::printf("RESULT step=%s run=%d wall_ms=%.2f cpu_ms=%.2f\n", step, run, cost.first, cost.second);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_lobby [entries=10000] [runs=5]\n");
        return 2;
    }
    bench::preferOffscreen();
    QApplication app(argc, argv);
    TestEnvironment env;
    FtpServer server;
    if (!lobbytest::startAccount(server))
        bench::fail("the FTP server did not start");
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << entryName(i);
    for (const QString& name : names)
        lobbytest::putEntry(server, name);
    windows::get<login>();   // the host list's window, loaded as in the program

    GapWatch gaps;
    for (int run = 1; run <= runs; ++run) {
        // The load's own listing, as it comes.
        gaps.start();
        Kuvo& w = windows::get<Kuvo>();
        if (!bench::runUntil([&] { return w.entries().size() == count; }, 30000))
            bench::fail("the listing did not arrive");
        gaps.stop();
        std::printf("RESULT step=arrival run=%d longest_gap_ms=%.2f passes=%ld\n", run, gaps.longestMs(),
                    gaps.passes());
        lobbytest::settle(w);

        // One reader run over a ready listing, into an empty list.
        w.Inet1->blockSignals(true);
        w.Inet1->execute(QStringLiteral("DIR"));
        if (!bench::runUntil([&] { return !w.Inet1->stillExecuting(); }, 30000))
            bench::fail("the second listing did not end");
        w.Inet1->blockSignals(false);
        w.lstRemoteFile->clear();
        gaps.start();
        const auto reader = timed([&] { w.Inet1_StateChanged(); });
        gaps.stop();
        if (w.entries().size() != count || windows::get<login>().HO->count() != count)
            bench::fail("the reader missed entries");
        std::printf("RESULT step=reader run=%d wall_ms=%.2f cpu_ms=%.2f longest_gap_ms=%.2f\n", run, reader.first,
                    reader.second, gaps.longestMs());

        // Its steps alone.
        QString listingText;
        for (const QString& name : names)
            listingText += name + QLatin1String("\r\n");
        QStringList items;
        reportStep("parse", run, timed([&] { items = listing::parse(listingText).items; }));
        w.lstRemoteFile->clear();
        reportStep("list", run, timed([&] { w.lstRemoteFile->addItems(items); }));
        login& hosts = windows::get<login>();
        reportStep("hosts", run, timed([&] {
            hosts.clearHostList();
            hosts.addHostItems(items);
        }));
        reportStep("probe", run, timed([&] { probe::knockAll(items, *w.PingSy); }));

        windows::unload<Kuvo>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bench::runFor(200);
    }
    lobbytest::unloadWindows();
    return 0;
}
