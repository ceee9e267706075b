#include "common/windows.h"
#include "platform/controls.h"
#include "platform/inet.h"
#include "start/openi.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // No display name: Qt would add it to every window title.
    QApplication::setApplicationName(QStringLiteral("mirelak"));
    QApplication::setFont(windowFont());
    // Hidden windows (the picture store, the chat history) keep nothing alive.
    Form::onNoWindowVisible = [] { QCoreApplication::quit(); };

    windows::get<openi>().show();
    const int result = app.exec();
    // A lobby entry whose deletion is still running gets its chance to go.
    inet::finishPending(5000);
    return result;
}
