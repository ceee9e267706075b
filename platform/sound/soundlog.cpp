#include "platform/sound/soundlog.h"

#include <QMutex>
#include <QSet>

#include <atomic>

namespace sound {

Q_LOGGING_CATEGORY(lcSound, "mirelak.sound")

namespace {
std::atomic<bool> quiet{false};
}

void quietFromNow()
{
    quiet = true;
}

void warnOnce(const QString& text)
{
    if (quiet)
        return;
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
