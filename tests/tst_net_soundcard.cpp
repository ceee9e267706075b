// The sound players against a real sound server: a PulseAudio server with a
// null sink whose monitor is recorded. A cue asked for is heard, whole:
// when the same cue is played many times over, when it was asked for before
// any server ran, and across a server that went away and came back. The
// players' commands never wait, even while the server hangs.
#include "support/soundcard.h"
#include "support/testenv.h"

#include "platform/sound/soundoutput.h"
#include "platform/sound/soundplayer.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kBlock = SoundCard::kBlock;
constexpr int kThreshold = SoundCard::kThreshold;
constexpr int kTolerance = 5;   // blocks: how 10 ms blocks fall on a sound and its quiet spells

QString cueFile(const QString& name)
{
    return QStringLiteral(MIRELAK_SOUNDS_DIR "/") + name;
}

// The 10 ms blocks in which a sound file is loud, as played.
int loudBlocksOf(const QString& file)
{
    QString problem;
    const auto frames = sound::decode(file, &problem);
    if (!frames)
        return -1;
    int loud = 0;
    for (size_t start = 0; start < frames->size(); start += 2 * kBlock) {
        float peak = 0;
        for (size_t i = start; i < std::min(frames->size(), start + 2 * kBlock); ++i)
            peak = std::max(peak, std::abs((*frames)[i]) * 32767);
        loud += peak >= kThreshold;
    }
    return loud;
}

// A cue as a match window plays it.
void play(SoundPlayer& player)
{
    player.setCommand(QStringLiteral("prev"));
    player.setCommand(QStringLiteral("play"));
}

std::unique_ptr<SoundPlayer> openPlayer(const QString& name, const QString& file)
{
    auto player = std::make_unique<SoundPlayer>(name);
    player->setFileName(cueFile(file));
    player->setCommand(QStringLiteral("open"));
    player->setCommand(QStringLiteral("prev"));
    return player;
}

} // namespace

class TestSoundCard : public QObject {
    Q_OBJECT
    QTemporaryDir runtime;   // where the program looks for its sound server
    QTemporaryDir home;

    // Waits until the sound since the mark has come and ended (0.3 s
    // of silence after it), then checks that it was as long as the file's.
    void heardWhole(SoundCard& card, qsizetype mark, const QString& file)
    {
        const int expected = loudBlocksOf(cueFile(file));
        QVERIFY2(expected > 0, qPrintable(file));
        // On time-out the check below tells what was heard.
        [[maybe_unused]] const bool ended = QTest::qWaitFor([&] {
            const auto [loud, quiet] = card.loudAndQuietSince(mark);
            return loud >= expected - kTolerance && quiet >= 30;
        }, kPatience);
        const int loud = card.loudAndQuietSince(mark).first;
        QVERIFY2(std::abs(loud - expected) <= kTolerance,
                 qPrintable(QStringLiteral("%1: sound for %2 ms, the file holds %3 ms").arg(file).arg(loud * 10).arg(expected * 10)));
        // Nor is its start cut: the sound begins as the file does.
        const double match = startMatch(card, mark, file);
        QVERIFY2(match >= 0.98, qPrintable(QStringLiteral("%1: the first 10 ms match the file's by %2").arg(file).arg(match)));
    }

