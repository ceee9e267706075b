// Move latency and idle CPU of a connected host and join window.
//
//   bench_match latency [rounds=100] [pause=random|none]
//                                       one process: host and join connected
//                                       over loopback; each round the host
//                                       moves, the join answers, the host
//                                       restarts. A sample is the time from
//                                       the click call to the moved cell's new
//                                       picture in the other window. Before
//                                       each click the event loop runs for a
//                                       random 0..9 ms (fixed seed), so clicks
//                                       fall at any phase of the renderers'
//                                       10 ms ticks as a player's would; with
//                                       "none" a click follows the previous
//                                       step at once.
//   bench_match pair [seconds=10]       one process: the connected pair idle
//   bench_match host|join [seconds=10]  one half of the pair; run both in the
//                                       same network namespace
//   bench_match floor-pair [seconds=10] both windows' timers, empty handlers
//   bench_match floor-host|floor-join [seconds=10]
//   bench_match timings [rounds=5]      one process: the timed steps of a
//                                       match beside their named times: the
//                                       host's answer to a total (10 ms), the
//                                       join's name after its connect
//                                       (1000 ms), the typewriters (50 ms a
//                                       character) and the bubbles' hold
//                                       (2000 ms), from a chat of the join
//
// Prints RESULT lines. Run it inside a private network namespace
// (scripts/in-netns.sh); bench/bench-match.sh runs everything.
#include "benchsupport.h"

#include "support/eventlog.h"
#include "support/matchwindows.h"
#include "support/testenv.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

const QString kHostName = QStringLiteral("Hana");
const QString kJoinName = QStringLiteral("Joko");

// How long the opening exchange may take before a window counts as stuck.
constexpr int kConnectTimeoutMs = 10000;
// Quiet time after the opening exchange before anything is measured.
constexpr int kSettleMs = 300;

host& loadHost()
{
    host& h = windows::get<host>();
    h.Oname->setCaption(kHostName);
    h.show();
    if (!QTest::qWaitForWindowExposed(&h))
        bench::fail("the host window was not exposed");
    return h;
}

// Loads the join window; when the host is not listening yet (the other
// process is still starting), unloads it and tries again.
Join& loadJoin()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        Join& j = windows::get<Join>();
        j.Xname->setCaption(kJoinName);
        j.show();
        if (!QTest::qWaitForWindowExposed(&j))
            bench::fail("the join window was not exposed");
        const auto settled = [&j] {
            return j.data->state() == Socket::State::Connected || j.data->state() == Socket::State::Error;
        };
        bench::runUntil(settled, kConnectTimeoutMs);
        if (j.data->state() == Socket::State::Connected)
            return j;
        unloadMatchWindows();
        bench::runFor(100);
    }
    bench::fail("the join window could not connect");
}

// Waits until this process's window has seen the whole opening exchange.
void waitForOpening(MatchWindow& w)
{
    const bool done = bench::runUntil(
        [&w] {
            // The join window names itself one second after it connects.
            return w.role() == Role::Host ? !w.trans->isVisible() && w.Xname->caption() == kJoinName
                                          : w.Oname->caption() == kHostName && w.SD->interval() == 0;
        },
        kConnectTimeoutMs);
    if (!done)
        bench::fail("the opening exchange did not finish");
}

void connectPair(host*& h, Join*& j)
{
    h = &loadHost();
    j = &loadJoin();
    waitForOpening(*h);
    waitForOpening(*j);
    bench::runFor(kSettleMs);
}

struct Stats {
    double p50, p95, max, mean;
};

Stats statsOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    auto rank = [&v](double q) { return v[std::max<size_t>(1, size_t(std::ceil(q * v.size()))) - 1]; };
    return {rank(0.50), rank(0.95), v.back(), std::accumulate(v.begin(), v.end(), 0.0) / v.size()};
}

void printStats(const char* what, const std::vector<double>& samples)
{
    const Stats s = statsOf(samples);
    std::printf("RESULT mode=latency moves=%s n=%zu p50_ms=%.2f p95_ms=%.2f max_ms=%.2f mean_ms=%.2f\n", what,
                samples.size(), s.p50, s.p95, s.max, s.mean);
}

