// The sound output's mixer and mailbox, without a sound server: commands
// run together as one; the mix written again from a moment in the past is
// exactly what would have sounded had the commands come then; every
// command takes effect at the moment it was asked, however the output's
// thread takes the commands; and a song renders on, unbroken, whatever
// happens around it. (Built with AddressSanitizer: a read outside a
// sound's frames fails the test.)
#include "platform/sound/engine/mixer.h"

#include "support/midifile.h"

#include <QtTest>

using namespace sound;
using namespace std::chrono_literals;

namespace {

// A sound whose every frame tells which frame it is: sound A counts in
// units, sound B in thousands, so that a mix of both still tells.
std::shared_ptr<const Frames> marked(char sound, int frames)
{
    const float unit = sound == 'A' ? 1e-6f : 1e-3f;
    auto out = std::make_shared<Frames>(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        (*out)[size_t(i) * 2] = (*out)[size_t(i) * 2 + 1] = float(i + 1) * unit;
    return out;
}

// A sound on one side only, counting its frames there in ten-thousandths.
std::shared_ptr<const Frames> onOneSide(int side, int frames)
{
    auto out = std::make_shared<Frames>(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        (*out)[size_t(i) * 2 + size_t(side)] = float(i + 1) * 1e-4f;
    return out;
}

// Commands in a row, all asked at `when`: "p" play, "s" stop, "r" rewind
// (prev).
void give(Mailbox& mailbox, Voice voice, const QString& commands, Clock::time_point when = Clock::now())
{
    for (QChar c : commands)
        mailbox.transport(voice, c == u'p' ? Transport::Play : c == u's' ? Transport::Stop : Transport::Rewind, when);
}

Moments atOnce(Position at)
{
    return {at, at};
}

// The mix frame by frame: "A2+B0" (frame 2 of A with frame 0 of B), "B6",
// "-" for silence.
QString frames(const std::vector<float>& mix)
{
    QStringList heard;
    for (size_t i = 0; i < mix.size(); i += 2) {
        const long v = std::lround(double(mix[i]) * 1e6);
        QStringList parts;
        if (v % 1000)
            parts << QStringLiteral("A%1").arg(v % 1000 - 1);
        if (v / 1000)
            parts << QStringLiteral("B%1").arg(v / 1000 - 1);
        heard << (parts.isEmpty() ? QStringLiteral("-") : parts.join(u'+'));
    }
    return heard.join(u' ');
}

// The frame on one side at which a sound of onOneSide() starts, checked to
// be its first frame; -1 when it never sounds.
qsizetype startOn(const std::vector<float>& mix, int side)
{
    for (size_t i = size_t(side); i < mix.size(); i += 2) {
        if (mix[i] != 0.0f)
            return std::lround(double(mix[i]) * 1e4) == 1 ? qsizetype(i / 2) : -2;
    }
    return -1;
}

// The mixer as the output drives it: a server reads the mix from frame 0
// at t0 on, in time, and the output keeps its buffer full; commands taken
// at a moment take effect from just ahead of what the server reads, and
// what they change is written again. Without a server, commands take
// effect where the mix has come to, and nothing is mixed until it comes.
struct Simulated {
    static constexpr auto kBuffered = 400ms, kAhead = 10ms, kSoonest = 2ms;

    explicit Simulated(bool server) : server(server) {}

    Position readAt(Clock::time_point t) const { return framesIn(t - t0); }
    void takeAt(Clock::time_point t)
    {
        if (server) {
            while (mixer.end() < readAt(t) + framesIn(kBuffered))
                mixNext();
        }
        const Moments moments = server ? Moments{readAt(t) + framesIn(kAhead), readAt(t) + framesIn(kSoonest)}
                                       : atOnce(mixer.end());
        if (const auto from = mixer.apply(mailbox.take(), moments)) {
            mixer.mixAgain(*from, mix);
            heard.resize(size_t(*from) * 2);
            heard.insert(heard.end(), mix.begin(), mix.end());
        }
    }
    void mixNext()
    {
        mixer.mixNext(441, mix);
        heard.insert(heard.end(), mix.begin(), mix.end());
    }
    void mixToTheEnd()
    {
        while (mixer.sounding())
            mixNext();
    }

    const bool server;
    const Clock::time_point t0 = Clock::now();
    Mixer mixer;
    Mailbox mailbox;
    std::vector<float> heard, mix;
};

// Waits until the song's synthesizer has loaded its sound font.
bool synthReady(Mixer& mixer)
{
    return QTest::qWaitFor([&] { return !mixer.waitsForSynth(); }, 30000) && mixer.sounding();
}

} // namespace

class TstSoundMixer : public QObject {
    Q_OBJECT

private slots:
    // A run of commands given between two looks comes down to one.
    void commandsRunTogether_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::addColumn<bool>("rewound");
        QTest::addColumn<int>("last");   // -1 none
        QTest::newRow("a cue: prev, play") << "rp" << true << int(Transport::Play);
        QTest::newRow("played twice") << "rprp" << true << int(Transport::Play);
        QTest::newRow("play, then prev") << "pr" << true << -1;
        QTest::newRow("stop, play: goes on") << "sp" << false << int(Transport::Play);
        QTest::newRow("play, stop") << "ps" << false << int(Transport::Stop);
        QTest::newRow("prev, play, stop") << "rps" << true << int(Transport::Stop);
    }

    void commandsRunTogether()
    {
        QFETCH(QString, commands);
        QFETCH(bool, rewound);
        QFETCH(int, last);
        Mailbox mailbox;
        const auto t0 = Clock::now();
        for (int round = 0; round < 1000; ++round)
            give(mailbox, 7, commands, t0 + round * 1ms);
        QCOMPARE(mailbox.size(), size_t(1));
        const std::map<Voice, Asked> asked = mailbox.take();
        QCOMPARE(asked.at(7).command.rewound, rewound);
        QCOMPARE(asked.at(7).command.last ? int(*asked.at(7).command.last) : -1, last);
        QVERIFY(asked.at(7).command.askedAt == t0 + 999ms);   // the moment of the last
        QCOMPARE(mailbox.size(), size_t(0));
    }

    // A voice made and removed between two looks leaves nothing; a removal
    // ends whatever was asked of the voice before it.
    void removalEndsTheVoice()
    {
        Mailbox mailbox;
        const auto t0 = Clock::now();
        mailbox.addWave(1, marked('A', 10));
        give(mailbox, 1, QStringLiteral("rp"));
        mailbox.remove(1, t0);
        give(mailbox, 2, QStringLiteral("rp"));
        mailbox.remove(2, t0);
        give(mailbox, 2, QStringLiteral("p"));
        const std::map<Voice, Asked> asked = mailbox.take();
        QCOMPARE(asked.size(), size_t(1));
        QVERIFY(asked.at(2).command.removed);
        QVERIFY(!asked.at(2).command.last);
    }

    // Sound A plays from the start; at 2 (within what was already mixed)
    // commands come; the mix from 2 on is mixed again. Frame by frame it is
    // what would have sounded, and the mix goes on from there.
    void mixedAgainAsIfThen_data()
    {
        QTest::addColumn<QString>("toA");
        QTest::addColumn<QString>("toB");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("expected");   // frame by frame from 2 on
        // A and B have 8 frames each; 6 frames were mixed, the commands come
        // at 2; frames 2 to 10.
        QTest::newRow("B laid over A") << "" << "rp" << true << "A2+B0 A3+B1 A4+B2 A5+B3 A6+B4 A7+B5 B6 B7 -";
        QTest::newRow("A stopped") << "s" << "" << true << "- - - - - - - - -";
        QTest::newRow("A started over") << "rp" << "" << true << "A0 A1 A2 A3 A4 A5 A6 A7 -";
        QTest::newRow("A stopped, B played") << "s" << "rp" << true << "B0 B1 B2 B3 B4 B5 B6 B7 -";
        QTest::newRow("B, not playing, stopped") << "" << "s" << false << "A2 A3 A4 A5 A6 A7 - - -";
    }

    void mixedAgainAsIfThen()
    {
        QFETCH(QString, toA);
        QFETCH(QString, toB);
        QFETCH(bool, changes);
        QFETCH(QString, expected);
        // Mixed again from 2, or taken back to 2 and mixed on from there (a
        // server lost before it got the new mix): the same.
        for (bool takenBack : {false, true}) {
            Mixer mixer;
            Mailbox mailbox;
            const auto t0 = Clock::now();
            mailbox.addWave(1, marked('A', 8));
            mailbox.addWave(2, marked('B', 8));
            give(mailbox, 1, QStringLiteral("rp"), t0);
            QVERIFY(!mixer.apply(mailbox.take(), atOnce(0)));   // nothing mixed yet to change
            std::vector<float> mix;
            mixer.mixNext(6, mix);
            QCOMPARE(mixer.end(), Position(6));

            // Asked with the first: they take effect where they can.
            give(mailbox, 1, toA, t0);
            give(mailbox, 2, toB, t0);
            const std::optional<Position> changed = mixer.apply(mailbox.take(), atOnce(2));
            QCOMPARE(changed.has_value(), changes);
            if (changed)
                QCOMPARE(*changed, Position(2));
            std::vector<float> again;
            if (takenBack)
                mixer.takeBack(2);
            else
                mixer.mixAgain(2, again);
            mixer.mixNext(int(9 - again.size() / 2), mix);
            again.insert(again.end(), mix.begin(), mix.end());
            QCOMPARE(frames(again), expected);
        }
    }

    // Commands never take effect before the mix the mixer still keeps, nor
    // before a command that took effect before them.
    void commandsTakeEffectNoEarlierThanBefore()
    {
        Mixer mixer;
        Mailbox mailbox;
        std::vector<float> mix;
        const auto t0 = Clock::now();
        mixer.mixNext(int(Mixer::kKept) + 100, mix);
        QCOMPARE(mixer.earliest(), Position(100));
        mailbox.addWave(1, marked('A', 4));
        give(mailbox, 1, QStringLiteral("rp"), t0);
        QCOMPARE(mixer.apply(mailbox.take(), atOnce(0)), std::optional<Position>(100));   // too early: at 100
        give(mailbox, 1, QStringLiteral("s"), t0);
        mixer.apply(mailbox.take(), atOnce(0));
        mixer.mixAgain(0, mix);
        QCOMPARE(mix.size(), size_t(2 * Mixer::kKept));
        QCOMPARE(std::count(mix.begin(), mix.end(), 0.0f), qsizetype(mix.size()));   // stopped where it started
    }

    // What a mix has let go stays gone: a mix taken back never reaches
    // before it, and a sound that plays on is still found where it stands.
    void takenBackNoFurtherThanLetGo()
    {
        Mixer mixer;
        Mailbox mailbox;
        const auto t0 = Clock::now();
        mailbox.addWave(1, marked('A', int(3 * Mixer::kKept)));
        give(mailbox, 1, QStringLiteral("rp"), t0);
        mixer.apply(mailbox.take(), atOnce(0));
        std::vector<float> mix;
        for (int i = 0; i < 3; ++i)
            mixer.mixNext(int(Mixer::kKept) / 2, mix);
        const Position before = mixer.earliest();
        QCOMPARE(before, Mixer::kKept / 2);
        mixer.takeBack(0);
        mixer.takeBack(0);
        QCOMPARE(mixer.earliest(), before);
        QCOMPARE(mixer.end(), before);
        QVERIFY(mixer.dropAskedBefore(t0 + 1ms));
        QVERIFY(!mixer.sounding());
    }

    // A cue asked d ms after another sounds d ms after it, to the frame,
    // however the output's thread takes the two: together, or one by one,
    // each after a delay of its own, while the server reads on. A command
    // whose moment has not come at the server waits for it, also beyond
    // what has been mixed.
    void commandsKeepTheirSpacing_data()
    {
        QTest::addColumn<bool>("server");   // else none: commands take effect where the mix stands
        QTest::newRow("a server reading on") << true;
        QTest::newRow("no server yet") << false;
    }

    void commandsKeepTheirSpacing()
    {
        QFETCH(bool, server);
        struct Takes {
            bool together;
            Clock::duration delayA, delayB;   // from asking to taking
        };
        const Takes takes[] = {
            {true, 0ms, 0ms}, {true, 0ms, 7ms},    {true, 0ms, 50ms},  {false, 0ms, 0ms},
            {false, 7ms, 0ms}, {false, 0ms, 7ms},  {false, 2ms, 5ms},  {false, 50ms, 1ms},
            {false, 300ms, 0ms}, {false, 3ms, 3ms},
        };
        std::vector<Clock::duration> spacings;
        for (int us = 0; us <= 50000; us += 250)
            spacings.push_back(std::chrono::microseconds(us));
        for (const Clock::duration d : spacings) {
            for (const Takes& take : takes) {
                const QString row = QStringLiteral("%1 us apart, %2, taken %3 and %4 us after asking")
                                        .arg(std::chrono::duration_cast<std::chrono::microseconds>(d).count())
                                        .arg(take.together ? u"together" : u"one by one")
                                        .arg(std::chrono::duration_cast<std::chrono::microseconds>(take.delayA).count())
                                        .arg(std::chrono::duration_cast<std::chrono::microseconds>(take.delayB).count());
                Simulated output(server);
                output.mailbox.addWave(1, onOneSide(0, 5000));
                output.mailbox.addWave(2, onOneSide(1, 5000));
                output.takeAt(output.t0);
                const auto askedA = output.t0 + 20ms, askedB = askedA + d;
                give(output.mailbox, 1, QStringLiteral("rp"), askedA);
                if (!take.together)
                    output.takeAt(askedA + take.delayA);
                give(output.mailbox, 2, QStringLiteral("rp"), askedB);
                output.takeAt(askedB + (take.together ? take.delayA : take.delayB));
                output.mixToTheEnd();
                const qsizetype a = startOn(output.heard, 0), b = startOn(output.heard, 1);
                QVERIFY2(a >= 0 && b >= 0, qPrintable(row));
                QVERIFY2(b - a == framesIn(askedB - askedA),
                         qPrintable(row + QStringLiteral(": B came %1 frames after A, asked %2 after it")
                                              .arg(b - a).arg(framesIn(askedB - askedA))));
            }
        }
    }

    // A cue asked on its own, long after the last command, comes as soon as
    // it can, however late that command was taken (the thread held up), and
    // while a long sound goes on.
    void cueOnItsOwnComesAtOnce()
    {
        Simulated output(true);
        output.mailbox.addWave(1, onOneSide(0, 5 * kOutputRate));
        output.mailbox.addWave(2, onOneSide(1, 4410));
        output.takeAt(output.t0);
        give(output.mailbox, 1, QStringLiteral("rp"), output.t0 + 20ms);
        output.takeAt(output.t0 + 320ms);   // held up for 300 ms
        for (auto t = output.t0 + 330ms; t < output.t0 + 1320ms; t += 10ms)
            output.takeAt(t);
        const auto asked = output.t0 + 1320ms;
        give(output.mailbox, 2, QStringLiteral("rp"), asked);
        output.takeAt(asked);
        output.mixToTheEnd();
        QCOMPARE(startOn(output.heard, 1), qsizetype(output.readAt(asked) + framesIn(Simulated::kAhead)));
    }

    // A stop, or a play that goes on, given before a sound's moment to start
    // has come (it was asked a little after another, and waits), never
    // reaches before the sound's first frame; nor does a sound dropped
    // after waiting too long for a server.
    void nothingBeforeASoundsFirstFrame_data()
    {
        QTest::addColumn<QString>("then");       // to B before its start
        QTest::addColumn<bool>("dropped");       // stale sounds dropped meanwhile
        QTest::addColumn<QString>("expected");   // B's frames from A's start on
        QTest::newRow("stopped, played on") << "s" << false << "- - - - B0 B1 B2 B3";
        QTest::newRow("played on") << "p" << false << "B0 B1 B2 B3 B4 B5 B6 B7";
        QTest::newRow("dropped, played on") << "" << true << "- - - - B0 B1 B2 B3";
    }

    void nothingBeforeASoundsFirstFrame()
    {
        QFETCH(QString, then);
        QFETCH(bool, dropped);
        QFETCH(QString, expected);
        Mixer mixer;
        Mailbox mailbox;
        const auto t0 = Clock::now();
        // The moment `n` frames after t0.
        const auto after = [t0](int n) { return t0 + std::chrono::microseconds((n * 1000000 + kOutputRate - 1) / kOutputRate); };
        mailbox.addWave(1, marked('A', 8));
        mailbox.addWave(2, marked('B', 8));
        give(mailbox, 1, QStringLiteral("rp"), t0);
        give(mailbox, 2, QStringLiteral("rp"), after(500));   // B waits 500 frames ahead of the mix
        mixer.apply(mailbox.take(), atOnce(0));
        if (dropped)
            mixer.dropAskedBefore(after(1000));
        if (!then.isEmpty()) {
            give(mailbox, 2, then, after(500));
            mixer.apply(mailbox.take(), atOnce(0));
        }
        give(mailbox, 2, QStringLiteral("p"), after(504));
        mixer.apply(mailbox.take(), atOnce(0));
        std::vector<float> mix;
        mixer.mixNext(508, mix);
        mix.erase(mix.begin(), mix.begin() + 2 * 500);
        QCOMPARE(frames(mix), expected);
    }

    // A song that has played to its end no longer plays: nothing keeps the
    // output wanted.
    void songThatEndedIsDone()
    {
        Mixer mixer;
        Mailbox mailbox;
        mailbox.addSong(1, oneNoteMidi(1));
        give(mailbox, 1, QStringLiteral("rp"));
        mixer.apply(mailbox.take(), atOnce(0));
        QVERIFY(mixer.playing());
        QVERIFY(synthReady(mixer));
        std::vector<float> mix;
        float loudest = 0;
        for (int block = 0; block < 100 && mixer.playing(); ++block) {   // 10 s at most
            mixer.mixNext(4410, mix);
            for (float v : mix)
                loudest = std::max(loudest, std::abs(v));
        }
        QVERIFY(loudest > 0.01f);
        QVERIFY(!mixer.playing());
        QVERIFY(!mixer.sounding());
    }

    // A song that has gone hands its synthesizer, sound font loaded, to the
    // next song as soon as its sound has died away, long before what it
    // rendered is let go.
    void nextSongTakesTheSynthesizerOver()
    {
        Mixer mixer;
        Mailbox mailbox;
        const auto t0 = Clock::now();
        mailbox.addSong(1, oneNoteMidi(4));
        give(mailbox, 1, QStringLiteral("rp"), t0);
        mixer.apply(mailbox.take(), atOnce(0));
        QVERIFY(synthReady(mixer));
        std::vector<float> mix;
        mixer.mixNext(4410, mix);
        mailbox.remove(1, t0);
        const auto from = mixer.apply(mailbox.take(), atOnce(2205));
        QCOMPARE(from, std::optional<Position>(2205));
        mixer.mixAgain(*from, mix);   // written again, as the output does; nothing more is mixed
        mailbox.addSong(2, oneNoteMidi(1));
        give(mailbox, 2, QStringLiteral("rp"), t0);
        mixer.apply(mailbox.take(), atOnce(2205));
        QVERIFY(!mixer.waitsForSynth());
        QVERIFY(mixer.sounding());
    }

    // A song goes on unbroken, to the frame as if alone, while another song
    // starts and stops beside it, while it is told to play again as it
    // plays, and across a mix taken back (a server lost).
    void songRendersOnUnbroken_data()
    {
        QTest::addColumn<QString>("around");
        QTest::newRow("another song starts and stops") << "other";
        QTest::newRow("played again as it plays") << "again";
        QTest::newRow("mix taken back") << "back";
    }

    void songRendersOnUnbroken()
    {
        QFETCH(QString, around);
        constexpr int block = 441;   // 10 ms
        const auto t0 = Clock::now();
        const auto run = [&](bool disturbed) {
            Mixer mixer;
            Mailbox mailbox;
            mailbox.addSong(1, oneNoteMidi(2, 64));
            give(mailbox, 1, QStringLiteral("rp"), t0);
            mixer.apply(mailbox.take(), atOnce(0));
            std::vector<float> heard, mix;
            if (!synthReady(mixer))
                return heard;
            // Commands taken 300 ms into the mix, to take effect at 200 ms;
            // what changed is written again, as the output does.
            const Position at = 20 * block;
            const auto applyAt = [&] {
                if (const auto from = mixer.apply(mailbox.take(), atOnce(at))) {
                    mixer.mixAgain(*from, mix);
                    heard.resize(size_t(*from) * 2);
                    heard.insert(heard.end(), mix.begin(), mix.end());
                }
            };
            for (int i = 0; heard.size() < size_t(2 * kOutputRate); ++i) {   // a second
                if (disturbed && i == 30) {
                    if (around == u"other") {   // a song without a sound of its own
                        mailbox.addSong(2, oneNoteMidi(1, 72, 0));
                        give(mailbox, 2, QStringLiteral("rp"), t0);
                        applyAt();
                        give(mailbox, 2, QStringLiteral("s"), t0);
                        applyAt();
                    } else if (around == u"again") {
                        give(mailbox, 1, QStringLiteral("p"), t0);
                        applyAt();
                    } else {
                        mixer.takeBack(at);
                        heard.resize(size_t(at) * 2);
                    }
                }
                mixer.mixNext(block, mix);
                heard.insert(heard.end(), mix.begin(), mix.end());
            }
            return heard;
        };
        const std::vector<float> alone = run(false), disturbed = run(true);
        QVERIFY(!alone.empty());
        QCOMPARE(disturbed.size(), alone.size());
        float worst = 0, loudest = 0;
        for (size_t i = 0; i < alone.size(); ++i) {
            worst = std::max(worst, std::abs(alone[i] - disturbed[i]));
            loudest = std::max(loudest, std::abs(alone[i]));
        }
        QVERIFY(loudest > 0.01f);
        QVERIFY2(worst < 1e-4f, qPrintable(QStringLiteral("differs by up to %1 (loudest %2)").arg(worst).arg(loudest)));
    }
};

QTEST_GUILESS_MAIN(TstSoundMixer)
#include "tst_soundmixer.moc"
