#pragma once
// The message a player sees when the lobby's server cannot be reached.

// Error number of a transfer that cannot connect to its server.
constexpr int kConnectionErrorNumber = 35754;

struct RuntimeError;

// Shows the connection error message and waits until the player closes it.
void showConnectionError();

// A failure to load the lobby: the connection error message when its server
// is out of reach (true), nothing for any other failure (false).
bool tellConnectionFailure(const RuntimeError& failure);
