#include "platform/net/tcpengine.h"

#include "platform/modules.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTcp, "mirelak.tcp")

namespace tcp {

Module* module()
{
    static Module* const loaded = [] {
        const auto found = modules::load<MakeModule>(moduleName, moduleEntryPoint);
        if (!found.entry) {
            qCWarning(lcTcp).noquote() << "No network (" + found.failure + "); no match connection can be made";
            return static_cast<Module*>(nullptr);
        }
        return found.entry();
    }();
    return loaded;
}

QString failure()
{
    // The loader keeps its first answer for the module.
    return modules::load(moduleName, moduleEntryPoint).failure;
}

} // namespace tcp
