#pragma once
// The local computer as the network sees it.
#include <QString>

namespace netinfo {

// The first non-loopback IPv4 address of an interface that is up, as dotted
// text; "127.0.0.1" when there is none.
QString localIP();

// The name of the local computer.
QString localHostName();

} // namespace netinfo
