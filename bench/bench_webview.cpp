// The bare references that bench/bench-start.sh sets beside the program,
// two programs built from this file:
//
//   bench_window          an empty Qt window of the start window's size;
//                         prints "first paint at <ms>" when it is painted,
//                         and before it the steps of its start that the
//                         program logs as well ("main at <ms>", ...)
//   bench_webview <url>   a plain QWebEngineView in its own process, of the
//                         start page's size, loading the url; prints
//                         "page shown at <ms>" when the page has loaded
//
// Times are milliseconds since the epoch, as the program logs its own. The
// window is built without the web engine, which would slow its start.
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#ifndef BENCH_WINDOW
#include <QWebEngineView>
#endif

#include <chrono>
#include <cstdio>

namespace {

// In milliseconds since the epoch to the microsecond, as the program logs
// the steps of its start.
void stamp(const char* what)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("%s at %.3f\n", what, std::chrono::duration<double, std::milli>(now).count());
    std::fflush(stdout);
}

} // namespace

#ifdef BENCH_WINDOW

class Window : public QWidget {
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange)
            stamp("window made on the screen");
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Button));
        if (!m_painted) {
            m_painted = true;
            stamp("first paint");
            QTimer::singleShot(0, this, [] { stamp("first paint done"); });
        }
    }

private:
    bool m_painted = false;
};

int main(int argc, char** argv)
{
    stamp("main");
    QApplication app(argc, argv);
    stamp("application made");
    Window window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window.resize(406, 534);
    stamp("window made");
    window.show();
    stamp("window shown");
    return app.exec();
}

#else

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_webview <url>\n");
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(385, 201);
    QObject::connect(&view, &QWebEngineView::loadFinished, [] { stamp("page shown"); });
    view.show();
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}

#endif