// Time from a click call in one window until the other window draws the
// moved cell with the expected picture, in milliseconds.
double moveLatency(MatchWindow& mover, MatchWindow& watcher, int cell, const char* picture,
                   const QElapsedTimer& clock, QRandomGenerator* pause)
{
    if (pause)
        bench::runFor(int(pause->bounded(10)));
    qint64 drawnAt = -1;
    const qint64 clickedAt = clock.nsecsElapsed();
    mover.Cell_Click(cell);
    Picture* shown = watcher.cell[cell];
    const bool drawn = bench::runUntilSignal(shown, &Picture::pictureChanged, [&] {
        if (shownPicture(shown->picture()) != QLatin1String(picture))
            return false;
        drawnAt = clock.nsecsElapsed();
        return true;
    });
    if (!drawn)
        bench::fail("a move was not drawn in the other window");
    return (drawnAt - clickedAt) / 1e6;
}

int runLatency(int rounds, bool randomPause)
{
    QRandomGenerator random(1);
    QRandomGenerator* pause = randomPause ? &random : nullptr;
    host* h = nullptr;
    Join* j = nullptr;
    connectPair(h, j);

    std::vector<double> hostToJoin, joinToHost;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        const int hostCell = round % 9;
        const int joinCell = (hostCell + 4) % 9;
        hostToJoin.push_back(moveLatency(*h, *j, hostCell, "O", clock, pause));
        joinToHost.push_back(moveLatency(*j, *h, joinCell, "X", clock, pause));

        // Restart: the join board is drawn empty again once the restart and
        // the host's answer to the join's total have arrived there; only
        // then is the link quiet for the next move.
        h->Command3_Click();
        const bool restarted = bench::runUntil([&] {
            return j->Buffer.startsWith(kTotalPrefix) && shownPicture(j->cell[hostCell]->picture()) == "N"
                   && shownPicture(j->cell[joinCell]->picture()) == "N";
        });
        if (!restarted)
            bench::fail("the restart did not reach the join window");
    }

    std::vector<double> all = hostToJoin;
    all.insert(all.end(), joinToHost.begin(), joinToHost.end());
    printStats("all", all);
    printStats("host-to-join", hostToJoin);
    printStats("join-to-host", joinToHost);
    unloadMatchWindows();
    return 0;
}

// Milliseconds between the first events equal to `from` and `to`, -1 when
// one of them is missing.
double span(const EventLog& log, const QString& from, const QString& to)
{
    const int a = log.indexOf(from);
    const int b = a < 0 ? -1 : log.indexOf(to, a);
    return b < 0 ? -1 : double(log.between(a, b));
}

void printTiming(const char* what, const std::vector<double>& samples, double goal)
{
    const Stats s = statsOf(samples);
    std::printf("RESULT mode=timings step=%s n=%zu goal_ms=%.0f p50_ms=%.1f max_ms=%.1f\n", what, samples.size(),
                goal, s.p50, s.max);
}

