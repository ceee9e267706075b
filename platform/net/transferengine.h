#pragma once
// What passes between the transfer worker (platform/net/inetworker.h) and the
// transfer module, libmirelak-transfer.so (platform/net/transfer/), the one
// part of the program that uses libcurl. The worker's thread loads the
// module (platform/modules.h) and runs the engine it makes; the program
// itself links no libcurl.
#include "platform/net/inet.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace inet {

// One request, ready for libcurl.
struct Job {
    Request::Kind kind;
    QByteArray url;         // the login directory, or for an upload the file's place
    QString remoteName;     // Delete: the name sent with DELE
    QByteArray upload;      // Upload: the local file's content
    QString user;
    QString password;
    int timeoutSeconds = 0; // the whole request; 0: no limit
    QString what;           // for the log: command, name, server; never the password
};

// One event of a request, as the windows' thread receives it.
struct Progress {
    int state = Inet::icNone;
    bool last = false;      // icResponseCompleted or icError: nothing follows
    QByteArray response;    // a listing, with its last event: lines ended by CR LF
    int responseCode = 0;   // icError: Inet::ConnectFailed when the server was
                            // out of reach, else the server's last reply code
    QString responseInfo;   // icError: what failed
    bool cut = false;       // the listing reached listingCap and ends there
};

// The FTP engine: carries out the requests handed to it, side by side, on
// the thread that runs it, and posts each one's events in the order they
// happen: its steps (icConnecting, icConnected, icRequesting,
// icReceivingResponse, each once and only forward), then one last event.
class Engine {
public:
    // Called on the engine's thread for each event of the job with that id.
    using Post = std::function<void(quint64 id, Progress progress)>;

    virtual ~Engine() = default;

    // Any thread: a request to carry out, and one to end where it is with
    // nothing more posted for it.
    virtual void start(quint64 id, Job job) = 0;
    virtual void drop(quint64 id) = 0;

    // Carries out the requests until stop(); nothing in it waits without a
    // bound. Destroy the engine on the thread that ran it.
    virtual void run() = 0;
    // Any thread: run() returns soon (at once if it has not begun), and
    // whatever waits on a server ends.
    virtual void stop() = 0;
};

// The module's entry point: a new engine that posts through post.
using MakeEngine = Engine*(Engine::Post post);
inline constexpr char engineModule[] = "transfer";
inline constexpr char engineEntryPoint[] = "mirelak_transfer_engine";

} // namespace inet
