// Many scripted rounds of a host and a join window, to catch a window that
// goes away (a crash, the program ending itself) or a link that breaks.
//
//   stress_match pair [rounds=200] [seed=1]
//       one process, both windows connected over loopback. Each round the
//       two players click random cells (occupied and locked ones too) with
//       real mouse events until a pattern scores or the board is full, type
//       chat lines with the keyboard now and then, open and close the chat
//       history, and the host restarts. After every step both windows must
//       still be shown and connected, every move must reach the other
//       window, and the program must not have asked to end. Sounds play for
//       real unless MIRELAK_SOUND_BACKEND=record.
//   stress_match cues [seconds=30] [seed=1]
//       the sound cues of both windows played at random moments, the
//       windows unloaded and loaded again now and then.
//   stress_match host | join
//       one window, set up as the program sets up its first window (it ends
//       when no window is left visible), for rounds driven from outside with
//       real input (bench/stress-match.sh). Each banner text and each chat
//       line that arrives is printed, and why the program ends.
//
// Run it inside a private network namespace (scripts/in-netns.sh).
#include "benchsupport.h"

#include "support/matchwindows.h"
#include "support/testenv.h"

#include "platform/sound/soundplayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_endRequested = false;

// The rule of the program's main(): the program ends once an unload leaves
// no window visible. Qt's own rule (the last window closed) stays on too.
void installEndRules()
{
    Form::onNoWindowVisible = [] {
        g_endRequested = true;
        std::printf("END no window left visible\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [] {
        g_endRequested = true;
        std::printf("END last window closed\n");
        std::fflush(stdout);
    });
}

struct Pair {
    host& h;
    Join& j;
};

int g_round = 0;
char g_lastMove[64] = "";

[[noreturn]] void failAt(const char* what)
{
    std::fprintf(stderr, "failed in round %d: %s (last move: %s)\n", g_round, what, g_lastMove);
    if (windows::loaded<host>() && windows::loaded<Join>())
        std::fprintf(stderr, "host buffer \"%s\" board %s\njoin buffer \"%s\" board %s\n",
                     qPrintable(windows::get<host>().Buffer), qPrintable(boardOf(windows::get<host>())),
                     qPrintable(windows::get<Join>().Buffer), qPrintable(boardOf(windows::get<Join>())));
    std::exit(1);
}

void checkAlive(Pair& p)
{
    if (g_endRequested)
        failAt("the program asked to end");
    if (!windows::loaded<host>() || !windows::loaded<Join>())
        failAt("a match window was unloaded");
    if (!p.h.isVisible() || !p.j.isVisible())
        failAt("a match window is no longer shown");
    if (p.h.data->state() != Socket::State::Connected || p.j.data->state() != Socket::State::Connected)
        failAt("the link is no longer connected");
}

void waitFor(Pair& p, auto done, const char* what)
{
    if (!bench::runUntil([&] { return done() || g_endRequested; }, 3000) || g_endRequested)
        failAt(what);
    checkAlive(p);
}

// The link has no framing: two messages sent close together may arrive as
// one text, which the receiver then takes for neither (a move glued to a
// chat line is no move). A player cannot type and click that fast; the
// script waits for each chat line to arrive before it goes on.
void typeChat(Pair& p, MatchWindow& w, QRandomGenerator& random)
{
    static const QString letters = QStringLiteral("abc xyz ÄÖÜ é “”–€ 12");
    QString text;
    const int length = int(random.bounded(1, 40));
    for (int i = 0; i < length; ++i)
        text += letters.at(int(random.bounded(letters.size())));
    clickOn(w.Text1);
    // Key events that carry their character, as a keyboard layout gives
    // them (QTest's own key clicks know only ASCII).
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w.Text1, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w.Text1, &release);
    }
    QTest::keyClick(w.Text1, Qt::Key_Return);
    MatchWindow& peer = &w == &p.h ? static_cast<MatchWindow&>(p.j) : static_cast<MatchWindow&>(p.h);
    waitFor(p, [&] { return peer.Buffer == kChatPrefix + text; }, "a chat line did not arrive whole");
}

bool boardFull(MatchWindow& w)
{
    for (TextBox* state : w.cellState)
        if (state->text().isEmpty())
            return false;
    return true;
}

struct Counts {
    int moves = 0, refused = 0, scored = 0, chats = 0, histories = 0;
};