    // How well the first 10 ms of the sound after the mark match the file's
    // first 10 ms (normalised correlation), their first loud frames laid
    // on each other give or take a few frames.
    static double startMatch(const SoundCard& card, qsizetype mark, const QString& file)
    {
        QString problem;
        const auto frames = sound::decode(cueFile(file), &problem);
        std::vector<float> wanted;
        for (size_t i = 0; frames && i < frames->size(); i += 2)
            wanted.push_back((*frames)[i]);
        const auto first = std::find_if(wanted.begin(), wanted.end(), [](float v) { return std::abs(v) * 32767 >= kThreshold; });
        const qsizetype onset = card.firstLoud(mark);
        if (first == wanted.end() || onset < 0)
            return 0;
        constexpr int slack = 8;
        const std::vector<float> heard = card.left(onset - slack, kBlock + 2 * slack);
        const std::vector<float> start(first, std::min(wanted.end(), first + kBlock));
        double best = 0;
        for (size_t lag = 0; lag + start.size() <= heard.size(); ++lag) {
            double dot = 0, a = 0, b = 0;
            for (size_t i = 0; i < start.size(); ++i) {
                dot += double(start[i]) * heard[lag + i];
                a += double(start[i]) * start[i];
                b += double(heard[lag + i]) * heard[lag + i];
            }
            if (a > 0 && b > 0)
                best = std::max(best, dot / std::sqrt(a * b));
        }
        return best;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(runtime.isValid() && home.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("PULSE_SERVER");
        sound::setBackend(sound::Backend::Real);
    }

    // The cue is asked for while no server runs; it sounds once one does.
    void cueAskedBeforeAnyServerRuns()
    {
        auto mec = openPlayer(QStringLiteral("MeC"), QStringLiteral("MeC.WAV"));
        play(*mec);
        QTest::qWait(600);   // the output has tried, and failed, to connect
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QCOMPARE(card.loudAndQuietSince(0).first, 0);
        QVERIFY(card.plugIn());
        heardWhole(card, 0, QStringLiteral("MeC.WAV"));
    }

    // Each cue, and one cue many times over, each time heard from its first
    // to its last sound.
    void everyCueHeardWholeEachTime()
    {
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        const std::pair<const char*, const char*> cues[] = {
            {"WIN", "WIN.wav"}, {"MeC", "MeC.WAV"}, {"MEX", "MeX.wav"}, {"MEI", "MEI.wav"},
            {"Lose", "lose.wav"}, {"mess", "Mess.wav"}, {"OL", "OL.wav"}};
        std::map<QString, std::unique_ptr<SoundPlayer>> players;
        for (auto [name, file] : cues)
            players[QString::fromLatin1(file)] = openPlayer(QString::fromLatin1(name), QString::fromLatin1(file));
        QStringList plan;
        for (auto [name, file] : cues)
            plan << QString::fromLatin1(file);
        for (int i = 0; i < 8; ++i)
            plan << QStringLiteral("MeC.WAV");
        for (const QString& file : plan) {
            const qsizetype mark = card.mark();
            play(*players[file]);
            heardWhole(card, mark, file);
        }
    }

    // The server goes away while the output is connected; a cue asked for
    // then plays once a server is back.
    void cueOutlivesTheServer()
    {
        auto mei = openPlayer(QStringLiteral("MEI"), QStringLiteral("MEI.wav"));
        auto win = openPlayer(QStringLiteral("WIN"), QStringLiteral("WIN.wav"));
        {
            SoundCard first(runtime.path());
            QVERIFY2(first.recording(), "no PulseAudio server with a recorded null sink");
            QVERIFY(first.plugIn());
            const qsizetype mark = first.mark();
            play(*mei);
            heardWhole(first, mark, QStringLiteral("MEI.wav"));
        }
        play(*win);
        QTest::qWait(600);
        SoundCard second(runtime.path());
        QVERIFY2(second.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(second.plugIn());
        heardWhole(second, 0, QStringLiteral("WIN.wav"));
    }

    // A server that takes the connection and never answers holds the
    // output's thread; the players' commands, WAV and MIDI alike, return
    // all the same, and the cue sounds once a real server is there.
    void commandsNeverWaitForTheServer()
    {
        QDir().mkpath(runtime.filePath(QStringLiteral("pulse")));
        const QString native = runtime.filePath(QStringLiteral("pulse/native"));
        QFile::remove(native);
        QLocalServer hanging;
        QVERIFY(hanging.listen(native));
        QPointer<QLocalSocket> held;
        connect(&hanging, &QLocalServer::newConnection, this, [&] { held = hanging.nextPendingConnection(); });

        auto mec = openPlayer(QStringLiteral("MeC"), QStringLiteral("MeC.WAV"));
        auto ab = openPlayer(QStringLiteral("AB"), QStringLiteral("AB.MID"));
        // A cue needs the output, which (its last server gone) connects anew.
        play(*mec);
        QTRY_VERIFY_WITH_TIMEOUT(held, kPatience);   // the output is inside its connection now
        for (int round = 0; round < 3; ++round) {
            for (SoundPlayer* p : {mec.get(), ab.get()}) {
                for (const char* command : {"prev", "play", "Stop", "play", "open", "prev", "Play"})
                    p->setCommand(QString::fromLatin1(command));
            }
        }
        play(*mec);
        // Every call above has returned while the output still waits for
        // the server's answer: none of them waited for it.
        QVERIFY(held && held->state() == QLocalSocket::ConnectedState);

        hanging.close();
        delete held.data();
        QFile::remove(native);
        ab.reset();
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        heardWhole(card, 0, QStringLiteral("MeC.WAV"));
    }
};

QTEST_GUILESS_MAIN(TestSoundCard)
#include "tst_net_soundcard.moc"
