// The web view helper: a small program that shows web pages for the web
// browser control (platform/browser.h). The control starts it and places its
// window inside the control's own, so the web engine lives in this process
// alone and goes away with the control.
//
//   mirelak-webview <window id or 0> <width> <height>
//
// The window id names an X11 window to draw in; 0 draws without a screen.
// Commands arrive on standard input, one a line:
//   navigate <url>
// Reports go to standard output, one a line:
//   title <text>            the page's title changed
//   loaded <1|0> <title>    a page finished loading (1) or failed (0)
// The window is shown once the first page has loaded, so the control's own
// ground shows until then. The helper ends when its input closes or the
// program that started it ends.
#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWebEngineView>
#include <QWindow>

#include <csignal>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    const pid_t starter = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != starter)
        return 0;
    if (argc != 4) {
        std::fprintf(stderr, "usage: mirelak-webview <window id or 0> <width> <height>\n");
        return 2;
    }

    // A window to draw in is an X11 window: the helper then runs on X11, as
    // the program that gave it does, whatever platform the environment names.
    if (QByteArray(argv[1]) != "0")
        qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The engine's start-up report is of no use to a player.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    const WId host = QByteArray(argv[1]).toULongLong();
    const int width = QByteArray(argv[2]).toInt(), height = QByteArray(argv[3]).toInt();

    QWebEngineView view;
    view.setWindowFlags(Qt::FramelessWindowHint);
    view.resize(width, height);
    QWindow* hostWindow = host != 0 ? QWindow::fromWinId(host) : nullptr;

    QObject::connect(&view, &QWebEngineView::titleChanged, [](const QString& title) { report("title", title); });
    QObject::connect(&view, &QWebEngineView::loadFinished, [&view, hostWindow](bool ok) {
        if (!view.isVisible()) {
            // Placed in the host window only now: the engine has set up its
            // drawing, which makes the window anew.
            view.winId();
            if (hostWindow)
                view.windowHandle()->setParent(hostWindow);
            view.move(0, 0);
            view.show();
        }
        report(ok ? "loaded 1" : "loaded 0", view.title());
    });

    // Commands on standard input; its end ends the helper.
    QByteArray pending;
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
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end);
            if (line.startsWith("navigate "))
                view.load(QUrl::fromEncoded(line.mid(9)));
        }
    });
    return app.exec();
}
