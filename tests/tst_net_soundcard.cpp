// The sound players against a real sound server: a PulseAudio server with a
// null sink whose monitor is recorded. A cue asked for is heard, whole:
// when the same cue is played many times over, when it was asked for before
// any server ran, across a server that went away and came back, and when
// the whole process is held up while it plays. A server that hangs holds
// nothing up: not the players, not the memory, not the end of the process,
// and a sound that waited for it too long never plays.
#include "support/loopwatch.h"
#include "support/midifile.h"
#include "support/soundcard.h"
#include "support/testenv.h"

#include "platform/sound/engine/soundfile.h"
#include "platform/sound/soundoutput.h"
#include "platform/sound/soundplayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;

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

// The seven cues of a match window, by player name and file.
const std::pair<const char*, const char*> kCues[] = {
    {"WIN", "WIN.wav"}, {"MeC", "MeC.WAV"}, {"MEX", "MeX.wav"}, {"MEI", "MEI.wav"},
    {"Lose", "lose.wav"}, {"mess", "Mess.wav"}, {"OL", "OL.wav"}};

// The sound output's account of what it does with its server: its debug
// lines, as they come from its thread (from the first use on, for the rest
// of the process).
class OutputLog {
public:
    OutputLog()
    {
        static const bool installed = [] {
            QLoggingCategory::setFilterRules(QStringLiteral("mirelak.sound.debug=true"));
            previous() = qInstallMessageHandler(record);
            return true;
        }();
        Q_UNUSED(installed);
        std::lock_guard lock(mutex());
        lines().clear();
    }
    // How many lines so far start with the text.
    int count(const QString& text) const
    {
        std::lock_guard lock(mutex());
        return int(std::count_if(lines().begin(), lines().end(), [&](const QString& line) { return line.startsWith(text); }));
    }
    int connections() const { return count(QStringLiteral("Connecting to the sound server")); }

private:
    // Kept for the whole process: the output's thread may log at any time.
    static std::mutex& mutex()
    {
        static auto* m = new std::mutex;
        return *m;
    }
    static QStringList& lines()
    {
        static auto* l = new QStringList;
        return *l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // Printed as well: a failed test shows what the output did meanwhile.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtDebugMsg) {
            std::lock_guard lock(mutex());
            lines() << text;
        }
        previous()(type, context, text);
    }
};

// A process of its own that plays cues when told (tests/cueplayer.cpp),
// finding its sound server in the runtime folder given.
class CuePlayer {
public:
    CuePlayer(const QString& runtime, const QStringList& files)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList paths;
        for (const QString& file : files)
            paths << cueFile(file);
        m_process.start(QStringLiteral(MIRELAK_CUEPLAYER), paths);
        m_ready = m_process.waitForStarted(kPatience) && answer("ready");
    }
    ~CuePlayer()
    {
        ::kill(pid(), SIGCONT);
        m_process.kill();
        m_process.waitForFinished();
    }
    bool ready() const { return m_ready; }
    pid_t pid() const { return pid_t(m_process.processId()); }
    QProcess& process() { return m_process; }

    // Gives a command and waits until it has returned.
    bool tell(const QByteArray& command)
    {
        m_process.write(command + '\n');
        return answer("done");
    }

