#pragma once
// The message a player sees when the lobby's server cannot be reached.

// Error number of a transfer that cannot connect to its server.
constexpr int kConnectionErrorNumber = 35754;

// Shows the connection error message and waits until the player closes it.
void showConnectionError();
