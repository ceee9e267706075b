#pragma once
// Which Qt platform the program runs on.
//
// On a Wayland desktop Qt picks its Wayland platform by itself whenever that
// plugin is installed. A Wayland client cannot place its own windows, and the
// web browser control cannot hold the web view helper's window there, so the
// start page would never show. Such a desktop runs an X server beside it
// (XWayland), where both work as on an X11 desktop: the program goes there.
#include <QProcessEnvironment>
#include <QString>

// The platform to ask Qt for, given the program's environment: X11, with Qt's
// Wayland platform behind it in case the X server cannot be reached, when an
// X display is set; empty, leaving Qt's own choice, when the player names a
// platform (QT_QPA_PLATFORM) or no X display is set.
QString qtPlatformFor(const QProcessEnvironment& environment);

// Asks Qt for that platform; call before the application object is made.
// Programs that the program starts (the web view helper) inherit the choice.
void chooseQtPlatform();