private:
    bool answer(const QByteArray& word)
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(kPatience))
                return false;
        return m_process.readLine().trimmed() == word;
    }

    QProcess m_process;
    bool m_ready = false;
};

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
        // Nor is there a hole in it: from its first to its last sound it
        // takes as long as the file (give or take 5 ms).
        // Should it fail, how its start matches and its longest stretch of
        // exact silence (nothing given to the sink) tell a cut start from a
        // hole.
        const qsizetype span = card.loudSpanSince(mark), fileSpan = SoundCard::loudSpanOf(cueFile(file));
        const double match = startMatch(card, mark, file);
        qsizetype zeros = 0, longestZeros = 0;
        for (float v : card.left(card.firstLoud(mark), span)) {
            zeros = v == 0.0f ? zeros + 1 : 0;
            longestZeros = std::max(longestZeros, zeros);
        }
        QVERIFY2(std::abs(span - fileSpan) <= SoundCard::kRate / 200,
                 qPrintable(QStringLiteral("%1: from its first to its last sound %2 ms, in the file %3 ms; its "
                                           "first 10 ms match the file's by %4; its longest exact silence %5 ms")
                                .arg(file).arg(span * 1000.0 / SoundCard::kRate, 0, 'f', 1)
                                .arg(fileSpan * 1000.0 / SoundCard::kRate, 0, 'f', 1).arg(match)
                                .arg(longestZeros * 1000.0 / SoundCard::kRate, 0, 'f', 1)));
        // Nor is its start cut: the sound begins as the file does.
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

    // The stretches of exact silence (nothing given to the sink) of at
    // least 5 ms from the first sound after the mark to its last, in ms.
    static QList<double> silencesInside(const SoundCard& card, qsizetype mark)
    {
        QList<double> found;
        const qsizetype first = card.firstLoud(mark);
        if (first < 0)
            return found;
        qsizetype zeros = 0;
        for (float v : card.left(first, card.loudSpanSince(mark))) {
            if (v == 0.0f) {
                ++zeros;
                continue;
            }
            if (zeros >= SoundCard::kRate / 200)
                found << zeros * 1000.0 / SoundCard::kRate;
            zeros = 0;
        }
        return found;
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

    // With no server running, opening a sound tries to connect once, ahead
    // of its first play, and the failure is met at once (not when a server
    // that does not answer would be left, 3 s on); a sound that waits has
    // it tried every half second.
    void connectionTriedOnceAheadEveryHalfSecondForASound()
    {
        OutputLog log;
        QElapsedTimer since;
        since.start();
        auto mei = openPlayer(QStringLiteral("MEI"), QStringLiteral("MEI.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(log.connections(), 1, kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Sound server left")), 1, kPatience);
        QVERIFY2(since.elapsed() < 2000, qPrintable(QStringLiteral("the failure was met after %1 ms").arg(since.elapsed())));
        QTest::qWait(4000);
        QCOMPARE(log.connections(), 1);
        play(*mei);
        QTest::qWait(3000);
        QVERIFY2(log.connections() >= 1 + 3, qPrintable(QStringLiteral("%1 tries in 3 s").arg(log.connections() - 1)));
        mei.reset();   // its sound no longer waits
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

    // A server held up right after it took in the first sound of a cue (as
    // on a busy machine) has the rest of the cue's start by then: the
    // stream never runs dry before the cue's end, and the cue is heard
    // whole.
    void busyServerHasTheCueWhole()
    {
        SoundCard card(runtime.path(), SoundCard::Server::Busy);
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        auto mec = openPlayer(QStringLiteral("MeC"), QStringLiteral("MeC.WAV"));
        play(*mec);
        heardWhole(card, 0, QStringLiteral("MeC.WAV"));
        QCOMPARE(card.serverRanDry(), 1);   // at its end
    }

    // Each cue, and one cue many times over, each time heard from its first
    // to its last sound.
    void everyCueHeardWholeEachTime()
    {
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        std::map<QString, std::unique_ptr<SoundPlayer>> players;
        for (auto [name, file] : kCues)
            players[QString::fromLatin1(file)] = openPlayer(QString::fromLatin1(name), QString::fromLatin1(file));
        QStringList plan;
        for (auto [name, file] : kCues)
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

    // A song that has played to its end leaves the server alone: the
    // output closes its stream once idle, and does not come back.
    void songThatEndedLeavesTheServerAlone()
    {
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        card.watchClients();
        QTemporaryDir folder;
        QFile midi(folder.filePath(QStringLiteral("note.mid")));
        QVERIFY(midi.open(QIODevice::WriteOnly) && midi.write(oneNoteMidi(1)) > 0);
        midi.close();
        SoundPlayer song(QStringLiteral("AB"));
        song.setFileName(midi.fileName());
        for (const char* command : {"Open", "Prev", "Play"})
            song.setCommand(QString::fromLatin1(command));
        QTRY_VERIFY_WITH_TIMEOUT(card.firstLoud(0) >= 0, kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(card.loudAndQuietSince(0).second >= 30, kPatience);
        const int came = card.clientsCame();
        QCOMPARE(card.clientsLeft(), 0);
        // The stream closes 10 s after the last sound; it would come back at once.
        QTRY_COMPARE_WITH_TIMEOUT(card.clientsLeft(), 1, 30000);
        QTest::qWait(5000);
        QCOMPARE(card.clientsCame(), came);
    }

    // The server tells of its stream running dry only after the output,
    // held up meanwhile, has written more: the sound flows on from there,
    // with no lead-in of silence put into it.
    void lateUnderflowNoticeLeavesNoHole()
    {
        SoundCard card(runtime.path(), SoundCard::Server::LateNotice);
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        CuePlayer player(runtime.path(), {QStringLiteral("WIN.wav")});
        QVERIFY(player.ready());
        const qsizetype mark = card.mark();
        QVERIFY(player.tell("play 0"));
        QTRY_VERIFY_WITH_TIMEOUT(card.firstLoud(mark) >= 0, kPatience);
        // Longer than the sound the server holds: it runs dry meanwhile.
        ::kill(player.pid(), SIGSTOP);
        QTest::qWait(600);
        ::kill(player.pid(), SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(card.loudAndQuietSince(mark).second >= 30, kPatience);
        QVERIFY2(card.serverHeld(), "the server's notice was not held up");
        // The hole of the stall, and no other.
        const QList<double> silences = silencesInside(card, mark);
        QString told;
        for (double ms : silences)
            told += QStringLiteral(" %1 ms").arg(ms, 0, 'f', 1);
        QVERIFY2(silences.size() == 1 && silences.first() >= 100, qPrintable(QStringLiteral("silences:") + told));
    }

    // A server that takes the connection and never answers is left after
    // a few seconds and tried again, while the players' commands, WAV and
    // MIDI alike, are taken all the same; once a real server is there, a cue
    // sounds whole. (The sounds asked meanwhile would sound with the
    // spacing they were asked with, bits of cues cut by the next command;
    // here they are dropped as if they had waited too long.)
    void serverThatNeverAnswersIsLeft()
    {
        OutputLog log;
        QDir().mkpath(runtime.filePath(QStringLiteral("pulse")));
        const QString native = runtime.filePath(QStringLiteral("pulse/native"));
        QFile::remove(native);
        QLocalServer hanging;
        QVERIFY(hanging.listen(native));
        std::vector<QLocalSocket*> held;
        connect(&hanging, &QLocalServer::newConnection, this, [&] { held.push_back(hanging.nextPendingConnection()); });

        auto mec = openPlayer(QStringLiteral("MeC"), QStringLiteral("MeC.WAV"));
        auto ab = openPlayer(QStringLiteral("AB"), QStringLiteral("AB.MID"));
        // Opening a sound has the output connect ahead of its first play.
        QTRY_VERIFY_WITH_TIMEOUT(!held.empty(), kPatience);   // the output is inside its connection now
        for (int round = 0; round < 3; ++round) {
            for (SoundPlayer* p : {mec.get(), ab.get()}) {
                for (const char* command : {"prev", "play", "Stop", "play", "open", "prev", "Play"})
                    p->setCommand(QString::fromLatin1(command));
            }
        }
        play(*mec);
        // The output gave the server up and came back to it.
        QTRY_VERIFY_WITH_TIMEOUT(held.size() >= 2, kPatience);
        QVERIFY(held.front()->state() != QLocalSocket::ConnectedState
                || QTest::qWaitFor([&] { return held.front()->state() != QLocalSocket::ConnectedState; }, kPatience));

        hanging.close();
        QFile::remove(native);
        ab.reset();
        QVERIFY(sound::output::engine());
        sound::output::engine()->setWaitLimit(100ms);
        QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("Sounds that waited too long")) > 0, kPatience);
        sound::output::engine()->setWaitLimit(60s);
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        play(*mec);
        heardWhole(card, 0, QStringLiteral("MeC.WAV"));
    }

    // The server stops (as a hung one does) while match windows open and
    // close and cues are asked for: the memory stays flat, the event loop
    // goes on, and once the server goes on again a sound that waited longer
    // than the limit never plays, nor do the cues of windows since closed:
    // only the cue asked for now is heard.
    void stoppedServerHoldsNothingUp()
    {
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        auto stale = openPlayer(QStringLiteral("MEI"), QStringLiteral("MEI.wav"));
        auto fresh = openPlayer(QStringLiteral("WIN"), QStringLiteral("WIN.wav"));
        qsizetype mark = card.mark();
        play(*stale);
        heardWhole(card, mark, QStringLiteral("MEI.wav"));

        constexpr auto limit = 2s;
        QVERIFY(sound::output::engine());
        sound::output::engine()->setWaitLimit(limit);
        card.pause();
        QElapsedTimer since;
        since.start();
        play(*stale);
        LoopWatch watch;
        watch.start();
        const long before = residentKiB();
        for (int window = 0; window < 200; ++window) {
            std::vector<std::unique_ptr<SoundPlayer>> cues;
            for (auto [name, file] : kCues)
                cues.push_back(openPlayer(QString::fromLatin1(name), QString::fromLatin1(file)));
            play(*cues[size_t(window) % cues.size()]);
            QTest::qWait(5);
        }
        const double grownMiB = (residentKiB() - before) / 1024.0;
        QTest::qWait(int(std::max<qint64>(0, 2 * 2000 - since.elapsed())));
        watch.stop();
        measured(QStringLiteral("200 windows against a stopped server: memory %1 MiB more; %2")
                     .arg(grownMiB, 0, 'f', 1)
                     .arg(watch.summary()));
        QVERIFY2(grownMiB < 20, qPrintable(QStringLiteral("memory grew by %1 MiB").arg(grownMiB)));
        QVERIFY2(watch.longestGapMs() < kGapBoundMs, qPrintable(watch.summary()));

        mark = card.mark();
        card.resume();
        play(*fresh);
        heardWhole(card, mark, QStringLiteral("WIN.wav"));
        sound::output::engine()->setWaitLimit(60s);
    }

    // The whole process is held up (as by a busy machine) again and again
    // while a cue plays: the sound the server holds carries it, the cue is
    // heard whole, without a hole.
    void stalledProcessLeavesNoHole()
    {
        SoundCard card(runtime.path());
        QVERIFY2(card.recording(), "no PulseAudio server with a recorded null sink");
        QVERIFY(card.plugIn());
        CuePlayer player(runtime.path(), {QStringLiteral("Mess.wav")});
        QVERIFY(player.ready());
        const qsizetype mark = card.mark();
        QVERIFY(player.tell("play 0"));
        QTRY_VERIFY_WITH_TIMEOUT(card.firstLoud(mark) >= 0, kPatience);
        for (int stall = 0; stall < 3; ++stall) {
            ::kill(player.pid(), SIGSTOP);
            QTest::qWait(150);
            ::kill(player.pid(), SIGCONT);
            QTest::qWait(100);
        }
        heardWhole(card, mark, QStringLiteral("Mess.wav"));
    }

    // A process that ends while its sound server hangs is not held up by
    // it: its end waits for the sound output a second at most.
    void processEndsWhileTheServerHangs_data()
    {
        QTest::addColumn<bool>("stopped");   // else: a server that never answers
        QTest::newRow("server stopped while a cue plays") << true;
        QTest::newRow("server that never answers") << false;
    }

    void processEndsWhileTheServerHangs()
    {
        QFETCH(bool, stopped);
        std::optional<SoundCard> card;
        QLocalServer hanging;
        QLocalSocket* held = nullptr;
        if (stopped) {
            card.emplace(runtime.path());
            QVERIFY2(card->recording(), "no PulseAudio server with a recorded null sink");
            QVERIFY(card->plugIn());
        } else {
            QDir().mkpath(runtime.filePath(QStringLiteral("pulse")));
            QFile::remove(runtime.filePath(QStringLiteral("pulse/native")));
            QVERIFY(hanging.listen(runtime.filePath(QStringLiteral("pulse/native"))));
            connect(&hanging, &QLocalServer::newConnection, this, [&] { held = hanging.nextPendingConnection(); });
        }
        CuePlayer player(runtime.path(), {QStringLiteral("Mess.wav")});
        QVERIFY(player.ready());
        QVERIFY(player.tell("play 0"));
        if (stopped) {
            QTRY_VERIFY_WITH_TIMEOUT(card->firstLoud(0) >= 0, kPatience);
            card->pause();
            QVERIFY(player.tell("play 0"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(held, kPatience);
        }
        QElapsedTimer ending;
        ending.start();
        player.process().write("quit\n");
        QVERIFY(player.process().waitForFinished(kPatience));
        const qint64 took = ending.elapsed();
        measured(QStringLiteral("the process ended %1 ms after it was told").arg(took));
        QCOMPARE(player.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.process().exitCode(), 0);
        // Far above the second the output may take, far below the time-outs
        // of the sound server's connection that held it up before.
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("the end took %1 ms").arg(took)));
        if (card)
            card->resume();
        QFile::remove(runtime.filePath(QStringLiteral("pulse/native")));
    }
};

QTEST_GUILESS_MAIN(TestSoundCard)
#include "tst_net_soundcard.moc"
