#pragma once
// Warnings of the sound players, category "mirelak.sound". The sound
// module logs through these too (soundengine.h: Log).
#include <QLoggingCategory>
#include <QString>

namespace sound {

Q_DECLARE_LOGGING_CATEGORY(lcSound)

// Prints text as a warning the first time it comes, and never again in this
// process: a missing or broken file is reported once however often its
// player is used. Safe to call from any thread.
void warnOnce(const QString& text);

} // namespace sound
