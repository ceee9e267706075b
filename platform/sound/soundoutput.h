#pragma once
// The process's one sound output, as the sound players reach it: the
// engine of the sound module (platform/sound/soundengine.h), loaded by the
// first call, on the calling thread.
#include "platform/sound/soundengine.h"

namespace sound::output {

// The engine; null when the module cannot be loaded, which is logged once
// as a missing sound server is ("No sound server (<why>); sounds stay
// silent"): the players then take their commands and stay silent.
Engine* engine();

} // namespace sound::output
