/*
 * Keeps the knocked entries as IPv4 numbers; an entry that is not an address is never stored, so
 * it can never be answered.
 */
#include "lobby/probe.h"

#include "platform/net/knocksocket.h"

namespace probe {

void Knocked::add(const QString& entry)
{
    if (const std::optional<quint32> address = ipv4Address(entry))
        m_addresses.insert(*address);
}

bool Knocked::takeAnswer(const QString& sender)
{
    const std::optional<quint32> address = ipv4Address(sender);
    // The address leaves the set when taken, so a second pong from it gives false.
    return address && m_addresses.remove(*address);
}

} // namespace probe
