#include "platform/net/tcpengine.h"

#include "platform/modules.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTcp, "mirelak.tcp")

namespace tcp {

namespace {

struct Loaded {
    Module* module = nullptr;
    QString failure;
};

const Loaded& loaded()
{
    static const Loaded once = [] {
        const auto found = modules::load<MakeModule>(moduleName, moduleEntryPoint);
        if (!found.entry) {
            qCWarning(lcTcp).noquote() << "No network (" + found.failure + "); no match connection can be made";
            return Loaded{nullptr, found.failure};
        }
        return Loaded{found.entry(), QString()};
    }();
    return once;
}

} // namespace

Module* module()
{
    return loaded().module;
}

QString failure()
{
    return loaded().failure;
}

} // namespace tcp
