#pragma once
// The sound module's log. Its warnings and debug lines go to the sound log
// of the program that loaded it (platform/sound/soundlog.h), handed over by
// the engine's entry point, so that each warning is printed once per
// process, whichever side gives it.
#include "platform/sound/soundengine.h"

#include <QString>

namespace sound::enginelog {

// Before the engine's first use. Without it (a test that drives the
// module's parts directly), warnings go to Qt's log as they come.
void use(const Log& log);

void warnOnce(const QString& text);
// Category "mirelak.sound", debug level.
void debug(const QString& text);

// Nothing more is logged from now on: the end of the process has begun.
void quietFromNow();

} // namespace sound::enginelog
