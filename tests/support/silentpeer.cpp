#include "support/silentpeer.h"

#include <QProcess>
#include <QtGlobal>

namespace {

bool shell(const QString& script)
{
    QProcess sh;
    sh.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sh.start(QStringLiteral("sh"), {QStringLiteral("-ec"), script});
    return sh.waitForFinished(10000) && sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0;
}

} // namespace

bool SilentPeer::create()
{
    // The peer end holds no address, and this namespace forwards nothing:
    // what reaches it is dropped. A permanent neighbour entry sends the
    // packets without waiting for an ARP answer that would never come.
    m_created = shell(QStringLiteral(
        "ip link del silentlink 2>/dev/null || true\n"
        "ip link add silentlink type veth peer name silentpeer\n"
        "ip link set silentlink up\n"
        "ip link set silentpeer up\n"
        "mac=$(ip -br link show silentpeer | awk '{print $3}')\n"
        "ip route add %1/32 dev silentlink\n"
        "ip neigh replace %1 lladdr \"$mac\" dev silentlink nud permanent\n").arg(address()));
    return m_created;
}

SilentPeer::~SilentPeer()
{
    if (m_created)
        shell(QStringLiteral("ip link del silentlink"));
}
