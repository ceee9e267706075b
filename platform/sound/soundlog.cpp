#include "platform/sound/soundlog.h"

#include <QMutex>
#include <QSet>

namespace sound {

Q_LOGGING_CATEGORY(lcSound, "mirelak.sound")

void warnOnce(const QString& text)
{
    // Never destroyed: the synthesizer's threads may still report while the
    // process ends.
    static auto* mutex = new QMutex;
    static auto* told = new QSet<QString>;
    {
        QMutexLocker lock(mutex);
        if (told->contains(text))
            return;
        told->insert(text);
    }
    qCWarning(lcSound).noquote() << text;
}

} // namespace sound
