// How soon the sound players answer and sound, on a real sound server (a
// PulseAudio server with a recorded null sink, tests/support/soundcard.h):
//
//   bench_sound [plays=20]
//
//   command   the user-interface thread's time for one cue ("prev" and
//             "play"), over many cues given back to back
//   onset     from a cue's "play" to its first sound at the recorder (the
//             recorder's own delay, about 10 ms, included), one cue at a time
//   cold      a cue asked for while no server runs: from the server's
//             appearance to the cue's first sound
//   music     the about music (MIDI): from "Play" to its first sound, the
//             first time (the synthesizer loads its sound font) and again
//
// Prints RESULT lines. Run it inside a private network namespace
// (scripts/in-netns.sh); scripts/bench-sound.sh runs it.
#include "support/soundcard.h"
#include "support/testenv.h"

#include "platform/sound/soundplayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString kSounds = QStringLiteral(MIRELAK_SOUNDS_DIR);

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_sound: %s\n", what);
    std::exit(1);
}

std::unique_ptr<SoundPlayer> player(const QString& name, const QString& file)
{
    auto p = std::make_unique<SoundPlayer>(name);
    p->setFileName(kSounds + u'/' + file);
    p->setCommand(QStringLiteral("open"));
    p->setCommand(QStringLiteral("prev"));
    return p;
}

// Milliseconds until the card plays something after the mark.
double untilSound(const SoundCard& card, qsizetype mark, const QElapsedTimer& since)
{
    if (!QTest::qWaitFor([&] { return card.firstLoud(mark) >= 0; }, 30000))
        fail("a sound did not come");
    return since.nsecsElapsed() / 1e6;
}

void waitQuiet(const SoundCard& card, qsizetype mark)
{
    if (!QTest::qWaitFor([&] { return card.loudAndQuietSince(mark).second >= 30; }, 30000))
        fail("a sound did not end");
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto rank = [&ms](double q) { return ms[std::max<size_t>(1, size_t(q * ms.size() + 0.999)) - 1]; };
    std::printf("RESULT %s n=%zu p50_ms=%.3f p95_ms=%.3f max_ms=%.3f\n", what, ms.size(), rank(0.5), rank(0.95),
                ms.back());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int plays = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir runtime, home;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    sound::setBackend(sound::Backend::Real);

    // Cold: the cue waits for a server.
    auto mec = player(QStringLiteral("MeC"), QStringLiteral("MeC.WAV"));
    mec->setCommand(QStringLiteral("prev"));
    mec->setCommand(QStringLiteral("play"));
    QTest::qWait(1000);
    SoundCard card(runtime.path());
    if (!card.recording())
        fail("no PulseAudio server with a recorded null sink");
    QElapsedTimer clock;
    clock.start();
    card.plugIn();
    report("cold", {untilSound(card, 0, clock)});
    waitQuiet(card, 0);

    std::vector<double> onset;
    for (int i = 0; i < plays; ++i) {
        const qsizetype mark = card.mark();
        clock.restart();
        mec->setCommand(QStringLiteral("prev"));
        mec->setCommand(QStringLiteral("play"));
        onset.push_back(untilSound(card, mark, clock));
        waitQuiet(card, mark);
    }
    report("onset", onset);

    std::vector<double> command;
    auto mei = player(QStringLiteral("MEI"), QStringLiteral("MEI.wav"));
    for (int i = 0; i < 10 * plays; ++i) {
        SoundPlayer& p = i % 2 ? *mei : *mec;
        clock.restart();
        p.setCommand(QStringLiteral("prev"));
        p.setCommand(QStringLiteral("play"));
        command.push_back(clock.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    report("command", command);
    waitQuiet(card, card.mark());

    std::vector<double> music;
    for (int i = 0; i < 2; ++i) {
        auto ab = std::make_unique<SoundPlayer>(QStringLiteral("AB"));
        ab->setFileName(kSounds + QStringLiteral("/AB.MID"));
        const qsizetype mark = card.mark();
        clock.restart();
        for (const char* c : {"Open", "Prev", "Play"})
            ab->setCommand(QString::fromLatin1(c));
        music.push_back(untilSound(card, mark, clock));
        ab.reset();
        waitQuiet(card, card.mark());
    }
    std::printf("RESULT music first_ms=%.1f again_ms=%.1f\n", music[0], music[1]);
    return 0;
}
