#pragma once
// The worker behind the transfer controls: one thread of its own that
// carries out their FTP requests, so that no call on the windows' thread
// waits on the network. The thread first loads the transfer module
// (libmirelak-transfer.so, platform/net/transferengine.h), the one part of
// the program that uses libcurl, then runs the module's engine until the
// application ends. A module that cannot be loaded makes every request end
// as one whose server is out of reach (icError, Inet::ConnectFailed), with
// the reason in its response info.
//
// The engine alone touches its libcurl handles. What a request reaches
// crosses back to the windows' thread as queued events, in the order it
// happened: each step, and at the end the response or the error. Each event
// is handled on its own, between other handlers.
#include "platform/net/transferengine.h"

#include <QString>
#include <functional>

class QObject;

namespace inet {

// Starts the worker, and the loading of its module, ahead of the first
// request; nothing if it runs already.
void prepareWorker();

// Calls ready from the event loop, in the context's thread, once the
// worker's module is loaded (failure empty) or has failed to load (why),
// while the context lives. Starts the worker if it does not run yet.
void whenWorkerReady(QObject* context, std::function<void(const QString& failure)> ready);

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
