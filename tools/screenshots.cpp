// Screenshots of the program's windows, as PNG files:
//   start_splash.png  the start window with its page, the splash still shown
//   start_title.png   the same window after four seconds: the title picture
//   about.png         the about window
//   login_host.png    the login window with a name, on TUAN
//   login_join.png    the login window on TAMU with a host address typed
//   host_waiting.png  a new host window, waiting for a joiner
//   join_new.png      a new join window whose connection attempt failed
//   scored.png        host and join side by side after the host scored a line
//   chat.png          host and join side by side, both speech bubbles showing
//
//   screenshots [folder=screenshots]
//
// Meant for a real display (scripts/screenshots.sh runs it under Xvfb inside
// a private network namespace: the host window listens on the match port).
#include "bench/benchsupport.h"

#include "lobby/kuvo.h"
#include "platform/ui/browser.h"
#include "platform/ui/msgbox.h"
#include "start/abt.h"
#include "start/login.h"
#include "start/openi.h"
#include "support/matchwindows.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

const QString kHostName = QStringLiteral("Hana");
const QString kJoinName = QStringLiteral("Joko");

// Gap between windows placed side by side, and the caption strip above each.
constexpr int kGap = 16;
constexpr int kCaptionHeight = 22;

QDir outputFolder;

void expect(bool reached, const char* what)
{
    if (!reached)
        bench::fail(what);
}

void waitUntil(const std::function<bool()>& done, const char* what)
{
    expect(bench::runUntil(done, 10000), what);
}

void showAt(Form& w, int x)
{
    w.move(x, 0);
    w.show();
    expect(QTest::qWaitForWindowExposed(&w), "a window was not exposed");
}

// A window as it is seen. A web view's page is drawn by another program
// into the window, so such a window is read back from the screen.
QPixmap shotOf(Form* w)
{
    if (w->findChild<WebBrowser*>() && QGuiApplication::platformName() == QLatin1String("xcb"))
        return w->screen()->grabWindow(w->winId());
    return w->grab();
}

