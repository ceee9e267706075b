#pragma once
// The recording back end of the transfer control (see inet::Backend).
#include <QString>
#include <functional>

class Inet;

namespace inet {
struct Progress;
// Carries out one execute on the recording back end: throws the armed
// failure when a reach check is wanted (see setRecordedFailure), or posts
// the state changes of a request that fails with it, or notes the operation
// and posts the state changes of a request that completes at once, the
// recorded listing as the response of a "DIR". report gets each event from
// the event loop.
void recordExecute(Inet& control, const QString& operation, std::function<void(const Progress&)> report);
} // namespace inet
