/*
 * Sets up the lobby window's test surroundings. startAccount starts the test FTP account and
 * points the lobby settings and the network backend at it. The file helpers work on the server's
 * folder directly, as another host would. loadLobby fetches the window and settles it, waiting
 * first for the listing control and then for the reader. TestCase gives each test function a fresh
 * environment and unloads the windows before dropping it.
 */
#include "support/lobbytest.h"

#include "common/settings.h"
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/probe.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "start/login.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>

namespace lobbytest {

namespace {
const QString kUser = QStringLiteral("lobby");
const QString kPassword = QStringLiteral("271828");
} // namespace

bool startAccount(FtpServer& server)
{
    // Settings are overridden only once the server listens; a failed start leaves them as they
    // were.
    if (!server.start(kUser, kPassword))
        return false;
    settings::setOverride(settings::Key::LobbyServer, server.address());
    settings::setOverride(settings::Key::LobbyUser, kUser);
    settings::setOverride(settings::Key::LobbyPassword, kPassword);
    inet::setBackend(inet::Backend::Real);
    return true;
}

void putEntry(const FtpServer& server, const QString& name)
{
    QFile file(QDir(server.folder()).filePath(name));
    // A file that cannot be opened is skipped; the content written is the entry's own name.
    if (file.open(QIODevice::WriteOnly))
        file.write(name.toUtf8());
}

void removeEntries(const FtpServer& server)
{
    for (const QString& name : server.files())
        QFile::remove(QDir(server.folder()).filePath(name));
}

bool waitForFile(const FtpServer& server, const QString& name, bool present)
{
    // Polls for up to 10 s; with present false it waits for the name to disappear.
    return QTest::qWaitFor([&] { return server.files().contains(name) == present; }, 10000);
}

Kuvo& loadLobby()
{
    Kuvo& window = windows::get<Kuvo>();
    settle(window);
    return window;
}

bool settle(Kuvo& window)
{
    // The pointer is guarded because the window may be deleted during the waits; a gone window
    // counts as idle.
    const QPointer<Kuvo> w(&window);
    const bool idle = QTest::qWaitFor([&] { return !w || !w->Inet1->stillExecuting(); }, 10000);
    runFor(100);   // the state changes that end the request
    // The reader's steps take one event-loop pass after another: the event
    // loop keeps running while they last (QTest::qWaitFor would sleep
    // between single passes).
    QElapsedTimer waited;
    waited.start();
    while (w && w->readerBusy() && waited.elapsed() < 60000)
        QTest::qWait(5);
    // True only if the control went idle in time and the reader is no longer busy; a window that
    // is gone also passes the second check.
    return idle && !(w && w->readerBusy());
}

QStringList hostList()
{
    return windows::get<login>().HO->items();
}

void unloadWindows()
{
    windows::unload<Kuvo>();
    windows::unload<login>();
    // Runs the pending deferred deletions now, so the unloaded windows are deleted before the next
    // test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestCase::init()
{
    env = std::make_unique<TestEnvironment>();
}

void TestCase::cleanup()
{
    // The windows go first, while the environment they were made under still exists.
    unloadWindows();
    env.reset();
}

bool KnockCounter::listen(const QString& address)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        // Drains every pending connection, counting each and closing it at once, so a knock only
        // has to reach the port.
        while (QTcpSocket* peer = m_server.nextPendingConnection()) {
            ++m_knocks;
            peer->abort();
            peer->deleteLater();
        }
    });
    // Listens only on the given address at the probe port, and returns false when the port is
    // taken there.
    return m_server.listen(QHostAddress(address), quint16(probe::port));
}

} // namespace lobbytest