void playRound(Pair& p, QRandomGenerator& random, Counts& counts)
{
    for (int step = 0; step < 60 && !p.h.trans->isVisible() && !boardFull(p.h); ++step) {
        waitFor(p, [&] { return allCellsEnabled(p.h, true) || allCellsEnabled(p.j, true); }, "nobody's turn");
        MatchWindow& mover = allCellsEnabled(p.h, true) ? static_cast<MatchWindow&>(p.h)
                                                        : static_cast<MatchWindow&>(p.j);
        MatchWindow& other = &mover == &p.h ? static_cast<MatchWindow&>(p.j) : static_cast<MatchWindow&>(p.h);
        if (random.bounded(4) == 0) {
            typeChat(p, random.bounded(2) ? mover : other, random);
            ++counts.chats;
        }
        if (random.bounded(25) == 0) {
            clickOn(p.h.Command5);
            bench::runFor(int(random.bounded(30)));
            chatHistory().close();   // its close box
            ++counts.histories;
        }
        bench::runFor(int(random.bounded(15)));
        // A scoring move of the other player covers this board a tick after
        // it arrived; the round is over then.
        if (mover.trans->isVisible())
            break;
        const int cell = int(random.bounded(9));
        const bool empty = mover.cellState[cell]->text().isEmpty();
        // Now and then the other player clicks its locked board as well.
        if (random.bounded(5) == 0)
            clickOn(other.cell[int(random.bounded(9))]);
        clickOn(mover.cell[cell]);
        if (empty) {
            ++counts.moves;
            std::snprintf(g_lastMove, sizeof g_lastMove, "%s clicked %s", mover.role() == Role::Host ? "host" : "join",
                          qPrintable(cellName(cell)));
            waitFor(p, [&] { return other.cellState[cell]->text().startsWith(ownMark(mover.role())); },
                    "a move did not reach the other window");
        } else {
            ++counts.refused;
        }
        checkAlive(p);
    }
    waitFor(p, [&] { return boardOf(p.h) == boardOf(p.j); }, "the boards differ");
    if (p.h.trans->isVisible()) {
        waitFor(p, [&] { return p.j.trans->isVisible(); }, "only one window shows the outcome");
        ++counts.scored;
    }
    // The restart ends once the totals went both ways: the join answers the
    // restart with its total, the host answers that 10 ms later.
    p.h.Buffer.clear();
    p.j.Buffer.clear();
    clickOn(p.h.Command3);
    waitFor(p, [&] {
        return !p.j.trans->isVisible() && !p.h.trans->isVisible() && boardOf(p.j) == QLatin1String(",,,,,,,,")
               && boardOf(p.h) == QLatin1String(",,,,,,,,") && p.h.Buffer.startsWith(kTotalPrefix)
               && p.j.Buffer.startsWith(kTotalPrefix) && p.h.Senddata->interval() == 0;
    }, "the restart did not go through");
}

int runPair(int rounds, quint32 seed)
{
    TestEnvironment env;   // a data folder of its own; sounds and boxes recorded
    if (qEnvironmentVariable("MIRELAK_SOUND_BACKEND") != QLatin1String("record"))
        sound::setBackend(sound::Backend::Real);   // sounds as the program plays them
    installEndRules();
    connectPair();
    Pair p{windows::get<host>(), windows::get<Join>()};
    QRandomGenerator random(seed);
    Counts counts;
    for (g_round = 1; g_round <= rounds; ++g_round)
        playRound(p, random, counts);
    std::printf("RESULT mode=pair rounds=%d moves=%d refused=%d scored=%d chats=%d histories=%d ok\n", rounds,
                counts.moves, counts.refused, counts.scored, counts.chats, counts.histories);
    unloadMatchWindows();
    return 0;
}

// The sound cues of both windows played in quick succession, at random
// moments, and the windows unloaded and loaded again now and then.
int runCues(int seconds, quint32 seed)
{
    TestEnvironment env;
    sound::setBackend(sound::Backend::Real);
    installEndRules();
    QRandomGenerator random(seed);
    QElapsedTimer clock;
    clock.start();
    int plays = 0, reloads = 0;
    while (clock.elapsed() < seconds * 1000) {
        MatchWindow& w = random.bounded(2) ? static_cast<MatchWindow&>(windows::get<host>())
                                           : static_cast<MatchWindow&>(windows::get<Join>());
        SoundPlayer* cues[] = {w.WIN, w.Lose, w.MeC, w.MEX, w.MEI, w.mess, w.OL};
        MatchWindow::play(cues[random.bounded(7)]);
        ++plays;
        bench::runFor(int(random.bounded(20)));
        if (random.bounded(200) == 0) {
            unloadMatchWindows();
            ++reloads;
        }
    }
    std::printf("RESULT mode=cues seconds=%d plays=%d reloads=%d ok\n", seconds, plays, reloads);
    std::fflush(stdout);
    unloadMatchWindows();
    return 0;
}

int runOne(bool isHost)
{
    installEndRules();
    MatchWindow& w = isHost ? static_cast<MatchWindow&>(windows::get<host>())
                            : static_cast<MatchWindow&>(windows::get<Join>());
    w.ownName()->setCaption(isHost ? QStringLiteral("Hana") : QStringLiteral("Joko"));
    QObject::connect(w.infox, &Label::Change, [&w] {
        std::printf("BANNER %s\n", qPrintable(w.infox->caption()));
        std::fflush(stdout);
    });
    // Runs after the window's own arrival handling.
    QObject::connect(w.data, &Socket::dataArrival, [&w] {
        if (w.Buffer.startsWith(kChatPrefix)) {
            std::printf("CHAT %s\n", qPrintable(w.Buffer));
            std::fflush(stdout);
        }
    });
    w.show();
    const int code = QApplication::exec();
    std::printf("EXIT %d\n", code);
    return code;
}

} // namespace

// Qt 6.4's PulseAudio back end may abort in its own exit-time clean-up,
// after the program has decided to end (a reply of the sound server handled
// on its thread while the static audio engine is torn down); seen with a
// sound server only. The tool leaves without that clean-up, so what it
// reports is about the windows.
[[noreturn]] void leave(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "pair";
    if (std::strcmp(mode, "pair") == 0 || std::strcmp(mode, "cues") == 0)
        bench::preferOffscreen();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirelak"));
    QApplication::setFont(windowFont());
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    const quint32 seed = argc > 3 ? quint32(std::atoi(argv[3])) : 1;
    if (std::strcmp(mode, "pair") == 0)
        leave(runPair(count > 0 ? count : 200, seed));
    if (std::strcmp(mode, "cues") == 0)
        leave(runCues(count > 0 ? count : 30, seed));
    if (std::strcmp(mode, "host") == 0 || std::strcmp(mode, "join") == 0)
        leave(runOne(std::strcmp(mode, "host") == 0));
    std::fprintf(stderr, "usage: %s pair [rounds] [seed] | cues [seconds] [seed] | host | join\n", argv[0]);
    return 2;
}
