#include "start/openi.h"

#include "common/settings.h"
#include "common/windows.h"
#include "platform/ui/browser.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "platform/runtimeerror.h"
#include "platform/ui/twips.h"
#include "start/abt.h"
#include "start/connectionerror.h"
#include "start/login.h"
#include "start/skin.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <array>
#include <chrono>

Q_LOGGING_CATEGORY(lcStart, "mirelak.start")

namespace {

// A place in the client area, given in twips.
QRect clientRect(int left, int top, int width, int height)
{
    return twipsRect(left, top, width, height).translated(openi::kBorder, openi::kBorder);
}

// The steps reached before the first paint wait here and are logged with
// it: logged as they come, the logging's own start would count in them.
struct StartStep {
    const char* name;
    double at;
};
std::array<StartStep, 16> earlySteps;
std::size_t earlyStepCount = 0;
bool firstPaintLogged = false;

void logStep(const char* step, double at)
{
    qCDebug(lcStart, "%s at %.3f", step, at);
}

} // namespace

void openi::logStartStep(const char* step)
{
    // Microseconds: several steps take a millisecond or less.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double at = std::chrono::duration<double, std::milli>(now).count();
    if (firstPaintLogged)
        logStep(step, at);
    else if (earlyStepCount < earlySteps.size())
        earlySteps[earlyStepCount++] = {step, at};
}

void openi::readAhead()
{
    // In the order the window asks for them: the window icon first, which
    // every window's form takes as it is made.
    readPicturesAhead({"icon_16", "icon_32", "icon", "openi_title", "openi_band", "T1", "openi_splash"});
    // On a thread of its own, beside the pictures': both threads slow the
    // making of the application object down for as long as they run, and
    // one thread for both would run longer.
    loadFontConfigurationAhead();
}

std::function<Form&()> openi::loadLogin = []() -> Form& { return windows::get<login>(); };

QString openi::introductionText()
{
    return QStringLiteral("Game ini adalah game duel antar pemain Mirelak diseluruh dunia. "
                          "Game ini dibuat di kota Salatiga, Jawa Tengah. "
                          "Pembuatnya adalah Bagas Wiranata. "
                          "Untuk memulai permainan silahkan klik Mulai. "
                          "Kunjungi juga situs kami di www.torvel.example.");
}

QString openi::creditsText()
{
    return QStringLiteral("Pimpinan: Rendra Kusumo. Programmer: Bagas Wiranata. "
                          "Desainer: Laras Pratiwi. Pendukung: Yoga Saputra, Melati Anggraini, "
                          "Ardi Nugroho. Penguji: Wisnu Hadiprojo. "
                          "Hak cipta \u00A9 2004 Torvel Online Games.");
}

openi::openi()
    : Form(6000 + twips(2 * kBorder), 7920 + twips(2 * kBorder), QString())
{
    logStartStep("form made");
    setObjectName(QStringLiteral("openi"));
    // No title bar, a thin border of our own, and no place in the taskbar.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    const QColor buttonFace = palette().color(QPalette::Button);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, buttonFace);
    setPalette(ground);
    setAutoFillBackground(true);
    centreWhenFirstShown();

    Timer1 = named(new Timer(this, 4000), "Timer1");

    // Back to front; the web view has a window of its own and lies above all.
    Image1 = named(new Picture(this, clientRect(120, 3240, 5700, 3000)), "Image1");
    Image1->setPicture(shippedPicture("openi_title"));
    Image2 = named(new Picture(this, clientRect(120, 6360, 5685, 795)), "Image2");
    Image2->setPicture(shippedPicture("openi_band"));
    T3 = named(new Picture(this, clientRect(4680, 7320, 1095, 435), true), "T3");
    T2 = named(new Picture(this, clientRect(3480, 7320, 1095, 435), true), "T2");
    T1 = named(new Picture(this, clientRect(2280, 7320, 1095, 435), true), "T1");
    const QPixmap normal = shippedPicture("T1");
    for (Picture* bitmap : {T1, T2, T3})
        bitmap->setPicture(normal);
    const LabelLook caption{.alignment = Qt::AlignHCenter};
    Play = named(new Label(this, clientRect(2280, 7440, 1095, 255), QStringLiteral("Mulai"), caption), "Play");
    Quit = named(new Label(this, clientRect(3480, 7440, 1095, 255), QStringLiteral("Keluar"), caption), "Quit");
    About = named(new Label(this, clientRect(4680, 7440, 1095, 255), QStringLiteral("Kreator"), caption), "About");
    Label1 = named(new Label(this, clientRect(120, 6360, 5775, 855), introductionText(),
                             {.backColor = buttonFace}),
                   "Label1");
    Label2 = named(new Label(this, clientRect(240, 7320, 2055, 255), QStringLiteral("Torvel Online Games"),
                             {.bold = true}),
                   "Label2");
    Label3 = named(new Label(this, clientRect(240, 7560, 1335, 255), QStringLiteral("Versi 1.0")), "Label3");
    DK = named(new Picture(this, clientRect(240, 3360, 5415, 2775), true), "DK");
    DK->setPicture(shippedPicture("openi_splash"));
    wb = named(new WebBrowser(this, clientRect(120, 120, 5775, 3015)), "wb");

    installSkin(*this, {{Play, T1}, {Quit, T2}, {About, T3}});
    connect(Timer1, &Timer::tick, this, &openi::Timer1_Timer);
    connect(Play, &Label::Click, this, &openi::Play_Click);
    connect(Quit, &Label::Click, this, &openi::Quit_Click);
    connect(About, &Label::Click, this, &openi::About_Click);
    connect(wb, &WebBrowser::loadFinished, this, [] {
        logStartStep("start page shown");
        // "Mulai" needs the transfer worker: it gets ready now, when
        // neither the window nor its page waits for it any more.
        inet::prepare();
    });
    // When each of the two windows is made on the screen (as the window is
    // first shown), for the start's step-by-step times.
    if (lcStart().isDebugEnabled()) {
        installEventFilter(this);
        wb->installEventFilter(this);
    }
    logStartStep("window made");
}

