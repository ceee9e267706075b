// The lobby window's listing reader against a real FTP server holding many
// entries: how long the user-interface thread is busy with one run of the
// reader (all its steps: the list, the host list, the probe of every entry),
// how long it ever stays away from the event loop, and, for a huge listing,
// how much memory the program takes.
//
//   bench_lobby [entries=10000] [runs=5]
//   bench_lobby --names N
//
// Prints RESULT lines:
//   reader    one run of the reader over a ready listing of all entries into
//             a fresh window, until its last step: wall and user-interface
//             thread CPU time, the longest gap between two event-loop passes
//             and the most CPU time the thread spent in one gap (a gap can be
//             longer when the machine's other work held the processor), the
//             passes it took
//   arrival   a fresh window's load until its listing is read and every step
//             done: the longest gap between two event-loop passes
//   parse, list, hosts, probe
//             each step alone over all entries at once, for where the time
//             goes
//   syscalls  the system calls of as many bare connection attempts (socket,
//             connect, close) without anything around them: what the knock
//             worker spends on them, on its own thread
//   names     (--names) a window's load with a listing of N names until every
//             step is done: wall time, longest gap and most CPU time in one,
//             the entries the list got, resident memory at its peak and
//             afterwards
// The lobby window and the login window are shown throughout, as when a
// player opened the lobby: its list is drawn as it grows.
// The prober connects to every entry, so run it inside a private network
// namespace (bench/bench-lobby.sh gives it one where the entries' connection
// attempts start and go nowhere).
#include "benchsupport.h"

#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/listing.h"
#include "lobby/probe.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "platform/net/knocksocket.h"
#include "start/login.h"
#include "support/ftpserver.h"
#include "support/lobbytest.h"
#include "support/loopwatch.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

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

// Addresses that the namespace of bench/bench-lobby.sh routes nowhere.
QString entryName(int i)
{
    return QStringLiteral("10.%1.%2.%3").arg(1 + i / 65536).arg(i / 256 % 256).arg(i % 256);
}

// Empty entry files, made as fast as the system makes files.
void putEntries(const FtpServer& server, int count)
{
    const QByteArray folder = QFile::encodeName(server.folder()) + '/';
    for (int i = 0; i < count; ++i) {
        const QByteArray path = folder + entryName(i).toLatin1();
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            bench::fail("an entry file could not be made");
        ::close(fd);
    }
}

void reportStep(const char* step, int run, std::pair<double, double> cost)
{
    std::printf("RESULT step=%s run=%d wall_ms=%.2f cpu_ms=%.2f\n", step, run, cost.first, cost.second);
}

// Runs the event loop until the window's reader has done every step (the
// loop watch's timer keeps the loop busy meanwhile).
bool runUntilStepsDone(Kuvo& w, int timeoutMs)
{
    return bench::runUntil([&] { return !w.readerBusy(); }, timeoutMs);
}

// A lobby window, freshly loaded and shown, as a player who opened it from
// the login window sees it: its list is drawn, the hardest case.
Kuvo& shownLobby()
{
    Kuvo& w = windows::get<Kuvo>();
    w.show();
    return w;
}

// A fresh, shown lobby window whose own listing arrives but is left unread:
// the reader then runs when the bench says.
Kuvo& windowWithReadyListing()
{
    Kuvo& w = shownLobby();
    // The load's state changes are delivered from the event loop, later.
    w.Inet1->blockSignals(true);
    if (!bench::runUntil([&] { return !w.Inet1->stillExecuting(); }, 60000))
        bench::fail("the listing did not arrive");
    bench::runFor(100);
    w.Inet1->blockSignals(false);
    if (w.lstRemoteFile->ListCount() != 0)
        bench::fail("the load's listing was read before the bench held it back");
    return w;
}

void unloadLobby()
{
    windows::unload<Kuvo>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::runFor(200);
}

