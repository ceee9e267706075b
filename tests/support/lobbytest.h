#pragma once
// The lobby window in tests: its account on a test FTP server, the window
// loaded with its first listing read, the login window's host list,
// listeners that count the prober's knocks, and the windows unloaded again
// between tests.
#include "support/ftpserver.h"
#include "support/testenv.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

class Kuvo;

namespace lobbytest {

// Starts the server, points the lobby settings at its account and lets the
// transfer controls talk to it (the test environment records them).
bool startAccount(FtpServer& server);
// A lobby entry made on the server side, as another host would have put it.
void putEntry(const FtpServer& server, const QString& name);
// Empties the server's folder.
void removeEntries(const FtpServer& server);
// Waits until the server's folder holds (or no longer holds) the name.
bool waitForFile(const FtpServer& server, const QString& name, bool present = true);

// Loads the lobby window and waits until its listing request has ended and
// every state change of it has been handled, with all the reader's steps.
Kuvo& loadLobby();
// Waits until the listing control is idle, its last events are handled and
// the reader's steps are done (or the window is gone).
bool settle(Kuvo& window);

// The items of the login window's host list.
QStringList hostList();

// Unloads the lobby and the login window and deletes them.
void unloadWindows();

// A listener on one loopback address of the probe port that counts the
// connections reaching it. Held before the lobby loads, it keeps the lobby's
// own listener off the port.
class KnockCounter {
public:
    bool listen(const QString& address);
    int knocks() const { return m_knocks; }

private:
    QTcpServer m_server;
    int m_knocks = 0;
};

// A test class of the lobby window: a fresh test environment for every test
// function (transfers recorded), and the windows unloaded after it.
class TestCase : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<TestEnvironment> env;
private slots:
    void init();
    void cleanup();
};

} // namespace lobbytest
