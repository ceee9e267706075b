// The bare references that bench/bench-start.sh sets beside the program,
// two programs built from this file:
//
//   bench_window          an empty Qt window of the start window's size;
//                         prints "first paint at <ms>" when it is painted
//   bench_webview <url>   a plain QWebEngineView in its own process, of the
//                         start page's size, loading the url; prints
//                         "page shown at <ms>" when the page has loaded
//
// Times are milliseconds since the epoch, as the program logs its own. The
// window is built without the web engine, which would slow its start.
#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QWidget>
#ifndef BENCH_WINDOW
#include <QWebEngineView>
#endif

#include <cstdio>

namespace {

void stamp(const char* what)
{
    std::printf("%s at %lld\n", what, QDateTime::currentMSecsSinceEpoch());
    std::fflush(stdout);
}

} // namespace

#ifdef BENCH_WINDOW

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Button));
        if (!m_painted) {
            m_painted = true;
            stamp("first paint");
        }
    }

private:
    bool m_painted = false;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window.resize(406, 534);
    window.show();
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
