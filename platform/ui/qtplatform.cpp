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
    // The two variables the choice reads, not a copy of the whole
    // environment: this runs on the way to the start window.
    QProcessEnvironment environment;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY"})
        environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    const QString platform = qtPlatformFor(environment);
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.toLatin1());
}
