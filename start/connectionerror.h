#pragma once
// The message a player sees when the lobby's server cannot be reached.
#include <initializer_list>

class Inet;
struct RuntimeError;

// Shows the connection error message and waits until the player closes it.
void showConnectionError();

// A failure to load the lobby: the connection error message when its server
// is out of reach (Inet::ConnectFailed: true), nothing for any other failure
// (false).
bool tellConnectionFailure(const RuntimeError& failure);

// Shows the connection error message once, when one of the requests now
// running on these controls ends because the lobby's server is out of
// reach. Controls that run nothing are passed over.
void tellConnectionFailureOf(std::initializer_list<Inet*> controls);
