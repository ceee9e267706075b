/*
 * Keeps the recording back end's state in function-local statics: the chosen back end, a log of
 * operations, the listing that answers DIR and an armed error number. The listing and the failure
 * stay until set again; clearRecorded() empties only the log.
 */
#include "platform/inetrecord.h"

#include "platform/inet.h"

#include <QPointer>
#include <QTimer>
#include <optional>

namespace inet {
namespace {

std::optional<Backend>& chosen()
{
    static std::optional<Backend> value;
    return value;
}

QStringList& log()
{
    static QStringList entries;
    return entries;
}

QString& listing()
{
    static QString text;
    return text;
}

int& failure()
{
    static int number = 0;
    return number;
}

} // namespace

void setBackend(Backend backend) { chosen() = backend; }

Backend backend()
{
    // Decided on the first call unless setBackend() came before. Only the exact value "record"
    // selects Record; any other value, or none, gives Real.
    if (!chosen())
        chosen() = qEnvironmentVariable("MIRELAK_INET_BACKEND") == QLatin1String("record") ? Backend::Record
                                                                                             : Backend::Real;
    return *chosen();
}

const QStringList& recorded() { return log(); }
void clearRecorded() { log().clear(); }
void setRecordedListing(const QString& text) { listing() = text; }
void setRecordedFailure(int errorNumber) { failure() = errorNumber; }

void recordExecute(Inet& control, const QString& operation, std::function<void(const QString&)> deliver)
{
    // A nonzero number throws before anything is logged, on every execute until it is set back to
    // 0.
    if (failure() != 0)
        throw RuntimeError{failure(), QStringLiteral("recorded failure")};
    log().append(control.objectName() + QStringLiteral(": ") + operation);
    const QString response = operation == QLatin1String("DIR") ? listing() : QString();
    QPointer<Inet> target(&control);
    // Posted with zero delay, so the states arrive from the event loop after execute returns. The
    // QPointer ends the run if a handler destroys the control.
    QTimer::singleShot(0, &control, [target, response, deliver] {
        for (int state : {Inet::icConnecting, Inet::icConnected, Inet::icRequesting,
                          Inet::icReceivingResponse, Inet::icResponseCompleted}) {
            if (!target)
                return;
            if (state == Inet::icResponseCompleted)
                deliver(response);
            emit target->StateChanged(state);
        }
    });
}

} // namespace inet