void openi::Form_Load()
{
    wb->navigate(settings::value(settings::Key::StartPageUrl));
    logStartStep("web view helper started");
}

void openi::Timer1_Timer()
{
    DK->hide();
    Timer1->setInterval(0);
    logStartStep("splash hidden");
}

void openi::Play_Click()
{
    try {
        // The login window loads the lobby, whose server is checked here at
        // once (at most a few seconds, the windows painting under a busy
        // cursor), so that a lobby out of reach keeps the start window.
        const inet::ReachCheckScope checkingTheLobby;
        Form& next = loadLogin();
        next.show();
        unload();
    } catch (const RuntimeError& e) {
        // The lobby's server out of reach is told; any other failure passes
        // silently. The start window stays for another try.
        if (!tellConnectionFailure(e))
            qCWarning(lcStart, "login window not loaded: error %d %s", e.number, qPrintable(e.description));
    }
}

void openi::Quit_Click()
{
    windows::endProgram();
}

void openi::About_Click()
{
    ABt& about = windows::get<ABt>();
    about.show();
    about.raise();
    about.activateWindow();
    Label1->setCaption(creditsText());
}

bool openi::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WinIdChange)
        logStartStep(watched == wb ? "web view's window made on the screen" : "window made on the screen");
    return Form::eventFilter(watched, event);
}

void openi::paintEvent(QPaintEvent* event)
{
    Form::paintEvent(event);
    // A raised dialog border, three pixels wide.
    QPainter painter(this);
    const QPalette& p = palette();
    const QColor topLeft[kBorder] = {p.color(QPalette::Button), p.color(QPalette::Light), p.color(QPalette::Button)};
    const QColor bottomRight[kBorder] = {p.color(QPalette::Shadow), p.color(QPalette::Dark), p.color(QPalette::Button)};
    for (int i = 0; i < kBorder; ++i) {
        const QRect r = rect().adjusted(i, i, -i, -i);
        painter.setPen(topLeft[i]);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight[i]);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
    if (!m_painted) {
        m_painted = true;
        logStartStep("first paint");
        firstPaintLogged = true;
        for (std::size_t i = 0; i < earlyStepCount; ++i)
            logStep(earlySteps[i].name, earlySteps[i].at);
        // Once the window's controls are painted as well, and the whole
        // window is on its way to the screen.
        QTimer::singleShot(0, this, [this] {
            logStartStep("first paint done");
            emit firstPaintDone();
        });
    }
}

void openi::mouseMoveEvent(QMouseEvent* event)
{
    // The border is no part of the window's background.
    if (rect().adjusted(kBorder, kBorder, -kBorder, -kBorder).contains(event->position().toPoint()))
        Form::mouseMoveEvent(event);
}
