#include "common/settings.h"
#include "common/windows.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "platform/ui/qtplatform.h"
#include "start/openi.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    openi::logStartStep("main");
    // The start window's pictures and the fonts are read while Qt starts.
    openi::readAhead();
    // X11 where the desktop offers it, also on Wayland (platform/ui/qtplatform.h).
    chooseQtPlatform();
    openi::logStartStep("read-ahead started");
    QApplication app(argc, argv);
    openi::logStartStep("application made");
    // No display name: Qt would add it to every window title.
    QApplication::setApplicationName(QStringLiteral("mirelak"));
    QApplication::setFont(windowFont());
    // Hidden windows (the picture store, the chat history) keep nothing alive.
    // Qt's own rule ends the program when a message box closes over the
    // start window (a tool window, which Qt does not count); the program's
    // rule is ours alone.
    QApplication::setQuitOnLastWindowClosed(false);
    Form::onNoWindowVisible = [] { windows::endProgram(); };

    openi::logStartStep("application set up");
    openi& start = windows::get<openi>();
    // A setting that cannot be used is told in the log, which can wait
    // until the window is on the screen.
    QObject::connect(&start, &openi::firstPaintDone, &app, &settings::logUnusableValues);
    start.show();
    openi::logStartStep("window shown");
    const int result = app.exec();
    // A lobby entry whose deletion is still running gets its chance to go.
    inet::finishPending(5000);
    // Everything the program keeps is saved by now. The process ends here at
    // once, without waiting for the sound output's thread (which may still
    // be trying to reach a sound server).
    std::fflush(nullptr);
    std::_Exit(result);
}
