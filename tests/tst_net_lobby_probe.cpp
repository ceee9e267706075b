// The presence probe of a lobby window (its listings recorded, not fetched):
// its listener on port 79 against plain client sockets, and its prober
// against plain listeners on loopback addresses.
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/probe.h"
#include "platform/inet.h"
#include "platform/socket.h"
#include "start/login.h"
#include "support/lobbytest.h"
#include "support/testenv.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace lobbytest;

namespace {

// A client of the probe port on 127.0.0.1.
std::unique_ptr<QTcpSocket> dial()
{
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, quint16(probe::port));
    return client;
}

bool connects(QTcpSocket& client)
{
    return QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000);
}

bool refused(QTcpSocket& client)
{
    return QTest::qWaitFor([&] { return client.error() == QAbstractSocket::ConnectionRefusedError; }, 5000);
}

// The listener is back on the port: a new client's "ping" is answered.
bool listensAgain()
{
    auto client = dial();
    if (!connects(*client))
        return false;
    client->write("ping");
    return QTest::qWaitFor([&] { return client->readAll() == "pong"; }, 5000);
}

} // namespace

class TestLobbyProbe : public lobbytest::TestCase {
    Q_OBJECT

private slots:
    void answersPing()
    {
        Kuvo& w = loadLobby();
        QCOMPARE(w.Hear->state(), Socket::State::Listening);
        auto client = dial();
        QVERIFY(connects(*client));
        client->write("ping");
        QByteArray answer;
        QVERIFY(QTest::qWaitFor([&] {
            answer += client->readAll();
            return client->state() == QAbstractSocket::UnconnectedState;
        }, 5000));
        QCOMPARE(answer, QByteArray("pong"));
        QVERIFY(listensAgain());
    }

    void pongAddsHost()
    {
        Kuvo& w = loadLobby();
        windows::get<login>().addHostItem(QStringLiteral("10.0.0.1"));
        auto client = dial();
        QVERIFY(connects(*client));
        client->write("pong");
        QVERIFY(QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, 5000));
        QCOMPARE(client->readAll(), QByteArray());
        QCOMPARE(hostList(), QStringList({"10.0.0.1", "127.0.0.1"}));
        QCOMPARE(w.Hear->state(), Socket::State::Listening);
        QVERIFY(listensAgain());
    }

    void otherTextsHeld_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("the prober's knock") << QByteArray("Ping");
        QTest::newRow("capitals") << QByteArray("PING");
        QTest::newRow("with CR LF") << QByteArray("ping\r\n");
        QTest::newRow("ping and pong in one") << QByteArray("pingpong");
    }

    void otherTextsHeld()
    {
        QFETCH(QByteArray, text);
        loadLobby();
        const QStringList hosts = hostList();
        auto client = dial();
        QVERIFY(connects(*client));
        client->write(text);
        runFor(300);
        QCOMPARE(client->readAll(), QByteArray());
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(hostList(), hosts);
        auto next = dial();
        QVERIFY(refused(*next));
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    }

    void peerHangsUp()
    {
        loadLobby();
        auto client = dial();
        QVERIFY(connects(*client));
        runFor(100);
        client->disconnectFromHost();
        runFor(300);
        // Held until the window is loaded again.
        QVERIFY(refused(*dial()));
        unloadWindows();
        loadLobby();
        QVERIFY(listensAgain());
    }

    void failedAcceptListensAgain()
    {
        Kuvo& w = loadLobby();
        // A request that is gone by the time it is taken over.
        w.Hear_ConnectionRequest(-1);
        QCOMPARE(w.Hear->state(), Socket::State::Listening);
        QVERIFY(listensAgain());
    }

    void reloadListensAgain()
    {
        loadLobby();
        // "Cari TR" and the host window's set-up: unload and load at once.
        windows::unload<Kuvo>();
        Kuvo& w = windows::get<Kuvo>();
        QCOMPARE(w.Hear->state(), Socket::State::Listening);
        QVERIFY(listensAgain());
    }

    void portTakenAtLoad()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::AnyIPv4, quint16(probe::port)));
        Kuvo& w = loadLobby();
        QVERIFY(w.Hear->state() != Socket::State::Listening);
        auto client = dial();
        QVERIFY(connects(*client));
        QVERIFY(QTest::qWaitFor([&] { return other.hasPendingConnections(); }, 5000));
    }

    void knocksAtEveryEntry()
    {
        std::vector<std::unique_ptr<KnockCounter>> counters;
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
            counters.push_back(std::make_unique<KnockCounter>());
            QVERIFY(counters.back()->listen(address));
        }
        inet::setRecordedListing("127.0.0.1\r\nnot a host\r\n127.0.0.2\r\n127.0.0.3\r\n");
        Kuvo& w = loadLobby();
        QCOMPARE(w.entries().size(), 4);
        for (const auto& counter : counters)
            QVERIFY(QTest::qWaitFor([&] { return counter->knocks() > 0; }, 5000));

        // Every run of the reader knocks once at every entry.
        runFor(300);
        for (const auto& counter : counters)
            QCOMPARE(counter->knocks(), counters.front()->knocks());
    }
};

QTEST_MAIN(TestLobbyProbe)
#include "tst_net_lobby_probe.moc"
