// Idle CPU of one match window, or of a bare process that runs the same
// timers with empty handlers (the floor the window is held against).
//
//   bench_idle host|join|floor-host|floor-join [seconds=10]
//
// Prints one line: RESULT mode=... seconds=... cpu_ms=... wall_ms=... ticks=...
// Only the idle period is measured, not the start-up. A host window listens
// on the match port and a join window connects out, so run it inside a
// private network namespace (scripts/in-netns.sh); bench/bench-idle.sh runs
// all four modes side by side.
#include "benchsupport.h"

#include "support/matchwindows.h"
#include "support/testenv.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool window = !std::strcmp(mode, "host") || !std::strcmp(mode, "join");
    const bool floor = !std::strcmp(mode, "floor-host") || !std::strcmp(mode, "floor-join");
    if ((!window && !floor) || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_idle host|join|floor-host|floor-join [seconds=10]\n");
        return 2;
    }
    const Role role = std::strstr(mode, "host") ? Role::Host : Role::Join;

    bench::preferOffscreen();
    QApplication app(argc, argv);
    QApplication::setFont(windowFont());
    TestEnvironment env;
    bench::TickCounter counter;
    std::unique_ptr<bench::FloorTimers> floorTimers;

    if (window) {
        MatchWindow& w = role == Role::Host ? static_cast<MatchWindow&>(windows::get<host>())
                                            : static_cast<MatchWindow&>(windows::get<Join>());
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            bench::fail("the window was not exposed");
        bench::watchWindowTimers(counter, w);
    } else {
        floorTimers = std::make_unique<bench::FloorTimers>(role, counter);
    }
    // Let the start-up settle: first paints, the picture store, the join
    // window's failed connection attempt.
    bench::runFor(1000);

    bench::reportIdle(mode, seconds, counter);

    if (window)
        unloadMatchWindows();
    return 0;
}
