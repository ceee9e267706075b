#include "platform/net/netinfo.h"

#include "platform/net/tcpengine.h"

#include <QSysInfo>

namespace netinfo {

QString localIP()
{
    tcp::Module* module = tcp::module();
    return module ? module->localIP() : QStringLiteral("127.0.0.1");
}

QString localHostName()
{
    // What Qt Network's QHostInfo::localHostName() gives too.
    return QSysInfo::machineHostName();
}

} // namespace netinfo
