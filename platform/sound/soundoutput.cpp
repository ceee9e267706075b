/*
 * Loads the sound module on the first call and keeps the engine its entry point returns for every
 * later call, or null after a load failure, which is logged once.
 */
#include "platform/sound/soundoutput.h"

#include "platform/modules.h"
#include "platform/sound/soundlog.h"

namespace sound::output {

Engine* engine()
{
    static Engine* const loaded = [] {
        const auto module = modules::load<MakeEngine>(engineModule, engineEntryPoint);
        if (!module.entry) {
            warnOnce(QStringLiteral("No sound server (%1); sounds stay silent").arg(module.failure));
            return static_cast<Engine*>(nullptr);
        }
        return module.entry(Log{&warnOnce, &lcSound});
    }();
    return loaded;
}

} // namespace sound::output
