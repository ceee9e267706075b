// The start window: its layout, the splash, the button skin driven by the
// mouse through the window, "Mulai" (with a stand-in and with a failing load
// of the login window), "Keluar" and "Kreator". Its web view starts a helper
// program, kept in a private network.
#include "support/loopwatch.h"
#include "support/silentpeer.h"
#include "support/eventlog.h"
#include "support/testenv.h"

#include "common/settings.h"
#include "common/windows.h"
#include "platform/ui/browser.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "platform/ui/msgbox.h"
#include "platform/runtimeerror.h"
#include "platform/sound/soundplayer.h"
#include "platform/ui/twips.h"
#include "start/abt.h"
#include "start/im.h"
#include "start/login.h"
#include "start/openi.h"
#include "lobby/kuvo.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// A place of the client area in twips, as a point or a rectangle of the
// window (the client area lies inside the window's border).
QRect clientRect(int left, int top, int width, int height)
{
    return twipsRect(left, top, width, height).translated(openi::kBorder, openi::kBorder);
}

QPoint clientPoint(int xPixel, int yPixel)
{
    return QPoint(xPixel + openi::kBorder, yPixel + openi::kBorder);
}

// The skin a bitmap shows, by role.
QString skinOf(const Picture* bitmap)
{
    const IM& store = pictureStore();
    const QPixmap& shown = bitmap->picture();
    const std::pair<const QPixmap*, const char*> skins[] = {
        {&store.T1, "normal"}, {&store.T2, "hover"}, {&store.T3, "pressed"}};
    for (auto [skin, name] : skins)
        if (skin->cacheKey() == shown.cacheKey())
            return QString::fromLatin1(name);
    // At design the bitmaps hold their own copy of the normal picture.
    if (shown.toImage() == store.T1.toImage())
        return QStringLiteral("normal");
    return QStringLiteral("other");
}

QString skinsOf(const openi& w)
{
    return skinOf(w.T1) + QLatin1Char(',') + skinOf(w.T2) + QLatin1Char(',') + skinOf(w.T3);
}

// Stands in for the login window, whose load also loads the lobby: "Mulai"
// needs a window to load and show. (tests/tst_net_gui_start.sh goes the
// whole way, with a lobby server.)
class LoginStandIn : public Form {
public:
    LoginStandIn() : Form(7470, 5130, QStringLiteral("Login Mirelak Online 1.0")) {}
};

} // namespace

class TestStart : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;
    std::function<Form&()> realLoadLogin;
    int endRequests = 0;

    openi& showStartWindow()
    {
        openi& w = windows::get<openi>();
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            qWarning("start window not exposed");
        return w;
    }

