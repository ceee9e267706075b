/*
 * Keeps the recording back end's state for the whole process (the chosen back end, the noted
 * requests, the listing text, the armed failure) in function-local statics, and carries out one
 * execute on it. recordExecute builds every progress event of the request at once, then posts them
 * all in one zero-delay timer on the control, so they arrive from the event loop after execute
 * returns.
 */
#include "platform/net/inetrecord.h"

#include "platform/net/inet.h"
#include "platform/net/inetworker.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcInet)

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

// The choice is made lazily: the first call reads the environment variable and keeps the result,
// and a later setBackend replaces it.
Backend backend()
{
    if (!chosen())
        chosen() = qEnvironmentVariable("MIRELAK_INET_BACKEND") == QLatin1String("record") ? Backend::Record
                                                                                             : Backend::Real;
    return *chosen();
}

const QStringList& recorded() { return log(); }
void clearRecorded() { log().clear(); }
void setRecordedListing(const QString& text) { listing() = text; }
void setRecordedFailure(int errorNumber) { failure() = errorNumber; }

void recordExecute(Inet& control, const QString& operation, std::function<void(const Progress&)> report)
{
    const int failing = failure();
    // Thrown before anything is noted or posted, so the caller sees no state change at all.
    if (failing == Inet::ConnectFailed && ReachCheckScope::active())
        throw RuntimeError{failing, QStringLiteral("recorded failure")};
    QList<Progress> events;
    for (int state : {Inet::icConnecting, Inet::icConnected, Inet::icRequesting, Inet::icReceivingResponse}) {
        // With a failure armed, only icConnecting comes before the last event: failing 35754
        // without a scope gives icConnecting, then icError with responseCode 35754.
        if (failing != 0 && state > Inet::icConnecting)
            break;
        Progress step;
        step.state = state;
        events.append(step);
    }
    Progress last;
    last.state = failing != 0 ? Inet::icError : Inet::icResponseCompleted;
    last.last = true;
    if (failing != 0) {
        last.responseCode = failing;
        last.responseInfo = QStringLiteral("recorded failure %1").arg(failing);
        qCWarning(lcInet).noquote() << control.objectName() + QStringLiteral(": ") + operation << "failed:"
                                    << last.responseInfo;
    } else {
        log().append(control.objectName() + QStringLiteral(": ") + operation);
        if (operation == QLatin1String("DIR"))
            last.response = listing().toUtf8();
    }
    events.append(last);
    // The timer is tied to the control, and the QPointer also stops the loop if a report destroys
    // the control partway through.
    QTimer::singleShot(0, &control, [target = QPointer<Inet>(&control), events, report] {
        for (const Progress& event : events) {
            if (!target)
                return;
            report(event);
        }
    });
}

} // namespace inet