// The windows side by side, each under a strip with its caption, as on the
// screen where they were placed.
void save(const QString& file, const std::vector<Form*>& windows)
{
    // Let the renderers and any pending paint catch up.
    bench::runFor(150);
    int width = kGap * int(windows.size() + 1), height = 0;
    std::vector<QPixmap> shots;
    for (Form* w : windows) {
        shots.push_back(shotOf(w));
        width += shots.back().width();
        height = std::max(height, shots.back().height());
    }
    QImage image(width, height + kCaptionHeight + 2 * kGap, QImage::Format_RGB32);
    image.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(windowFont(9));
    int x = kGap;
    for (size_t k = 0; k < windows.size(); ++k) {
        const QString caption = windows[k]->caption();
        painter.drawText(QRect(x, kGap, shots[k].width(), kCaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         caption.isEmpty() ? QStringLiteral("(%1, no caption)").arg(windows[k]->objectName())
                                           : caption);
        painter.drawPixmap(x, kGap + kCaptionHeight, shots[k]);
        x += shots[k].width() + kGap;
    }
    painter.end();
    const QString path = outputFolder.filePath(file);
    expect(image.save(path), "a screenshot could not be written");
    std::printf("wrote %s\n", qPrintable(path));
}

host& loadHost(int x)
{
    host& h = windows::get<host>();
    h.Oname->setCaption(kHostName);
    showAt(h, x);
    return h;
}

Join& loadJoin(int x)
{
    Join& j = windows::get<Join>();
    j.Xname->setCaption(kJoinName);
    showAt(j, x);
    return j;
}

void closeWindows()
{
    unloadMatchWindows();
    bench::runFor(200);
}

// The start window once its page is shown, with the splash and, after
// four seconds, without it; then "Kreator" and the about window.
void startWindow()
{
    openi& w = windows::get<openi>();
    bool shown = false;
    QObject::connect(w.wb, &WebBrowser::loadFinished, [&shown] { shown = true; });
    showAt(w, 0);
    waitUntil([&] { return shown; }, "the start page did not load");
    bench::runFor(500);
    expect(w.DK->isVisible(), "the splash was gone before its time");
    save(QStringLiteral("start_splash.png"), {&w});
    waitUntil([&] { return !w.DK->isVisible(); }, "the splash was not hidden");
    save(QStringLiteral("start_title.png"), {&w});

    clickOn(w.About);
    ABt& about = windows::get<ABt>();
    expect(QTest::qWaitForWindowExposed(&about), "the about window was not exposed");
    save(QStringLiteral("about.png"), {&about});
    about.unload();
    w.unload();
    bench::runFor(200);
}

// The login window with a name, in host mode and in join mode.
void loginWindow()
{
    login& w = windows::get<login>();
    showAt(w, 0);
    w.UN->setText(QStringLiteral("Sari Dewi"));
    save(QStringLiteral("login_host.png"), {&w});
    clickOn(w.Image2);
    w.HO->setText(QStringLiteral("192.168.1.20"));
    save(QStringLiteral("login_join.png"), {&w});
    w.unload();
    windows::unload<Kuvo>();
    bench::runFor(200);
}

// A new host window: overlay and waiting banner over the empty board.
void hostWaiting()
{
    host& h = loadHost(0);
    waitUntil([&] { return shownPicture(h.cell[8]->picture()) == "N"; }, "the host board was not drawn");
    save(QStringLiteral("host_waiting.png"), {&h});
    closeWindows();
}

// A new join window with no host to reach: the failure is told in a
// (recorded) message box; the window itself stays as it was made.
void joinNew()
{
    msgbox::clearRecorded();
    Join& j = loadJoin(0);
    waitUntil([] { return !msgbox::recorded().isEmpty(); }, "the failed connection was not reported");
    std::printf("join_new: recorded message: %s\n", qPrintable(msgbox::recorded().first()));
    save(QStringLiteral("join_new.png"), {&j});
    closeWindows();
}

// One move by clicking the mover's cell; waits until the other window has it.
void move(MatchWindow& mover, MatchWindow& other, const char* cell)
{
    clickOn(cellOf(mover, cell));
    // The outcome check may turn the mark into a scored one before we look.
    const QString mark = ownMark(mover.role());
    const auto arrived = [&] {
        const QString state = stateOf(other, cell)->text();
        return state == mark || state == scoredMark(mark);
    };
    if (bench::runUntil(arrived, 5000))
        return;
    auto describe = [](MatchWindow& w) {
        QStringList states;
        for (TextBox* s : w.cellState)
            states << s->text();
        std::printf("%s: board [%s] cells %s buffer \"%s\" link %d\n", qPrintable(w.objectName()),
                    qPrintable(states.join(',')), allCellsEnabled(w, true) ? "enabled" : "not all enabled",
                    qPrintable(w.Buffer), int(w.data->state()));
    };
    std::printf("move %s %s did not arrive\n", qPrintable(mover.objectName()), cell);
    describe(mover);
    describe(other);
    bench::fail("a move did not arrive");
}

// O on A1, B2, C3 against X on B1 and C1: the host scores the diagonal.
void scored(host& h, Join& j)
{
    move(h, j, "A1");
    move(j, h, "B1");
    move(h, j, "B2");
    move(j, h, "C1");
    move(h, j, "C3");
    waitUntil([&] { return h.infox->isVisible() && j.infox->isVisible(); }, "no banner after the line");
    waitUntil([&] { return shownPicture(cellOf(h, "C3")->picture()) == "O2"
                           && shownPicture(cellOf(j, "C3")->picture()) == "O2"; },
              "the scored marks were not drawn");
    // The own totals show the new score at the next tick of Timer6.
    waitUntil([&] { return h.WRL->caption() == "1" && j.WRL->caption() == "-1"; },
              "the totals did not change");
    std::printf("scored: host banner \"%s\", join banner \"%s\"\n", qPrintable(h.infox->caption()),
                qPrintable(j.infox->caption()));
    save(QStringLiteral("scored.png"), {&h, &j});
}

// Both players chat while a new round is under way; captured once both
// texts are typed out, while the bubbles are held.
void chat(host& h, Join& j)
{
    clickOn(h.Command3);
    // The restart is over once the join board is drawn empty and the host's
    // answer to the join's total has arrived there.
    waitUntil([&] { return !j.trans->isVisible() && shownPicture(cellOf(j, "A1")->picture()) == "N"
                           && j.Buffer.startsWith(kTotalPrefix); },
              "the restart did not reach the join window");
    // The restart keeps the turn lock: the join window, which did not make
    // the last move, opens the new round.
    move(j, h, "B2");
    move(h, j, "A3");

    h.Text1->setText(QStringLiteral("Halo Joko, main lagi?"));
    clickOn(h.Command1);
    bench::runFor(300);
    j.Text1->setText(QStringLiteral("Ayo! Sekarang aku menang."));
    clickOn(j.Command1);
    auto bubblesHeld = [](MatchWindow& w) {
        return w.Timer2->interval() == 0 && w.Timer4->interval() > 0 && w.Timer1->interval() == 0
               && w.Timer3->interval() > 0;
    };
    waitUntil([&] { return bubblesHeld(h) && bubblesHeld(j); }, "the chat texts were not typed out");
    save(QStringLiteral("chat.png"), {&h, &j});
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(windowFont());
    outputFolder = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    expect(outputFolder.mkpath(QStringLiteral(".")), "the output folder could not be made");
    TestEnvironment env;

    startWindow();
    loginWindow();
    hostWaiting();
    joinNew();

    host& h = loadHost(0);
    Join& j = loadJoin(h.frameGeometry().width() + kGap);
    waitUntil([&] { return h.Xname->caption() == kJoinName && j.Oname->caption() == kHostName; },
              "the opening exchange did not finish");
    scored(h, j);
    chat(h, j);
    closeWindows();
    return 0;
}
