#pragma once
// The message a player sees when the lobby's server cannot be reached.
#include <initializer_list>

// Error number of a transfer that cannot connect to its server.
constexpr int kConnectionErrorNumber = 35754;

class Inet;
struct RuntimeError;

// Shows the connection error message and waits until the player closes it.
void showConnectionError();

// A failure to load the lobby: the connection error message when its server
// is out of reach (true), nothing for any other failure (false).
bool tellConnectionFailure(const RuntimeError& failure);

// Shows the connection error message once, when one of the requests now
// running on these controls ends because the lobby's server is out of
// reach. Controls that run nothing are passed over.
void tellConnectionFailureOf(std::initializer_list<Inet*> controls);
