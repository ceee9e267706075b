// The web view helper: a small program that shows web pages for the web
// browser control (platform/ui/browser.h). The control starts it, often before
// its window is painted, and places the helper's window inside its own, so
// the web engine lives in this process alone and goes away with the control.
// The helper loads, then waits for its first command before it starts.
//
//   mirelak-webview
//
// Commands arrive on standard input, one a line:
//   ground <#rrggbb>                   the page's ground until it paints
//   navigate <url>
//   place <window id or 0> <width> <height>
//                                      where the page is shown: inside that
//                                      window, or (0) without a screen;
//                                      a window given is an X11 window, and
//                                      the program then starts the helper
//                                      on X11
// Reports go to standard output, one a line:
//   title <text>            the page's title changed
//   loaded <1|0> <title>    a page finished loading (1) or failed (0) and is
//                           shown where it was placed
// The window is shown once the first page has loaded and its place is known,
// so the control's own ground shows until then. The helper ends when its
// input closes or the program that started it ends.
//
// Its pages are small and local more often than not: it draws them in
// software, which starts much sooner (startLight()).
#include <QApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void report(const char* what, const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::printf("%s %s\n", what, line.toUtf8().constData());
    std::fflush(stdout);
}

// Software drawing without OpenGL or a GPU process, and no zygote for
// unsandboxed processes (it serves only utility processes, which then start
// on their own when needed): the engine starts much sooner. The renderers'
// sandbox is as before.
void startLight()
{
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            flags + (flags.isEmpty() ? "" : " ") + "--disable-gpu --no-unsandboxed-zygote");
}

// The page's view and where it goes.
class Page {
public:
    Page()
    {
        m_view.setWindowFlags(Qt::FramelessWindowHint);
        QObject::connect(&m_view, &QWebEngineView::titleChanged,
                         [](const QString& title) { report("title", title); });
        QObject::connect(&m_view, &QWebEngineView::loadFinished, [this](bool ok) {
            m_loaded = ok;
            showWhenReady();
        });
    }

    void command(const QByteArray& line)
    {
        if (line.startsWith("navigate ")) {
            m_view.load(QUrl::fromEncoded(line.mid(9)));
        } else if (line.startsWith("ground ")) {
            const QColor ground(QString::fromLatin1(line.mid(7)));
            if (ground.isValid())
                m_view.page()->setBackgroundColor(ground);
        } else if (line.startsWith("place ")) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() != 4 || m_host)
                return;
            const WId window = words[1].toULongLong();
            m_host = window != 0 ? QWindow::fromWinId(window) : nullptr;
            m_view.resize(words[2].toInt(), words[3].toInt());
            showWhenReady();
        }
    }

private:
    // Shows the page once it has loaded and its place is known; reports
    // each load once the page is shown.
    void showWhenReady()
    {
        if (!m_loaded || !m_host)
            return;
        if (!m_view.isVisible()) {
            // Placed in the host window only now: the engine has set up its
            // drawing, which makes the window anew.
            m_view.winId();
            if (*m_host)
                m_view.windowHandle()->setParent(*m_host);
            m_view.move(0, 0);
            m_view.show();
        }
        report(*m_loaded ? "loaded 1" : "loaded 0", m_view.title());
        m_loaded.reset();
    }

    QWebEngineView m_view;
    std::optional<bool> m_loaded;        // a load finished, not yet reported
    std::optional<QWindow*> m_host;      // where to show; null: no screen
};

} // namespace

int main(int argc, char** argv)
{
    const pid_t starter = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != starter)
        return 0;
    if (argc != 1) {
        std::fprintf(stderr, "usage: mirelak-webview (commands on standard input)\n");
        return 2;
    }

    // Nothing starts before the first command: the program sends its
    // commands once its window has been painted, and on a busy machine the
    // engine's start would hold that first paint up.
    QByteArray pending;
    for (char chunk[4096]; !pending.contains('\n');) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n == 0 || (n < 0 && errno != EINTR))
            return 0;
        if (n > 0)
            pending.append(chunk, n);
    }

    startLight();
    QApplication app(argc, argv);
    // The engine's start-up report is of no use to a player.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    Page page;

    // Commands on standard input; its end ends the helper.
    const auto run = [&] {
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            page.command(pending.left(end));
    };
    run();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            // exit, not quit: a quit would first try to close the host window.
            QCoreApplication::exit(0);
            return;
        }
        pending.append(chunk, n);
        run();
    });
    return app.exec();
}
