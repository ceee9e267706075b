#include "support/lobbytest.h"

#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/probe.h"
#include "platform/controls.h"
#include "platform/inet.h"
#include "start/login.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace lobbytest {

Kuvo& loadLobby()
{
    Kuvo& window = windows::get<Kuvo>();
    settle(window);
    return window;
}

bool settle(Kuvo& window)
{
    const bool idle = QTest::qWaitFor([&] { return !window.Inet1->stillExecuting(); }, 10000);
    runFor(100);   // the state changes that end the request
    return idle;
}

QStringList hostList()
{
    return windows::get<login>().HO->items();
}

void unloadWindows()
{
    windows::unload<Kuvo>();
    windows::unload<login>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestCase::init()
{
    env = std::make_unique<TestEnvironment>();
}

void TestCase::cleanup()
{
    unloadWindows();
    env.reset();
}

bool KnockCounter::listen(const QString& address)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* peer = m_server.nextPendingConnection()) {
            ++m_knocks;
            peer->abort();
            peer->deleteLater();
        }
    });
    return m_server.listen(QHostAddress(address), quint16(probe::port));
}

} // namespace lobbytest
