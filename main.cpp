#include "common/windows.h"
#include "match/matchwindow.h"
#include "platform/controls.h"
#include "platform/inet.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirelak"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mirelak Online"));
    QApplication::setFont(windowFont());
    // Hidden windows (the picture store, the chat history) keep nothing alive.
    Form::onNoWindowVisible = [] { QCoreApplication::quit(); };

    windows::get<host>().show();
    const int result = app.exec();
    // A lobby entry being removed as the last window closed still goes.
    inet::finishPending(5000);
    return result;
}
