#pragma once
// The worker behind the transfer controls: one thread of its own that
// carries out their FTP requests with libcurl's multi interface, so that no
// call on the windows' thread waits on the network.
//
// The worker alone touches its libcurl handles. What a request reaches
// crosses back to the windows' thread as queued events, in the order it
// happened: each step, and at the end the response or the error. Each event
// is handled on its own, between other handlers.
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

// Hands a request to the worker (started on first use, stopped when the
// application ends). report runs on the calling thread, once for each event,
// until the last one or until the job is dropped or let go.
quint64 startJob(Job job, std::function<void(const Progress&)> report);

// Ends the job: it stops where it is, and nothing more is reported.
void dropJob(quint64 id);

// The job goes on to its end with nobody to report to; its end is logged.
void letGoJob(quint64 id);

// Lets uploads and deletions that are still running end, waiting at most the
// given time with the event loop running (user input held back).
void waitForChanges(int milliseconds);

} // namespace inet
