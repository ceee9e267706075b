// The sound output's mixer and mailbox, without a sound server: commands
// run together as one, and the mix written again from a moment in the past
// is exactly what would have sounded had the commands come then.
#include "platform/sound/engine/mixer.h"

#include <QtTest>

using namespace sound;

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

// Commands in a row: "p" play, "s" stop, "r" rewind (prev).
void give(Mailbox& mailbox, Voice voice, const QString& commands)
{
    for (QChar c : commands)
        mailbox.transport(voice, c == u'p' ? Transport::Play : c == u's' ? Transport::Stop : Transport::Rewind,
                          Clock::now());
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
        for (int round = 0; round < 1000; ++round)
            give(mailbox, 7, commands);
        QCOMPARE(mailbox.size(), size_t(1));
        const std::map<Voice, Asked> asked = mailbox.take();
        QCOMPARE(asked.at(7).rewound, rewound);
        QCOMPARE(asked.at(7).last ? int(*asked.at(7).last) : -1, last);
        QCOMPARE(mailbox.size(), size_t(0));
    }

    // A voice made and removed between two looks leaves nothing; a removal
    // ends whatever was asked of the voice before it.
    void removalEndsTheVoice()
    {
        Mailbox mailbox;
        mailbox.addWave(1, marked('A', 10));
        give(mailbox, 1, QStringLiteral("rp"));
        mailbox.remove(1);
        give(mailbox, 2, QStringLiteral("rp"));
        mailbox.remove(2);
        give(mailbox, 2, QStringLiteral("p"));
        const std::map<Voice, Asked> asked = mailbox.take();
        QCOMPARE(asked.size(), size_t(1));
        QVERIFY(asked.at(2).removed);
        QVERIFY(!asked.at(2).last);
    }

    // Sound A plays from the start; at `at` (within what was already mixed)
    // commands come; the mix from `at` on is mixed again. Frame by frame it
    // is what would have sounded, and the mix goes on from there.
    void mixedAgainAsIfThen_data()
    {
        QTest::addColumn<QString>("toA");
        QTest::addColumn<QString>("toB");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<QString>("expected");   // frame by frame from `at` on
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
        // Mixed again from `at`, or taken back to `at` and mixed on from
        // there (a server lost before it got the new mix): the same.
        for (bool takenBack : {false, true}) {
            Mixer mixer;
            Mailbox mailbox;
            mailbox.addWave(1, marked('A', 8));
            mailbox.addWave(2, marked('B', 8));
            give(mailbox, 1, QStringLiteral("rp"));
            mixer.apply(mailbox.take(), 0);
            std::vector<float> mix;
            mixer.mixNext(6, mix);
            QCOMPARE(mixer.end(), Position(6));

            give(mailbox, 1, toA);
            give(mailbox, 2, toB);
            QCOMPARE(mixer.apply(mailbox.take(), 2), changes);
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

    // Commands never take effect before what was already written again, nor
    // before the mix the mixer still keeps.
    void commandsTakeEffectNoEarlierThanBefore()
    {
        Mixer mixer;
        Mailbox mailbox;
        std::vector<float> mix;
        mixer.mixNext(int(Mixer::kKept) + 100, mix);
        QCOMPARE(mixer.earliest(), Position(100));
        mailbox.addWave(1, marked('A', 4));
        give(mailbox, 1, QStringLiteral("rp"));
        QVERIFY(mixer.apply(mailbox.take(), Mixer::kKept));
        QCOMPARE(mixer.earliest(), Mixer::kKept);
        give(mailbox, 1, QStringLiteral("s"));
        mixer.apply(mailbox.take(), 0);   // too early: taken at kKept
        mixer.mixAgain(Mixer::kKept, mix);
        QCOMPARE(mix, std::vector<float>(200, 0.0f));
    }

    // Sounds asked to play a little apart and taken together (the output's
    // thread held up meanwhile) start as far apart as they were asked,
    // whichever voice was asked first.
    void playsTakenTogetherKeepTheirSpacing()
    {
        using namespace std::chrono_literals;
        for (const Voice first : {Voice(1), Voice(2)}) {
            Mixer mixer;
            Mailbox mailbox;
            mailbox.addWave(1, marked('A', 200));
            mailbox.addWave(2, marked('B', 200));
            const Clock::time_point asked = Clock::now();
            mailbox.transport(first, Transport::Play, asked);
            mailbox.transport(3 - first, Transport::Play, asked + 2ms);   // 88.2 frames later
            QVERIFY(mixer.apply(mailbox.take(), 0));
            std::vector<float> mix;
            mixer.mixNext(90, mix);
            const QStringList heard = frames(mix).split(u' ');
            const QString a = first == 1 ? QStringLiteral("A") : QStringLiteral("B");
            QCOMPARE(heard.at(87), a + QStringLiteral("87"));
            QCOMPARE(heard.at(88), first == 1 ? QStringLiteral("A88+B0") : QStringLiteral("A0+B88"));
            QCOMPARE(heard.at(89), first == 1 ? QStringLiteral("A89+B1") : QStringLiteral("A1+B89"));
        }
    }
};

QTEST_GUILESS_MAIN(TstSoundMixer)
#include "tst_soundmixer.moc"
