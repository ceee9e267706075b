#include "platform/sound/engine/enginelog.h"

#include <QLoggingCategory>

#include <atomic>

namespace sound::enginelog {

namespace {

// Set once, before any of the module's threads runs.
Log given;
std::atomic<bool> quiet{false};

} // namespace

void use(const Log& log)
{
    given = log;
}

void warnOnce(const QString& text)
{
    if (quiet)
        return;
    if (given.warnOnce)
        given.warnOnce(text);
    else
        qWarning().noquote() << text;
}

void debug(const QString& text)
{
    if (!quiet && given.category)
        qCDebug(given.category).noquote() << text;
}

void quietFromNow()
{
    quiet = true;
}

} // namespace sound::enginelog