int benchEntries(int count, int runs)
{
    FtpServer server;
    if (!lobbytest::startAccount(server))
        bench::fail("the FTP server did not start");
    putEntries(server, count);
    windows::get<login>().show();   // the host list's window, as in the program

    LoopWatch gaps(0);   // every pass of the event loop
    for (int run = 1; run <= runs; ++run) {
        // One reader run, from its first chunk to its last step.
        {
            Kuvo& w = windowWithReadyListing();
            gaps.start();
            QElapsedTimer wall;
            wall.start();
            const double cpu0 = threadCpuMs();
            w.Inet1_StateChanged();
            if (!runUntilStepsDone(w, 120000))
                bench::fail("the reader's steps did not end");
            const double cpu = threadCpuMs() - cpu0;
            const double wallMs = wall.nsecsElapsed() / 1e6;
            gaps.stop();
            if (w.lstRemoteFile->ListCount() != count || windows::get<login>().HO->count() != count)
                bench::fail("the reader missed entries");
            std::printf("RESULT step=reader run=%d wall_ms=%.2f cpu_ms=%.2f longest_gap_ms=%.2f longest_busy_ms=%.2f "
                        "passes=%ld\n",
                        run, wallMs, cpu, gaps.longestGapMs(), gaps.longestBusyMs(), gaps.ticks());
            unloadLobby();
        }

        // A load as it comes, with the transfer.
        {
            gaps.start();
            Kuvo& w = shownLobby();
            if (!bench::runUntil([&] { return w.lstRemoteFile->ListCount() == count && !w.readerBusy(); }, 120000))
                bench::fail("the listing did not arrive");
            gaps.stop();
            std::printf("RESULT step=arrival run=%d longest_gap_ms=%.2f passes=%ld\n", run, gaps.longestGapMs(),
                        gaps.ticks());
            unloadLobby();
        }

        // Each step alone, over all entries at once.
        QString listingText;
        for (int i = 0; i < count; ++i)
            listingText += entryName(i) + QLatin1String("\r\n");
        QStringList items;
        reportStep("parse", run, timed([&] { items = listing::parse(listingText).items; }));
        ListBox list(nullptr, QRect(0, 0, 400, 300));
        reportStep("list", run, timed([&] { list.addItems(items); }));
        login& hosts = windows::get<login>();
        reportStep("hosts", run, timed([&] {
            hosts.HO->Clear();
            hosts.addHostItems(items);
        }));
        // The knocks as this thread hands them to the knock worker; what the
        // worker has not made yet is dropped before the next step.
        KnockSocket prober;
        reportStep("probe", run, timed([&] {
            for (const QString& entry : items)
                probe::knockAt(entry, prober);
        }));
        prober.dropWaiting();
        // What the system takes to make, start and end that many connection
        // attempts: the knock worker's share, on its own thread.
        reportStep("syscalls", run, timed([&] {
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_in remote{};
                remote.sin_family = AF_INET;
                remote.sin_port = htons(probe::port);
                remote.sin_addr.s_addr = htonl((10u << 24) + (1u << 16) + quint32(i));
                ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
                ::close(fd);
            }
        }));
        std::fflush(stdout);
    }
    lobbytest::unloadWindows();
    return 0;
}

int benchNames(int count)
{
    FtpServer server;
    if (!lobbytest::startAccount(server))
        bench::fail("the FTP server did not start");
    putEntries(server, count);
    // The login window loads the lobby window, whose listing starts then and
    // arrives from the event loop, watched.
    windows::get<login>().show();
    Kuvo& w = shownLobby();
    LoopWatch gaps(0);   // every pass of the event loop
    gaps.start();
    QElapsedTimer wall;
    wall.start();
    // Read and every step done: the listing control idle and no step left.
    const bool done = bench::runUntil(
        [&] { return !w.Inet1->stillExecuting() && !w.readerBusy() && w.lstRemoteFile->ListCount() > 0; }, 900000);
    const double wallMs = wall.nsecsElapsed() / 1e6;
    gaps.stop();
    const int entries = w.lstRemoteFile->ListCount();
    const double peak = peakResidentKiB() / 1024.0;
    const double now = residentKiB() / 1024.0;
    std::printf("RESULT step=names names=%d done=%d wall_ms=%.0f longest_gap_ms=%.2f longest_busy_ms=%.2f "
                "entries=%d rss_peak_mb=%.0f rss_after_mb=%.0f\n",
                count, done ? 1 : 0, wallMs, gaps.longestGapMs(), gaps.longestBusyMs(), entries, peak, now);
    std::fflush(stdout);
    lobbytest::unloadWindows();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool names = argc > 2 && std::strcmp(argv[1], "--names") == 0;
    const int count = names ? std::atoi(argv[2]) : argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = !names && argc > 2 ? std::atoi(argv[2]) : 5;
    if (count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_lobby [entries=10000] [runs=5] | bench_lobby --names N\n");
        return 2;
    }
    bench::preferOffscreen();
    QApplication app(argc, argv);
    TestEnvironment env;
    return names ? benchNames(count) : benchEntries(count, runs);
}
