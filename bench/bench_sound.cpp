// How soon the sound players answer and sound, on a real sound server (a
// PulseAudio server with a recorded null sink, tests/support/soundcard.h):
//
//   bench_sound [plays=20]
//
//   command   the user-interface thread's time for one cue ("prev" and
//             "play"), over many cues given back to back
//   onset     from a cue's "play" to its first sound at the recorder (the
//             recorder's own delay, about 10 ms, included), one cue at a time
//   first     the process's first "open" of a sound file on the
//             user-interface thread (it loads the sound module)
//   cold      a cue asked for while no server runs: from the server's
//             appearance to the cue's first sound
//   music     the about music (MIDI): from "Play" to its first sound, the
//             first time (the synthesizer loads its sound font) and again
//   ended     a song played to its end, nothing else playing: the new
//             connections to the server in the minute after it ended
//   windows   the resident memory after 200 host windows opened and closed,
//             each playing a cue, while the sound server is stopped
//   end       a process playing a cue (tests/cueplayer.cpp) told to end
//             while its sound server is stopped: until it has ended
//
//   bench_sound hole [plays=20]
//
//   hole      each cue played one at a time, `plays` times over: the
//             longest hole inside a cue (how much longer it lasted from its
//             first to its last sound than the file does); bench-sound.sh
//             runs it with busy loops on every core
//
// Prints RESULT lines. Run it inside a private network namespace
// (scripts/in-netns.sh); bench/bench-sound.sh runs it.
#include "benchsupport.h"

#include "support/loopwatch.h"
#include "support/matchwindows.h"
#include "support/midifile.h"
#include "support/soundcard.h"
#include "support/testenv.h"

#include "platform/sound/engine/soundfile.h"
#include "platform/sound/soundplayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Every cue one at a time, `plays` times over: the longest hole, in ms.
double longestHole(SoundCard& card, int plays)
{
    const char* files[] = {"WIN.wav", "MeC.WAV", "MeX.wav", "MEI.wav", "lose.wav", "Mess.wav", "OL.wav"};
    double longest = 0;
    for (const char* file : files) {
        auto cue = player(QStringLiteral("cue"), QString::fromLatin1(file));
        const qsizetype span = SoundCard::loudSpanOf(kSounds + u'/' + QString::fromLatin1(file));
        for (int i = 0; i < plays; ++i) {
            const qsizetype mark = card.mark();
            cue->setCommand(QStringLiteral("prev"));
            cue->setCommand(QStringLiteral("play"));
            QElapsedTimer since;
            since.start();
            untilSound(card, mark, since);
            waitQuiet(card, mark);
            // A whole cue may end a frame or two off the file's: a hole is a
            // whole millisecond or more.
            longest = std::max(longest, std::floor((card.loudSpanSince(mark) - span) * 1000.0 / SoundCard::kRate));
        }
    }
    return longest;
}

// A short song played to its end: the connections to the server made in
// the minute after its sound ended.
int connectionsAfterASong(SoundCard& card)
{
    QTemporaryDir folder;
    QFile midi(folder.filePath(QStringLiteral("note.mid")));
    if (!midi.open(QIODevice::WriteOnly) || midi.write(oneNoteMidi(1)) <= 0)
        fail("cannot write a MIDI file");
    midi.close();
    card.watchClients();
    SoundPlayer song(QStringLiteral("AB"));
    song.setFileName(midi.fileName());
    const qsizetype mark = card.mark();
    QElapsedTimer since;
    since.start();
    for (const char* c : {"Open", "Prev", "Play"})
        song.setCommand(QString::fromLatin1(c));
    untilSound(card, mark, since);
    waitQuiet(card, mark);
    const int came = card.clientsCame();
    bench::runFor(60000);
    return card.clientsCame() - came;
}

// 200 host windows opened and closed, each playing a cue, while the sound
// server is stopped: the resident memory before and after, in MiB.
std::pair<double, double> memoryOfWindows(SoundCard& card)
{
    // The first window loads what every window shares (pictures, fonts).
    windows::get<host>().show();
    unloadMatchWindows();
    bench::runFor(200);
    card.pause();
    const double before = residentKiB() / 1024.0;
    for (int i = 0; i < 200; ++i) {
        host& window = windows::get<host>();
        window.show();
        window.MeC->setCommand(QStringLiteral("prev"));
        window.MeC->setCommand(QStringLiteral("play"));
        bench::runFor(50);
        unloadMatchWindows();
    }
    bench::runFor(500);
    const double after = residentKiB() / 1024.0;
    card.resume();
    return {before, after};
}

// A process that plays a cue, told to end while its server is stopped:
// milliseconds until it has ended.
double endWithStoppedServer(SoundCard& card, const QString& runtime)
{
    QProcess cuePlayer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    cuePlayer.setProcessEnvironment(env);
    cuePlayer.start(QStringLiteral(MIRELAK_CUEPLAYER), {kSounds + QStringLiteral("/Mess.wav")});
    auto told = [&](const char* command) {
        if (command)
            cuePlayer.write(QByteArray(command) + '\n');
        while (!cuePlayer.canReadLine())
            if (!cuePlayer.waitForReadyRead(30000))
                fail("the cue player did not answer");
        cuePlayer.readLine();
    };
    told(nullptr);   // ready
    const qsizetype mark = card.mark();
    told("play 0");
    QElapsedTimer since;
    since.start();
    untilSound(card, mark, since);
    card.pause();
    told("play 0");
    bench::runFor(500);
    since.restart();
    cuePlayer.write("quit\n");
    if (!cuePlayer.waitForFinished(60000))
        fail("the cue player did not end");
    const double ms = since.nsecsElapsed() / 1e6;
    card.resume();
    return ms;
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
    QTemporaryDir runtime, home;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    bench::preferOffscreen();
    QApplication app(argc, argv);
    const bool holes = argc > 1 && !std::strcmp(argv[1], "hole");
    const int plays = argc > 1 + holes ? std::max(1, std::atoi(argv[1 + holes])) : 20;
    TestEnvironment env;
    sound::setBackend(sound::Backend::Real);

    if (holes) {
        SoundCard card(runtime.path());
        if (!card.recording())
            fail("no PulseAudio server with a recorded null sink");
        card.plugIn();
        std::printf("RESULT hole longest_ms=%.1f\n", longestHole(card, plays));
        return 0;
    }

    // The first "open" of the process loads the sound module.
    QElapsedTimer firstOpen;
    firstOpen.start();
    auto mec = player(QStringLiteral("MeC"), QStringLiteral("MeC.WAV"));
    std::printf("RESULT first open_ms=%.1f\n", firstOpen.nsecsElapsed() / 1e6);

    // Cold: the cue waits for a server.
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
    std::printf("RESULT ended connections=%d\n", connectionsAfterASong(card));

    const auto [before, after] = memoryOfWindows(card);
    std::printf("RESULT windows before_mib=%.1f after_mib=%.1f grown_mib=%.1f\n", before, after, after - before);
    std::printf("RESULT end stopped_ms=%.1f\n", endWithStoppedServer(card, runtime.path()));
    return 0;
}
