#pragma once
// What the player is told when the peer link cannot be set up: the host
// cannot listen on the match port, or the join window cannot connect.
#include "common/cells.h"

#include <QString>

struct LinkFailure {
    Role role;            // the host listens, the join window connects
    int number;           // the socket's error number (QAbstractSocket::SocketError)
    QString description;  // the socket's own words for it
    QString hostAddress;  // where the join window connects to
    int port;
    bool superuser;       // the program runs as root
};

// The text of the message box: what failed, then why. The usual causes are
// said in Indonesian; a cause that is not recognised keeps the socket's own
// (English) words as the detail.
QString linkFailurePrompt(const LinkFailure& failure);
