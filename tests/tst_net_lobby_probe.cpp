// The presence probe of a lobby window (its listings recorded, not fetched):
// its listener on port 79 against plain client sockets, and its prober
// against plain listeners on loopback addresses and its own listener.
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/probe.h"
#include "platform/net/inet.h"
#include "platform/net/socket.h"
#include "start/login.h"
#include "support/lobbytest.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace lobbytest;

namespace {

// A client of the probe port on 127.0.0.1, from the given loopback address.
std::unique_ptr<QTcpSocket> dial(const QString& from = QStringLiteral("127.0.0.1"))
{
    auto client = std::make_unique<QTcpSocket>();
    client->bind(QHostAddress(from));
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

bool letGo(QTcpSocket& client, int timeoutMs = 5000)
{
    return QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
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

// The window's own listener took the connection the client made and holds it.
bool holds(Kuvo& w)
{
    return QTest::qWaitFor([&] { return w.Hear->state() == Socket::State::Connected; }, 5000);
}

// Loads the lobby window with a listing that names its own computer: true
// once its listener has taken its own prober's knock and listens again.
bool loadKnockingItself(const QString& listing)
{
    inet::setRecordedListing(listing);
    Kuvo& w = windows::get<Kuvo>();
    QSignalSpy requests(w.Hear, &Socket::connectionRequest);
    settle(w);
    return QTest::qWaitFor([&] { return !requests.isEmpty() && w.Hear->state() == Socket::State::Listening; },
                           10000);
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

    void pongFromKnockedAddressOnce()
    {
        QVERIFY(loadKnockingItself("127.0.0.2\r\n"));
        Kuvo& w = windows::get<Kuvo>();
        QCOMPARE(hostList(), QStringList{"127.0.0.2"});
        for (int i = 0; i < 2; ++i) {
            auto client = dial(QStringLiteral("127.0.0.2"));
            QVERIFY(connects(*client));
            client->write("pong");
            QVERIFY(letGo(*client));
            QCOMPARE(client->readAll(), QByteArray());
            // Once: the second "pong" from there adds nothing.
            QCOMPARE(hostList(), (QStringList{"127.0.0.2", "127.0.0.2"}));
            QCOMPARE(w.Hear->state(), Socket::State::Listening);
        }
        QVERIFY(listensAgain());
    }

    void unaskedPong_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::newRow("nothing listed") << "";
        QTest::newRow("another address knocked") << "127.0.0.2\r\n";
    }

    void unaskedPong()
    {
        QFETCH(QString, listing);
        if (listing.isEmpty())
            loadLobby();
        else
            QVERIFY(loadKnockingItself(listing));
        Kuvo& w = windows::get<Kuvo>();
        const QStringList hosts = hostList();
        auto client = dial(QStringLiteral("127.0.0.3"));
        QVERIFY(connects(*client));
        client->write("pong");
        QVERIFY(letGo(*client));
        QCOMPARE(hostList(), hosts);
        QCOMPARE(w.Hear->state(), Socket::State::Listening);
        QVERIFY(listensAgain());
    }

    void ownAddressKnocked()
    {
        // The prober's knock at its own listener: a connection that brings
        // nothing ("Ping" is refused before it is up) and closes.
        QVERIFY(loadKnockingItself("127.0.0.1\r\n"));
        QVERIFY(listensAgain());
        QCOMPARE(hostList(), QStringList{"127.0.0.1"});
    }

    void otherTextsHeld_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("the prober's knock") << QByteArray("Ping");
        QTest::newRow("capitals") << QByteArray("PING");
        QTest::newRow("with CR LF") << QByteArray("ping\r\n");
        QTest::newRow("ping and pong in one") << QByteArray("pingpong");
        QTest::newRow("nothing: connect and close") << QByteArray();
    }

    void otherTextsHeld()
    {
        QFETCH(QByteArray, text);
        Kuvo& w = loadLobby();
        const QStringList hosts = hostList();
        auto client = dial();
        QVERIFY(connects(*client));
        QVERIFY(holds(w));
        client->write(text);
        runFor(300);
        QCOMPARE(client->readAll(), QByteArray());
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(hostList(), hosts);
        // One connection at a time.
        auto next = dial();
        QVERIFY(refused(*next));
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);

        // The peer closes: the listener listens again.
        client->disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return w.Hear->state() == Socket::State::Listening; }, 5000));
        QVERIFY(listensAgain());
    }

    void idleConnectionLetGo()
    {
        Kuvo& w = loadLobby();
        auto client = dial();
        QVERIFY(connects(*client));
        QElapsedTimer held;
        held.start();
        QVERIFY(holds(w));
        QVERIFY(refused(*dial()));
        // Held for its time without "ping" or "pong", then let go.
        QVERIFY(letGo(*client, probe::holdMs + 20000));
        QVERIFY(held.elapsed() >= probe::holdMs * 9 / 10);
        QCOMPARE(w.Hear->state(), Socket::State::Listening);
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