private slots:
    void initTestCase()
    {
        realLoadLogin = openi::loadLogin;
        windows::endProgram = [this] { ++endRequests; };
    }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        endRequests = 0;
    }

    void cleanup()
    {
        openi::loadLogin = realLoadLogin;
        windows::unload<openi>();
        windows::unload<ABt>();
        windows::unload<LoginStandIn>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.reset();
    }

    void layout()
    {
        openi& w = windows::get<openi>();
        // No caption and no title bar, a three-pixel border, not in the taskbar.
        QVERIFY(w.caption().isEmpty());
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QCOMPARE(openi::kBorder * kTwipsPerPixel, 45);
        QCOMPARE(w.size(), QSize(px(6000), px(7920)) + QSize(6, 6));
        QCOMPARE(w.palette().color(QPalette::Window), w.palette().color(QPalette::Button));

        QCOMPARE(w.Timer1->interval(), 4000);
        QVERIFY(w.Timer1->enabled());
        QCOMPARE(w.wb->geometry(), clientRect(120, 120, 5775, 3015));
        QCOMPARE(w.DK->geometry(), clientRect(240, 3360, 5415, 2775));
        QVERIFY(w.DK->stretch());
        QCOMPARE(w.DK->picture().size(), QSize(361, 185));
        QVERIFY(w.DK->isVisibleTo(&w));
        QCOMPARE(w.Image1->geometry(), clientRect(120, 3240, 5700, 3000));
        QCOMPARE(w.Image1->picture().size(), QSize(380, 200));
        QCOMPARE(w.Image2->geometry(), clientRect(120, 6360, 5685, 795));
        QCOMPARE(w.Image2->picture().size(), QSize(379, 53));

        struct Text {
            Label* label;
            QRect place;
            const char* caption;
        };
        const Text texts[] = {
            {w.Label3, clientRect(240, 7560, 1335, 255), "Versi 1.0"},
            {w.Label2, clientRect(240, 7320, 2055, 255), "Torvel Online Games"},
            {w.Play, clientRect(2280, 7440, 1095, 255), "Mulai"},
            {w.Quit, clientRect(3480, 7440, 1095, 255), "Keluar"},
            {w.About, clientRect(4680, 7440, 1095, 255), "Kreator"},
        };
        for (const Text& t : texts) {
            QCOMPARE(t.label->geometry(), t.place);
            QCOMPARE(t.label->caption(), QString::fromUtf8(t.caption));
            QVERIFY(!t.label->autoFillBackground());
        }
        QVERIFY(w.Label2->font().bold());
        QVERIFY(!w.Label3->font().bold());
        for (Label* caption : {w.Play, w.Quit, w.About})
            QVERIFY(caption->alignment() & Qt::AlignHCenter);
        QCOMPARE(w.Label1->geometry(), clientRect(120, 6360, 5775, 855));
        QVERIFY(w.Label1->autoFillBackground());
        QCOMPARE(w.Label1->palette().color(QPalette::Window), w.palette().color(QPalette::Button));

        // The introduction: five sentences, the first and the fourth as given.
        const QString intro = w.Label1->caption();
        QCOMPARE(intro, openi::introductionText());
        const QStringList sentences = intro.split(QStringLiteral(". "));
        QCOMPARE(sentences.size(), 5);
        QCOMPARE(sentences[0] + '.', QString("Game ini adalah game duel antar pemain Mirelak diseluruh dunia."));
        QCOMPARE(sentences[3] + '.', QString("Untuk memulai permainan silahkan klik Mulai."));
        QVERIFY(!intro.contains('\n'));

        // Bitmaps: stretched, at their places, all normal.
        QCOMPARE(w.T1->geometry(), clientRect(2280, 7320, 1095, 435));
        QCOMPARE(w.T2->geometry(), clientRect(3480, 7320, 1095, 435));
        QCOMPARE(w.T3->geometry(), clientRect(4680, 7320, 1095, 435));
        for (Picture* bitmap : {w.T1, w.T2, w.T3})
            QVERIFY(bitmap->stretch());
        QCOMPARE(skinsOf(w), QString("normal,normal,normal"));

        // Front to back where the controls overlap.
        QCOMPARE(w.childAt(clientPoint(100, 300)), w.DK);
        QCOMPARE(w.childAt(clientPoint(10, 220)), w.Image1);          // outside the splash
        QCOMPARE(w.childAt(clientPoint(100, 450)), w.Label1);         // over Image2
        QCOMPARE(w.childAt(clientPoint(188, 504)), w.Play);           // over T1
        QCOMPARE(w.childAt(clientPoint(188, 490)), w.T1);             // band above the caption
        QCOMPARE(w.childAt(clientPoint(100, 100)), w.wb);
        QCOMPARE(w.childAt(clientPoint(396, 300)), nullptr);          // bare background
    }

    // The raised border, three pixels wide, read from a grab of the window
    // along the middle of each edge: light above and left, dark below and
    // right, its outermost line on the window's outermost pixels.
    void border_data()
    {
        QTest::addColumn<QString>("edge");
        QTest::addColumn<int>("depth");   // 0: the window's outermost pixel
        QTest::addColumn<int>("role");    // QPalette::ColorRole
        const std::pair<int, QPalette::ColorRole> lightEdge[] = {
            {0, QPalette::Button}, {1, QPalette::Light}, {2, QPalette::Button}};
        const std::pair<int, QPalette::ColorRole> darkEdge[] = {
            {0, QPalette::Shadow}, {1, QPalette::Dark}, {2, QPalette::Button}};
        for (const char* edge : {"left", "top"})
            for (auto [depth, role] : lightEdge)
                QTest::addRow("%s %d", edge, depth) << edge << depth << int(role);
        for (const char* edge : {"right", "bottom"})
            for (auto [depth, role] : darkEdge)
                QTest::addRow("%s %d", edge, depth) << edge << depth << int(role);
    }

    void border()
    {
        QFETCH(QString, edge);
        QFETCH(int, depth);
        QFETCH(int, role);
        openi& w = showStartWindow();
        const QImage shot = w.grab().toImage();
        QCOMPARE(shot.size(), w.size());
        const int midX = shot.width() / 2, midY = shot.height() / 2;
        const QPoint at = edge == "left" ? QPoint(depth, midY)
                        : edge == "top" ? QPoint(midX, depth)
                        : edge == "right" ? QPoint(shot.width() - 1 - depth, midY)
                                          : QPoint(midX, shot.height() - 1 - depth);
        QCOMPARE(shot.pixelColor(at).name(), w.palette().color(QPalette::ColorRole(role)).name());
    }

    void centredOnTheScreen()
    {
        openi& w = showStartWindow();
        QCOMPARE(w.frameGeometry().center(), w.screen()->availableGeometry().center());
    }

    // The splash goes with the one tick of the 4000 ms timer armed at the
    // window's load, never before.
    void splashHiddenAfterFourSeconds()
    {
        QElapsedTimer sinceLoad;
        sinceLoad.start();
        openi& w = showStartWindow();
        QCOMPARE(w.Timer1->interval(), 4000);
        QVERIFY(w.DK->isVisible());
        EventLog log;
        log.watch(w.Timer1, "Timer1");
        log.watchShown(w.DK, "DK");
        qint64 tickedAt = -1;
        connect(w.Timer1, &Timer::tick, this, [&] { tickedAt = sinceLoad.elapsed(); });
        QTRY_VERIFY_WITH_TIMEOUT(!w.DK->isVisible(), kPatience);
        QCOMPARE(log.events(), (QStringList{"DK hidden", "Timer1 0", "Timer1 ticked"}));
        QVERIFY2(tickedAt >= 4000, qPrintable(QString::number(tickedAt)));
        QVERIFY(w.Image1->isVisible());
    }

    void mulaiBeforeTheSplashTimer()
    {
        openi::loadLogin = []() -> Form& { return windows::get<LoginStandIn>(); };
        openi& w = showStartWindow();
        QSignalSpy ticks(w.Timer1, &Timer::tick);
        QPointer<openi> start(&w);
        clickOn(w.Play);
        QVERIFY(windows::loaded<LoginStandIn>());
        QVERIFY(windows::get<LoginStandIn>().isVisible());
        QVERIFY(!windows::loaded<openi>());
        QTRY_VERIFY(start.isNull());
        // Past the time the splash timer would have ticked, had the window stayed.
        QTest::qWait(4300);
        QCOMPARE(ticks.count(), 0);
        QVERIFY(windows::get<LoginStandIn>().isVisible());
    }

    void skin_data()
    {
        // Steps: "<move|press|release> <place>"; places are the captions
        // (About2 another point of "Kreator"), two points of bare background,
        // the band of T2 above its caption, the title picture and the web
        // view. A move to where the pointer already is would be no move.
        // Expected: the skins of T1, T2, T3, and the requests to end.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("skins");
        QTest::addColumn<int>("ends");
        auto row = [](const char* name, const char* steps, const char* skins, int ends = 0) {
            QTest::newRow(name) << QString::fromLatin1(steps).split(QLatin1String(", ")) << QString(skins) << ends;
        };
        row("move over Keluar", "move Quit", "normal,hover,normal");
        row("press on Keluar", "press Quit", "normal,pressed,normal");
        row("press on Keluar, drag away", "press Quit, move background", "normal,hover,normal");
        row("... release away: no click", "press Quit, move background, release background", "normal,hover,normal");
        row("... then move over background", "press Quit, move background, release background, move corner",
            "normal,normal,normal");
        row("press and release on Kreator", "press About, release About", "normal,normal,pressed");
        row("... then move over it", "press About, release About, move About2", "normal,normal,hover");
        row("caption onto its own bitmap", "move Quit, move band", "normal,hover,normal");
        row("caption onto pictures and web view", "move Quit, move title, move web", "normal,hover,normal");
        row("hover two captions", "move Play, move About", "hover,normal,hover");
        row("background resets all", "move Play, move Quit, move background", "normal,normal,normal");
        row("held: moves go to the pressed caption", "press Quit, move About, move background",
            "normal,hover,normal");
        row("press and release on Keluar", "press Quit, release Quit", "normal,pressed,normal", 1);
    }

    void skin()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, skins);
        QFETCH(int, ends);
        openi& w = showStartWindow();
        auto centre = [&w](QWidget* control) { return control->mapTo(&w, control->rect().center()); };
        const QHash<QString, QPoint> places = {
            {"Play", centre(w.Play)},
            {"Quit", centre(w.Quit)},
            {"About", centre(w.About)},
            {"About2", centre(w.About) + QPoint(10, 0)},
            {"background", clientPoint(396, 300)},
            {"corner", clientPoint(200, 523)},
            {"band", clientPoint(268, 490)},
            {"title", clientPoint(100, 412)},
            {"web", clientPoint(100, 100)},
        };
        // Through the window system, as a player's mouse: the control under
        // the pointer gets the event, and the one pressed keeps the mouse
        // until the release.
        QWindow* window = w.windowHandle();
        for (const QString& step : steps) {
            const QString action = step.section(' ', 0, 0);
            const QPoint at = places.value(step.section(' ', 1));
            if (action == "move")
                QTest::mouseMove(window, at);
            else if (action == "press")
                QTest::mousePress(window, Qt::LeftButton, {}, at);
            else
                QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        }
        QCOMPARE(skinsOf(w), skins);
        QCOMPARE(endRequests, ends);
    }

    void keluarEndsAtOnce()
    {
        openi& w = showStartWindow();
        clickOn(w.Quit);
        QCOMPARE(endRequests, 1);
        // No closing step: the window is left as it was.
        QVERIFY(windows::loaded<openi>());
        QVERIFY(w.isVisible());
    }

    void kreatorTwicePlaysOnce()
    {
        const QString music = QCoreApplication::applicationDirPath() + QStringLiteral("/AB.MID");
        openi& w = showStartWindow();
        clickOn(w.About);
        QVERIFY(windows::loaded<ABt>());
        QPointer<ABt> about(&windows::get<ABt>());
        QVERIFY(about->isVisible());
        QCOMPARE(w.Label1->caption(), openi::creditsText());
        clickOn(w.About);
        QCOMPARE(&windows::get<ABt>(), about.data());
        QCOMPARE(w.Label1->caption(), openi::creditsText());
        QCOMPARE(cueLog(), QStringList({"AB Open", "AB Prev", "AB Play"}));
        for (const sound::Record& r : sound::recorded())
            QCOMPARE(r.fileName, music);

        // Closed, then "Kreator" again: a fresh window, the music anew.
        clickAt(about, QPoint(190, 100));
        QTRY_VERIFY(about.isNull());
        clickOn(w.About);
        QVERIFY(windows::get<ABt>().isVisible());
        QCOMPARE(playedCues(), QStringList({"AB", "AB"}));
    }

    void creditsText()
    {
        // One run of text: the five roles in order, each followed by a colon
        // and names, then the year and the maker.
        const QString credits = openi::creditsText();
        QVERIFY(!credits.contains('\n'));
        const QRegularExpression shape(QStringLiteral(
            "^Pimpinan: [^:]+ Programmer: [^:]+ Desainer: [^:]+ Pendukung: [^:]+ Penguji: [^:]+"
            " 20\\d\\d Torvel Online Games\\.$"));
        QVERIFY2(shape.match(credits).hasMatch(), qPrintable(credits));
    }

    // "Mulai" with the lobby's server silent (connection attempts get no
    // answer at all): the real login window's load checks the server and
    // waits at most the check's few seconds, while the start window keeps
    // painting under a busy cursor; then the connection error message, and
    // the start window stays, with no login or lobby window left behind.
    void mulaiWithTheLobbySilent()
    {
        SilentPeer silent;
        QVERIFY(silent.create());
        settings::setOverride(settings::Key::LobbyServer, SilentPeer::address() + QStringLiteral(":2121"));
        inet::setBackend(inet::Backend::Real);
        openi& w = showStartWindow();
        const WaitSight sight(&w);
        LoopWatch watch;
        watch.start();
        QElapsedTimer clock;
        clock.start();
        clickOn(w.Play);
        const qint64 elapsed = clock.elapsed();
        watch.stop();
        measured(QStringLiteral("told after %1 ms; %2").arg(elapsed).arg(watch.summary()));

        QCOMPARE(msgbox::recordedBoxes().size(), 1);
        QCOMPARE(msgbox::recordedBoxes().first().title, QString("Internetr Bermasalah!"));
        QVERIFY2(elapsed >= inet::reachTimeoutMs - 100 && elapsed < 20000, qPrintable(QString::number(elapsed)));
        QVERIFY2(watch.longestGapMs() < kGapBoundMs, qPrintable(watch.summary()));
        QVERIFY(sight.busyCursorSeen());
        QVERIFY(sight.paints() > 0);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(w.isVisible());
        QVERIFY(!windows::loaded<login>());
        QVERIFY(!windows::loaded<Kuvo>());
    }

    void connectionError_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("told");
        QTest::newRow("server out of reach") << 35754 << true;
        QTest::newRow("any other failure") << 5 << false;
    }

    void connectionError()
    {
        QFETCH(int, number);
        QFETCH(bool, told);
        // The login window's load fails as when the lobby cannot be reached.
        openi::loadLogin = [number]() -> Form& { throw RuntimeError{number, QStringLiteral("gagal")}; };
        openi& w = showStartWindow();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            clickOn(w.Play);
            QCOMPARE(msgbox::recordedBoxes().size(), told ? attempt : 0);
            QVERIFY(windows::loaded<openi>());
            QVERIFY(w.isVisible());
            QVERIFY(!windows::loaded<LoginStandIn>());
        }
        if (!told)
            return;
        const msgbox::Box box = msgbox::recordedBoxes().first();
        QCOMPARE(box.prompt, QString("Internet tidak tersambung!\r\nSilahkan melakukan koneksi ke Internet terlebih dahulu"));
        QCOMPARE(box.icon, msgbox::Icon::Critical);
        QCOMPARE(box.title, QString("Internetr Bermasalah!"));
        QVERIFY(box.modal);
    }
};

QTEST_MAIN(TestStart)
#include "tst_net_start.moc"