int runTimings(int rounds)
{
    const QString chat = QStringLiteral("Halo!");
    const QString received = kChatPrefix + chat;
    std::vector<double> answer, name, ownTyping, ownHold, peerTyping, peerHold;
    for (int round = 0; round < rounds; ++round) {
        EventLog log;
        host& h = loadHost();
        log.watch(h.Senddata, QStringLiteral("Senddata"));
        Join& j = windows::get<Join>();
        log.watch(j.SD, QStringLiteral("SD"));
        j.Xname->setCaption(kJoinName);
        j.show();
        waitForOpening(h);
        waitForOpening(j);
        bench::runFor(kSettleMs);
        answer.push_back(span(log, QStringLiteral("Senddata 10"), QStringLiteral("Senddata ticked")));
        name.push_back(span(log, QStringLiteral("SD 1000"), QStringLiteral("SD ticked")));

        log.watch(j.MOUT, QStringLiteral("MOUT"));
        log.watch(j.Timer4, QStringLiteral("Timer4"));
        log.watch(h.message, QStringLiteral("message"));
        log.watch(h.Timer3, QStringLiteral("Timer3"));
        j.Text1->setText(chat);
        j.Command1_Click();
        if (!bench::runUntil([&] { return log.indexOf("Timer4 ticked") >= 0 && log.indexOf("Timer3 ticked") >= 0; }, 20000))
            bench::fail("the chat bubbles did not end");
        ownTyping.push_back(span(log, "MOUT=" + chat.left(1), "MOUT=" + chat));
        ownHold.push_back(span(log, QStringLiteral("Timer4 2000"), QStringLiteral("MOUT hidden")));
        peerTyping.push_back(span(log, "message=" + received.left(1), "message=" + received));
        peerHold.push_back(span(log, QStringLiteral("Timer3 2000"), QStringLiteral("message hidden")));
        unloadMatchWindows();
        bench::runFor(100);
    }
    printTiming("total-answer", answer, 10);
    printTiming("name-after-connect", name, 1000);
    printTiming("own-typing", ownTyping, 50.0 * (chat.size() - 1));
    printTiming("own-hold", ownHold, 2000);
    printTiming("peer-typing", peerTyping, 50.0 * (received.size() - 1));
    printTiming("peer-hold", peerHold, 2000);
    return 0;
}

int runIdle(const char* mode, int seconds)
{
    bench::TickCounter counter;
    std::vector<std::unique_ptr<bench::FloorTimers>> floors;
    host* h = nullptr;
    Join* j = nullptr;
    const QString which = QString::fromLatin1(mode);
    if (which == QLatin1String("pair")) {
        connectPair(h, j);
        bench::watchWindowTimers(counter, *h, QStringLiteral("host."));
        bench::watchWindowTimers(counter, *j, QStringLiteral("join."));
    } else if (which == QLatin1String("host")) {
        h = &loadHost();
        waitForOpening(*h);
        bench::runFor(kSettleMs);
        bench::watchWindowTimers(counter, *h);
    } else if (which == QLatin1String("join")) {
        j = &loadJoin();
        waitForOpening(*j);
        bench::runFor(kSettleMs);
        bench::watchWindowTimers(counter, *j);
    } else {
        if (which != QLatin1String("floor-join"))
            floors.push_back(std::make_unique<bench::FloorTimers>(Role::Host, counter, QStringLiteral("host.")));
        if (which != QLatin1String("floor-host"))
            floors.push_back(std::make_unique<bench::FloorTimers>(Role::Join, counter, QStringLiteral("join.")));
        bench::runFor(1000);
    }

    bench::reportIdle(mode, seconds, counter);
    // The other process of a two-process pair is still measuring: keep the
    // link open until it is done too.
    if (which == QLatin1String("host") || which == QLatin1String("join"))
        bench::runFor(2000);
    unloadMatchWindows();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    static const char* const modes[] = {"latency",    "pair",       "host",       "join",
                                        "floor-pair", "floor-host", "floor-join", "timings"};
    const char* mode = argc > 1 ? argv[1] : "";
    const bool known = std::any_of(std::begin(modes), std::end(modes),
                                   [mode](const char* m) { return !std::strcmp(m, mode); });
    const bool latency = !std::strcmp(mode, "latency");
    const bool timings = !std::strcmp(mode, "timings");
    const int count = argc > 2 ? std::atoi(argv[2]) : (latency ? 100 : timings ? 5 : 10);
    const char* pause = argc > 3 ? argv[3] : "random";
    const bool randomPause = !std::strcmp(pause, "random");
    if (!known || count <= 0 || (!randomPause && std::strcmp(pause, "none"))) {
        std::fprintf(stderr, "usage: bench_match latency [rounds=100] [pause=random|none]\n"
                             "       bench_match pair|host|join|floor-pair|floor-host|floor-join [seconds=10]\n"
                             "       bench_match timings [rounds=5]\n");
        return 2;
    }

    bench::preferOffscreen();
    QApplication app(argc, argv);
    QApplication::setFont(windowFont());
    TestEnvironment env;
    if (timings)
        return runTimings(count);
    return latency ? runLatency(count, randomPause) : runIdle(mode, count);
}
