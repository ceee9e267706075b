#pragma once
// An address whose computer never answers, inside the calling process's own
// network namespace (scripts/in-netns.sh): its packets go out of a veth link
// to a peer that drops them, so a connection attempt sees no answer at all,
// no reset and no error, until its own time-out.
#include <QString>

class SilentPeer {
public:
    SilentPeer() = default;
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;

    // Makes the link and the route; false when they could not be made.
    bool create();
    // The silent address.
    static QString address() { return QStringLiteral("10.78.0.1"); }

private:
    bool m_created = false;
};
