#pragma once
// The recording back end of the transfer control (see inet::Backend).
#include <QString>
#include <functional>

class Inet;

namespace inet {
// Carries out one execute on the recording back end: throws the armed
// failure, or notes the operation and posts the state changes of a request
// that completes at once; deliver gets the response text (the recorded
// listing for "DIR") right before the completing state change.
void recordExecute(Inet& control, const QString& operation, std::function<void(const QString&)> deliver);
} // namespace inet
