#include "platform/ui/qtplatform.h"

QString qtPlatformFor(const QProcessEnvironment& environment)
{
    // Qt itself takes an empty setting for none.
    if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        return {};
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return {};
    return QStringLiteral("xcb;wayland");
}

void chooseQtPlatform()
{
    const QString platform = qtPlatformFor(QProcessEnvironment::systemEnvironment());
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.toLatin1());
}
