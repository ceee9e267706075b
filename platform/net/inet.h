#pragma once
// The internet transfer control in FTP mode: one object that carries out one
// FTP request at a time on the account its URL names ("ftp://user@host[:port]"),
// asynchronously, and reports each step of it as a state change.
//
// The requests run on a worker thread of their own (platform/net/inetworker.h);
// nothing here waits on the network. Every state change is delivered from
// the event loop, one at a time between other handlers, never inside a call
// on the control. A request reports icConnecting, icConnected, icRequesting
// (logged in, the command goes out), icReceivingResponse (listing data
// arrived) and then icResponseCompleted, or icError where it fails (server
// out of reach, log-in refused, a missing file, an upload refused, the
// time-out); responseCode() and responseInfo() then tell why. The response
// of a listing becomes readable with getChunk() at icResponseCompleted: the
// names, one a line, each line ended by CR LF, at most inet::listingCap bytes
// of them.
//
// The URL gives only the server; the log-in uses the user name and password
// set on their own. The password goes to the server and nowhere else.
//
// A listing ends with its control; an upload or deletion still running when
// its control is destroyed goes on to its end (see inet::finishPending).
#include "platform/runtimeerror.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class Inet : public QObject {
    Q_OBJECT
public:
    // The states a request passes through, as the control numbers them.
    enum State {
        icNone = 0,
        icHostResolvingHost = 1,
        icHostResolved = 2,
        icConnecting = 3,
        icConnected = 4,
        icRequesting = 5,
        icRequestSent = 6,
        icReceivingResponse = 7,
        icResponseReceived = 8,
        icDisconnecting = 9,
        icDisconnected = 10,
        icError = 11,
        icResponseCompleted = 12,
    };

    // Error numbers of the runtime errors execute() throws.
    static constexpr int ConnectFailed = 35754;     // server out of reach
    static constexpr int StillExecuting = 35764;    // an earlier request runs
    static constexpr int InvalidOperation = 35753;  // unknown command or refused name

    explicit Inet(QObject* parent = nullptr);
    ~Inet() override;

    // The three numeric settings: access type, request time-out in seconds,
    // protocol. Only the time-out has an effect (a request that takes longer
    // ends in icError).
    void setAccessType(int value);
    void setRequestTimeout(int seconds);
    void setProtocol(int value);

    void setURL(const QString& url);
    void setUserName(const QString& user);
    void setPassword(const QString& password);   // never logged or shown

    // Starts "DIR", "PUT <local file> <remote name>" or "DELETE <name>" and
    // returns at once. A local file is a drive-root path ("C:/10.0.0.1")
    // mapped into the data folder. Throws RuntimeError: StillExecuting while
    // a request runs, InvalidOperation for an unknown command or a name that
    // could leave the account's folder or inject a command, and ConnectFailed
    // when the server cannot be reached, but only while an
    // inet::ReachCheckScope lives; otherwise a server out of reach ends the
    // request in icError with responseCode() ConnectFailed.
    void execute(const QString& operation);

    // True while a request runs: from execute() until its last state
    // (icResponseCompleted or icError) is delivered.
    bool stillExecuting() const;

    // Ends the running request, if any, and drops its response and the
    // states not yet delivered; reports nothing itself.
    void cancel();

    // Why the last request ended in icError: ConnectFailed when its server
    // was out of reach, else the server's last reply code (0 when there was
    // none); with a text for the log. 0 and empty after a completed request.
    int responseCode() const;
    QString responseInfo() const;

    // The next part of the response, at most size characters, as text; empty
    // when nothing (more) is there. dataType 0 is text, the only type used.
    QString getChunk(int size, int dataType = 0);

signals:
    void StateChanged(int state);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

namespace inet {

// Real talks FTP; Record reaches no server: every request is noted (as
// "<control objectName>: <operation>") and completes at once with the state
// changes icConnecting, icConnected, icRequesting, icReceivingResponse and
// icResponseCompleted, and a listing returns the recorded listing text.
enum class Backend { Real, Record };
// Until set, Record when the environment variable MIRELAK_INET_BACKEND is
// "record", else Real.
void setBackend(Backend backend);
Backend backend();
const QStringList& recorded();
void clearRecorded();
// Record back end: the text a "DIR" returns, and an error number that every
// request fails with until it is set back to 0: the request is not noted and
// ends in icError with that response code, or, for ConnectFailed while an
// inet::ReachCheckScope lives, execute throws it.
void setRecordedListing(const QString& listing);
void setRecordedFailure(int errorNumber);

// Gets the transfer worker ready ahead of the first request: its thread
// starts and loads the transfer module (the program's FTP on libcurl), while
// the caller goes on. Nothing on the Record back end. A window that will
// soon need the lobby calls it once it has shown itself.
void prepare();

// Lets uploads and deletions that are still running finish (their controls
// may be gone), waiting at most the given time. The program calls it before
// it ends.
void finishPending(int milliseconds);

// While one lives, execute() first makes sure that the server takes a TCP
// connection: it waits at most reachTimeoutMs, with the windows painting
// under a busy cursor (user input held back), and throws ConnectFailed when
// the server does not. Only a caller that tells a lobby out of reach at once
// holds one.
class ReachCheckScope {
public:
    ReachCheckScope();
    ~ReachCheckScope();
    ReachCheckScope(const ReachCheckScope&) = delete;
    ReachCheckScope& operator=(const ReachCheckScope&) = delete;
    static bool active();
};

// The rules behind execute(), as plain functions.

// One operation text taken apart: "DIR", "PUT <local file> <remote name>"
// or "DELETE <name>", the command word in any case. PUT's parts are split at
// single spaces; DELETE's name is the whole text after "DELETE ", spaces
// included (FTP names may hold them).
struct Request {
    enum class Kind { List, Upload, Delete };
    Kind kind;
    QString localFile;    // Upload only: the drive-root path as given
    QString remoteName;   // Upload and Delete
};
// nullopt for an unknown command, a wrong number of parts or an unsafe
// remote name. The local file is checked when it is mapped into the data
// folder.
std::optional<Request> parseRequest(const QString& operation);

// A remote name that stays in the account's folder and cannot end or add an
// FTP command: not empty, not "." or "..", no CR, LF, NUL, "/" or "\".
bool isSafeName(const QString& name);

// A listing with every line ended by CR LF: a lone LF becomes CR LF. Here
// whole, for the transfer module, which links nothing of the program's.
inline QByteArray withCrLf(const QByteArray& listing)
{
    QByteArray out;
    out.reserve(listing.size() + listing.count('\n'));
    for (qsizetype i = 0; i < listing.size(); ++i) {
        if (listing[i] == '\n' && (i == 0 || listing[i - 1] != '\r'))
            out += '\r';
        out += listing[i];
    }
    return out;
}

// How long a server may take to accept a connection before it counts as out
// of reach.
inline constexpr int reachTimeoutMs = 5000;

// A listing longer than this, in bytes as the server sends them, is cut
// here (logged once): the rest is not read, and the request completes with
// what came up to the cap. Far above any real lobby.
inline constexpr qsizetype listingCap = qsizetype(1) << 20;
} // namespace inet
