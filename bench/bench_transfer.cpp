// The transfer control against hostile lobby servers, a silent address and
// a real FTP server: how long the event loop is held at most while one
// request runs, the memory, the states and how long the request took.
//
//   bench_transfer [hold-seconds=10]
//
// hold-seconds is the request time-out given to the requests whose server
// withholds its final reply (the lobby gives 50): the time the request is
// held before it fails.
//
// Prints one RESULT line per scenario:
//   RESULT scenario=<name> ms=<until the last state> longest_gap_ms=<>
//          peak_growth_mib=<> peak_rss_mib=<> states=<the states in order>
// A failure that execute itself throws shows as the state "thrown<number>".
// Needs a private network namespace of its own (bench/bench-transfer.sh):
// it adds the silent address there.
#include "benchsupport.h"

#include "platform/net/inet.h"
#include "support/ftpserver.h"
#include "support/loopwatch.h"
#include "support/silentpeer.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

struct Scenario {
    const char* name;
    QString url;
    QString operation;
    int timeoutSeconds;
    bool reachChecked;   // as the start window's "Mulai" wants it
};

// Runs one request to its end with the event loop running, as the windows
// would, and prints its RESULT line.
void run(const Scenario& scenario)
{
    Inet inet;
    inet.setRequestTimeout(scenario.timeoutSeconds);
    inet.setURL(scenario.url);
    inet.setUserName(QStringLiteral("lobby"));
    inet.setPassword(QStringLiteral("271828"));
    QStringList states;
    qsizetype read = 0;
    QEventLoop ended;
    QObject::connect(&inet, &Inet::StateChanged, [&](int state) {
        states << QString::number(state);
        // Reads the response as the lobby's listing reader does.
        for (QString chunk = inet.getChunk(4096); !chunk.isEmpty(); chunk = inet.getChunk(4096))
            read += chunk.size();
        if (state == Inet::icResponseCompleted || state == Inet::icError)
            ended.quit();
    });

    LoopWatch watch(1);
    watch.start();
    QElapsedTimer clock;
    clock.start();
    try {
        if (scenario.reachChecked) {
            const inet::ReachCheckScope checking;
            inet.execute(scenario.operation);
        } else {
            inet.execute(scenario.operation);
        }
    } catch (const RuntimeError& e) {
        states << QStringLiteral("thrown%1").arg(e.number);
    }
    if (inet.stillExecuting()) {
        QTimer::singleShot(180000, &ended, &QEventLoop::quit);
        ended.exec();
    }
    const qint64 elapsed = clock.elapsed();
    watch.stop();
    std::printf("RESULT scenario=%s ms=%lld longest_gap_ms=%.1f peak_growth_mib=%.1f peak_rss_mib=%.1f "
                "read_chars=%lld states=%s\n",
                scenario.name, elapsed, watch.longestGapMs(), watch.peakGrowthMiB(), peakResidentKiB() / 1024.0,
                static_cast<long long>(read), qPrintable(states.join(u',')));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int hold = argc > 1 ? std::atoi(argv[1]) : 10;
    if (hold <= 0) {
        std::fprintf(stderr, "usage: bench_transfer [hold-seconds=10]\n");
        return 2;
    }
    bench::preferOffscreen();
    QApplication app(argc, argv);
    TestEnvironment env;
    inet::setBackend(inet::Backend::Real);
    QFile entry(env.dataFile(QStringLiteral("10.0.0.1")));
    if (!entry.open(QIODevice::WriteOnly) || entry.write("{\\rtf1 10.0.0.1}") < 0)
        bench::fail("the entry file was not written");
    entry.close();

    SilentPeer silent;
    if (!silent.create())
        bench::fail("the silent address was not made");
    const QString silentUrl = QStringLiteral("ftp://lobby@%1:2121").arg(SilentPeer::address());

    // A real lobby with 10,000 entries, for comparison.
    FtpServer lobby;
    if (!lobby.start(QStringLiteral("lobby"), QStringLiteral("271828")))
        bench::fail("the FTP server did not start");
    for (int i = 0; i < 10000; ++i) {
        QFile file(QDir(lobby.folder()).filePath(QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256)));
        if (!file.open(QIODevice::WriteOnly))
            bench::fail("an entry was not made");
    }
    run({"pyftpdlib-10000-names", lobby.url(), QStringLiteral("DIR"), 50, false});

    using Mode = HostileFtpServer::Mode;
    const struct {
        const char* name;
        Mode mode;
        const char* operation;
        int timeoutSeconds;
    } hostile[] = {
        {"withheld-226-after-listing", Mode::WithholdListingReply, "DIR", hold},
        {"withheld-226-after-upload", Mode::WithholdUploadReply, "PUT C:/10.0.0.1 10.0.0.1", hold},
        {"listing-of-1000000-names", Mode::ManyNames, "DIR", 50},
    };
    for (const auto& h : hostile) {
        HostileFtpServer server;
        if (!server.start(h.mode, 1000000))
            bench::fail("the hostile server did not start");
        run({h.name, server.url(), QString::fromLatin1(h.operation), h.timeoutSeconds, false});
    }
    run({"never-accepting-server", silentUrl, QStringLiteral("DIR"), 50, false});
    run({"never-accepting-server-reach-checked", silentUrl, QStringLiteral("DIR"), 50, true});
    return 0;
}
