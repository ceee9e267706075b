// The TCP socket control between two controls and against plain Qt sockets.
// Runs in a network namespace of its own (only loopback up), so the fixed
// ports 1009 and 79 are free.
#include "platform/text/cp1252.h"
#include "platform/net/knocksocket.h"
#include "platform/net/knockworker.h"
#include "platform/net/netinfo.h"
#include "platform/net/socket.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {

// Every listener on the match port in this file binds it: Socket listeners, RawHost, and the
// QTcpServer that holds it in the "port taken" row. The port is also offset by 65536 to build an
// out-of-range port.
constexpr int matchPort = 1009;
// This port serves three roles: the port where nothing listens in the failed-connect row, the port
// the listener test re-listens on, and the port each knock goes to.
constexpr int probePort = 79;

// Everything one control reports, in order. Each arrival is read at once.
struct Events {
    // The log keeps all five kinds of signal in one list, in the order they were emitted. Tests
    // can then compare whole sequences such as {"connected", "data", "data"}, not just counts.
    QStringList log;        // "request", "connected", "data", "closed", "error"
    QStringList arrivals;   // the text read at each arrival
    // Each entry pairs with the same index in arrivals. The tests expect it to equal the length of
    // the text read there; "Budi$0C3", for example, announces 8.
    QList<qint64> announced;  // the byte count each arrival announced
    // Request ids are kept so that a test can accept one later, after the handler that got it has
    // returned.
    QList<int> requests;
    // Only the last error description is kept; each error overwrites it.
    QString errorText;

    // The lambdas capture this and the socket by reference, so an Events must stay where it was
    // built and outlive any signal the socket emits. Because its connections are made first, Qt
    // runs its handlers before any handler a test connects later to the same signal.
    explicit Events(Socket& socket)
    {
        QObject::connect(&socket, &Socket::connectionRequest, [this](int id) {
            log << "request";
            requests << id;
        });
        QObject::connect(&socket, &Socket::connected, [this] { log << "connected"; });
        // The data is read inside the signal itself, so each arrival's text is recorded on its
        // own. Text arriving later lands in a new entry, never in this one.
        QObject::connect(&socket, &Socket::dataArrival, [this, &socket](qint64 bytesTotal) {
            log << "data";
            QString text;
            socket.getData(text);
            arrivals << text;
            announced << bytesTotal;
        });
        QObject::connect(&socket, &Socket::peerClosed, [this] { log << "closed"; });
        QObject::connect(&socket, &Socket::error, [this](int, const QString& description) {
            log << "error";
            errorText = description;
        });
    }
};

// This helper follows the call order a user of Socket follows: set host, set port, then connect.
// The tests then check the Connecting state right away and see every outcome only through signals.
void connectTo(Socket& socket, const QString& host, int port)
{
    socket.setRemoteHost(host);
    socket.setRemotePort(port);
    socket.connectToRemote();
}

// A plain Qt listener on the match port and the one connection it gets.
struct RawHost {
    QTcpServer server;
    // The peer stays null until waitForPeer succeeds. Tests use it only after
    // QVERIFY(raw.waitForPeer()).
    QTcpSocket* peer = nullptr;

    bool listen() { return server.listen(QHostAddress::AnyIPv4, matchPort); }
    // The event loop runs for up to 5000 ms while waiting. On a timeout this returns false and
    // leaves peer null. Only the first pending connection is taken.
    bool waitForPeer()
    {
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        peer = server.nextPendingConnection();
        return true;
    }
};

// The bytes run 0 to 255 in order, so each index equals the byte value; codePageByteForByte relies
// on this when it checks received.at(value).
QByteArray allBytes()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class tst_Socket : public QObject {
    Q_OBJECT
private slots:
    void connectAcceptAndTalk_data();
    void connectAcceptAndTalk();
    void peerCloseComesAfterItsData();
    void closeStillDeliversWhatWasSent();
    void secondJoinerFindsNoListener();
    void sendWhileNotConnectedIsDropped();
    void failedConnectRaisesErrorOnly_data();
    void failedConnectRaisesErrorOnly();
    void failedListenRaisesErrorLater_data();
    void failedListenRaisesErrorLater();
    void closeIdleOrListening_data();
    void closeIdleOrListening();
    void acceptOfUnknownRequest();
    void requestNotTakenOverIsRefused();
    void arrivalsDeliverWhatArrived_data();
    void arrivalsDeliverWhatArrived();
    void sendsGoOutUnchangedInCallOrder();
    void codePageByteForByte();
    void listenerAnswersAndListensAgain();
    void localAddressAndName();
    void knocksReachEachAddressWithoutData();
    void knockWorkerKeepsOrderAndDrops();
    void knockWorkerStopsWithoutTheRest();
};

void tst_Socket::connectAcceptAndTalk_data()
{
    QTest::addColumn<QString>("remoteHost");
    QTest::addColumn<bool>("acceptOnOther");
    QTest::newRow("address, the listener accepts") << "127.0.0.1" << false;
    QTest::newRow("computer name, another control accepts") << "localhost" << true;
}

void tst_Socket::connectAcceptAndTalk()
{
    QFETCH(QString, remoteHost);
    QFETCH(bool, acceptOnOther);

    Socket listener, other, join;
    Events atListener(listener), atOther(other), atJoin(join);
    // Whichever control accepts becomes the connected end; the rest of the test checks that one.
    Socket& host = acceptOnOther ? other : listener;
    Events& atHost = acceptOnOther ? atOther : atListener;

    // As the host window does: stop listening, take the connection, greet.
    Socket::State stateAfterAccept = Socket::State::Closed;
    // The state is read right after accept returns. This proves that accept makes the control
    // Connected at once, and that sending in the same handler is allowed.
    QObject::connect(&listener, &Socket::connectionRequest, [&](int id) {
        listener.close();
        host.accept(id);
        stateAfterAccept = host.state();
        host.sendData("OAyu");
    });
    // The joiner speaks as soon as it is connected, so each side's first arrival is a single
    // greeting.
    QObject::connect(&join, &Socket::connected, [&] { join.sendData("$12"); });

    listener.setLocalPort(matchPort);
    listener.listen();
    // Listening is reached synchronously, and localPort reports the port that was set.
    QCOMPARE(listener.state(), Socket::State::Listening);
    QCOMPARE(listener.localPort(), matchPort);

    connectTo(join, remoteHost, matchPort);
    QCOMPARE(join.state(), Socket::State::Connecting);
    QVERIFY(atJoin.log.isEmpty());   // nothing is reported inside the call

    // Each list must hold exactly one entry per message. A message that came split, or glued to
    // another, would fail the comparison.
    QTRY_COMPARE(atHost.arrivals, QStringList{"$12"});
    QTRY_COMPARE(atJoin.arrivals, QStringList{"OAyu"});
    QCOMPARE(stateAfterAccept, Socket::State::Connected);

    host.sendData("A1");
    QTRY_COMPARE(atJoin.arrivals, (QStringList{"OAyu", "A1"}));
    join.sendData("msg: hai");
    QTRY_COMPARE(atHost.arrivals, (QStringList{"$12", "msg: hai"}));

    QCOMPARE(atJoin.log, (QStringList{"connected", "data", "data"}));
    // The announced counts 4 and 2 are the lengths of "OAyu" and "A1".
    QCOMPARE(atJoin.announced, (QList<qint64>{4, 2}));
    // When another control accepts, the listener only sees the request; all data goes to the
    // accepting control.
    const QStringList listenerLog = acceptOnOther ? QStringList{"request"}
                                                  : QStringList{"request", "data", "data"};
    const QStringList otherLog = acceptOnOther ? QStringList{"data", "data"} : QStringList{};
    QCOMPARE(atListener.log, listenerLog);
    QCOMPARE(atOther.log, otherLog);
    QCOMPARE(host.state(), Socket::State::Connected);
    QCOMPARE(join.state(), Socket::State::Connected);
    QCOMPARE(host.remoteHostIP(), QString("127.0.0.1"));
    QCOMPARE(join.remoteHostIP(), QString("127.0.0.1"));
    // In the second row, the accepting control was never given a port, yet it reports the
    // listener's port for the connection it took over.
    QCOMPARE(host.localPort(), matchPort);

    // The host listened once: a later joiner finds nobody.
    Socket late;
    Events atLate(late);
    // The listener was closed in the request handler, so this connect finds no one. It gets only
    // an error, and no new request reaches either control.
    connectTo(late, "127.0.0.1", matchPort);
    QTRY_COMPARE(atLate.log, QStringList{"error"});
    QCOMPARE(late.state(), Socket::State::Error);
    QCOMPARE(atHost.log.count("request"), acceptOnOther ? 0 : 1);
}

void tst_Socket::peerCloseComesAfterItsData()
{
    Socket host, join;
    Events atHost(host), atJoin(join);
    QObject::connect(&host, &Socket::connectionRequest, [&](int id) {
        host.close();
        host.accept(id);
    });
    host.setLocalPort(matchPort);
    host.listen();
    connectTo(join, "127.0.0.1", matchPort);
    QTRY_COMPARE(join.state(), Socket::State::Connected);
    QTRY_COMPARE(host.state(), Socket::State::Connected);

    // The data is sent just before the close. The host must report it before "closed", and its
    // state stays ClosingByPeer until it closes itself, with the peer's address still readable.
    join.sendData("msg: dadah");
    join.close();
    QCOMPARE(join.state(), Socket::State::Closed);

    QTRY_COMPARE(atHost.log, (QStringList{"request", "data", "closed"}));
    QCOMPARE(atHost.arrivals, QStringList{"msg: dadah"});
    QCOMPARE(host.state(), Socket::State::ClosingByPeer);
    QCOMPARE(host.remoteHostIP(), QString("127.0.0.1"));
    host.sendData("late");   // the peer is gone: dropped
    host.close();
    QCOMPARE(host.state(), Socket::State::Closed);

    QTest::qWait(50);
    // A control that closes itself gets no "closed" signal; only the peer reports the close.
    QCOMPARE(atJoin.log, QStringList{"connected"});   // our own close raises nothing here
}

void tst_Socket::closeStillDeliversWhatWasSent()
{
    // More than the system buffers at once: most of it is still queued in
    // the control when it is closed.
    Socket host, join;
    Events atHost(host);
    QObject::connect(&host, &Socket::connectionRequest, [&](int id) {
        host.close();
        host.accept(id);
    });
    host.setLocalPort(matchPort);
    host.listen();
    connectTo(join, "127.0.0.1", matchPort);
    QTRY_COMPARE(join.state(), Socket::State::Connected);

    // The 16777216 characters are each sent as one byte. Equal sizes on the host side therefore
    // mean nothing queued at the moment of close was lost.
    const QString text(16 * 1024 * 1024, QChar('m'));
    join.sendData(text);
    join.close();
    // The 20 s timeout leaves time for the whole 16 MiB to pass through loopback before the close
    // is reported.
    QTRY_VERIFY_WITH_TIMEOUT(atHost.log.endsWith("closed"), 20000);
    QCOMPARE(atHost.arrivals.join("").size(), text.size());
}

void tst_Socket::secondJoinerFindsNoListener()
{
    // Both joiners get through to the system before the host's handler runs.
    Socket host;
    QObject::connect(&host, &Socket::connectionRequest, [&](int id) {
        host.close();
        host.accept(id);
        host.sendData("OAyu");
    });
    host.setLocalPort(matchPort);
    host.listen();
    // Plain Qt sockets finish their connect against the system's backlog, so both are connected
    // before the host's handler runs at all.
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, matchPort);
    QVERIFY(first.waitForConnected(5000));
    second.connectToHost(QHostAddress::LocalHost, matchPort);
    QVERIFY(second.waitForConnected(5000));

    // 4 is the length of "OAyu". Only the first connection was accepted, so only it gets the
    // greeting.
    QTRY_COMPARE(first.bytesAvailable(), 4);
    // The second connection was queued in the system, but the listener closed without taking it.
    // It is ended, and no data is sent to it.
    QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(second.readAll(), QByteArray());
    QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(host.state(), Socket::State::Connected);
}

void tst_Socket::sendWhileNotConnectedIsDropped()
{
    RawHost raw;
    QVERIFY(raw.listen());
    Socket join;
    Events atJoin(join);

    // This send happens while Closed and the next while Connecting. The raw peer later reads only
    // "now", which shows both of these were dropped.
    join.sendData("idle");
    connectTo(join, "127.0.0.1", matchPort);
    join.sendData("early");
    QVERIFY(raw.waitForPeer());
    QTRY_COMPARE(join.state(), Socket::State::Connected);
    join.sendData("now");

    // The peer stops sending but keeps reading; whatever we send after its
    // close must not reach it.
    QVERIFY(::shutdown(int(raw.peer->socketDescriptor()), SHUT_WR) == 0);
    QTRY_COMPARE(atJoin.log, (QStringList{"connected", "closed"}));
    QCOMPARE(join.state(), Socket::State::ClosingByPeer);
    join.sendData("late");

    QTRY_COMPARE(raw.peer->state(), QAbstractSocket::UnconnectedState);
    // Only "now" arrives; "late", sent in ClosingByPeer, is dropped like the sends before
    // Connected.
    QCOMPARE(raw.peer->readAll(), QByteArray("now"));
    QCOMPARE(atJoin.log, (QStringList{"connected", "closed"}));
}

void tst_Socket::failedConnectRaisesErrorOnly_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("nothing listens") << "127.0.0.1" << probePort;
    // The reserved top-level domain .invalid never resolves, so this row fails in name lookup, not
    // in connecting.
    QTest::newRow("unknown computer") << "no-such-computer.invalid" << matchPort;
    QTest::newRow("empty host") << "" << matchPort;
    QTest::newRow("port 0") << "127.0.0.1" << 0;
    // 65536 + 1009 = 66545, which does not fit in a 16-bit port.
    QTest::newRow("port out of range") << "127.0.0.1" << 65536 + matchPort;
}

void tst_Socket::failedConnectRaisesErrorOnly()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    Socket join;
    Events atJoin(join);

    connectTo(join, host, port);
    // Even arguments that cannot work are reported only later from the event loop, never inside
    // connectToRemote.
    QVERIFY(atJoin.log.isEmpty());
    QTRY_COMPARE(atJoin.log, QStringList{"error"});
    QVERIFY(!atJoin.errorText.isEmpty());
    QCOMPARE(join.state(), Socket::State::Error);
    // After an error, a send raises nothing. The 50 ms wait gives a stray signal time to show up
    // in the log.
    join.sendData("msg: halo");   // dropped
    QTest::qWait(50);
    QCOMPARE(atJoin.log, QStringList{"error"});
}

void tst_Socket::failedListenRaisesErrorLater_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("taken");
    QTest::newRow("port taken") << matchPort << true;
    QTest::newRow("negative port") << -1 << false;
    QTest::newRow("port out of range") << 65536 << false;
}

void tst_Socket::failedListenRaisesErrorLater()
{
    QFETCH(int, port);
    QFETCH(bool, taken);
    QTcpServer holder;
    // The holder keeps the port bound on all IPv4 addresses for the whole test, so the Socket's
    // listen on it must fail.
    if (taken)
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, quint16(port)));

    Socket host;
    QSignalSpy errors(&host, &Socket::error);
    host.setLocalPort(port);
    host.listen();
    // The state turns to Error inside listen, but the signal is emitted only once the event loop
    // runs, hence the count of 0 before the QTRY.
    QCOMPARE(host.state(), Socket::State::Error);
    QCOMPARE(errors.count(), 0);
    QTRY_COMPARE(errors.count(), 1);
    // at(1) is the error signal's second argument, the description. It must name the port that
    // failed, for example "-1" or "65536".
    QVERIFY(errors.at(0).at(1).toString().contains(QString::number(port)));

    // A close cancels what was still to be reported.
    host.listen();
    // listen fails again here and queues a second error. The close right after it must drop that
    // error and leave the control Closed.
    host.close();
    QTest::qWait(50);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(host.state(), Socket::State::Closed);
}

void tst_Socket::closeIdleOrListening_data()
{
    QTest::addColumn<bool>("listenFirst");
    QTest::newRow("idle") << false;
    QTest::newRow("listening") << true;
}

void tst_Socket::closeIdleOrListening()
{
    QFETCH(bool, listenFirst);
    Socket host, join;
    Events atHost(host), atJoin(join);
    if (listenFirst) {
        host.setLocalPort(matchPort);
        host.listen();
        QCOMPARE(host.state(), Socket::State::Listening);
    }
    host.close();
    // A second close on a closed control changes nothing. A send while Closed is dropped without
    // any signal.
    host.close();
    QCOMPARE(host.state(), Socket::State::Closed);
    host.sendData("A1");

    connectTo(join, "127.0.0.1", matchPort);
    // Whether or not the host had listened, nothing listens after the close. The joiner gets
    // exactly one error, and the host reports nothing.
    QTRY_COMPARE(atJoin.log, QStringList{"error"});
    QTest::qWait(50);
    QCOMPARE(atJoin.log, QStringList{"error"});
    QVERIFY(atHost.log.isEmpty());
}

void tst_Socket::acceptOfUnknownRequest()
{
    Socket host;
    Events atHost(host);
    // 123456 is an id no connectionRequest has carried. accept sets Error at once and emits the
    // error signal later, as listen does.
    host.accept(123456);
    QCOMPARE(host.state(), Socket::State::Error);
    QVERIFY(atHost.log.isEmpty());
    QTRY_COMPARE(atHost.log, QStringList{"error"});
}

void tst_Socket::requestNotTakenOverIsRefused()
{
    // A handler that neither accepts nor closes (as a join window's): each
    // request is refused once it returns, and none is kept; the socket
    // listens on.
    Socket host;
    Events atHost(host);
    host.setLocalPort(matchPort);
    host.listen();
    // The three plain sockets all connect to the same listener; each is ended by the control once
    // the handler for its request returns.
    QTcpSocket peers[3];
    for (QTcpSocket& peer : peers) {
        peer.connectToHost(QHostAddress::LocalHost, matchPort);
        QVERIFY(peer.waitForConnected(5000));
    }
    for (QTcpSocket& peer : peers)
        QTRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(atHost.log, QStringList({"request", "request", "request"}));
    // Refusing requests does not stop the listener; it is still Listening after all three.
    QCOMPARE(host.state(), Socket::State::Listening);
    // Too late: it is gone.
    host.accept(atHost.requests.first());
    QTRY_COMPARE(atHost.log.last(), QStringLiteral("error"));
}

void tst_Socket::arrivalsDeliverWhatArrived_data()
{
    // Each burst is written before the receiver runs again; the next burst
    // waits for an arrival.
    QTest::addColumn<QList<QStringList>>("bursts");
    // Each expected arrival is the concatenation of one burst's pieces. {"Budi", "$0", "C3"}, for
    // example, arrives as "Budi$0C3".
    QTest::addColumn<QStringList>("arrivals");
    QTest::newRow("one send") << QList<QStringList>{{"A1"}} << QStringList{"A1"};
    QTest::newRow("two sends glued") << QList<QStringList>{{"OAyu", "$12"}} << QStringList{"OAyu$12"};
    QTest::newRow("one send split") << QList<QStringList>{{"msg: ha"}, {"lo"}}
                                    << QStringList{"msg: ha", "lo"};
    QTest::newRow("split, then glued") << QList<QStringList>{{"X"}, {"Budi", "$0", "C3"}}
                                       << QStringList{"X", "Budi$0C3"};
}

void tst_Socket::arrivalsDeliverWhatArrived()
{
    QFETCH(QList<QStringList>, bursts);
    QFETCH(QStringList, arrivals);
    RawHost raw;
    QVERIFY(raw.listen());
    Socket join;
    Events atJoin(join);
    connectTo(join, "127.0.0.1", matchPort);
    QVERIFY(raw.waitForPeer());
    QTRY_COMPARE(join.state(), Socket::State::Connected);

    for (const QStringList& burst : bursts) {
        // After each burst the test waits for exactly one new arrival. That is what keeps the
        // pieces of one burst together and separate bursts apart.
        const qsizetype before = atJoin.arrivals.size();
        for (const QString& piece : burst) {
            // All row strings are ASCII, so Latin-1 gives one byte per character.
            raw.peer->write(piece.toLatin1());
            raw.peer->flush();
        }
        QTRY_COMPARE(atJoin.arrivals.size(), before + 1);
    }
    // The 50 ms wait lets any extra, unexpected arrival show up before the final comparison.
    QTest::qWait(50);
    QCOMPARE(atJoin.arrivals, arrivals);
    for (qsizetype i = 0; i < arrivals.size(); ++i)
        QCOMPARE(atJoin.announced.at(i), arrivals.at(i).size());
}

void tst_Socket::sendsGoOutUnchangedInCallOrder()
{
    RawHost raw;
    QVERIFY(raw.listen());
    Socket join;
    connectTo(join, "127.0.0.1", matchPort);
    QVERIFY(raw.waitForPeer());
    QTRY_COMPARE(join.state(), Socket::State::Connected);

    // The empty string adds no bytes, and no separator is put between sends. The peer must see
    // exactly 2 + 0 + 8 + 5 + 2 = 17 bytes.
    for (const char* text : {"A1", "", " msg: x ", "$-3.5", "\r\n"})
        join.sendData(text);
    const QByteArray expected = "A1 msg: x $-3.5\r\n";
    // Waiting until all 17 bytes are available avoids reading a partial delivery.
    QTRY_COMPARE(raw.peer->bytesAvailable(), expected.size());
    QCOMPARE(raw.peer->readAll(), expected);
}

// Every byte arrives as its Windows-1252 character and goes back out as the
// same byte; a character outside the code page goes out as "?".
void tst_Socket::codePageByteForByte()
{
    RawHost raw;
    QVERIFY(raw.listen());
    Socket join;
    Events atJoin(join);
    connectTo(join, "127.0.0.1", matchPort);
    QVERIFY(raw.waitForPeer());
    QTRY_COMPARE(join.state(), Socket::State::Connected);

    const QByteArray bytes = allBytes();
    raw.peer->write(bytes);
    raw.peer->flush();
    // The 256 bytes may come in several arrivals, so the test waits until their joined text
    // reaches 256 characters.
    QTRY_COMPARE(atJoin.arrivals.join("").size(), 256);
    const QString received = atJoin.arrivals.join("");
    for (int value = 0; value < 256; ++value)
        QCOMPARE(received.at(value), cp1252::charOf(static_cast<unsigned char>(value)));
    // These spot checks fall at positions where Windows-1252 differs from Latin-1.
    QCOMPARE(received.mid(0x80, 1), QStringLiteral("€"));
    QCOMPARE(received.mid(0x93, 2), QStringLiteral("“”"));

    join.sendData(received);
    QTRY_COMPARE(raw.peer->bytesAvailable(), 256);
    QCOMPARE(raw.peer->readAll(), bytes);

    // The text is 6 Cyrillic letters, space, en dash, space, "5", euro, space, emoji. The emoji is
    // two UTF-16 units, yet it goes out as a single "?", giving 13 bytes in all.
    join.sendData(QStringLiteral("Привет – 5€ \U0001F600"));
    QTRY_COMPARE(raw.peer->bytesAvailable(), 13);
    QCOMPARE(raw.peer->readAll(), QByteArray("?????? \x96 5\x80 ?"));
}

void tst_Socket::listenerAnswersAndListensAgain()
{
    // The lobby's listener: take a connection, answer "ping" with "pong",
    // note who said "pong", and listen again each time.
    Socket hear;
    // Events is connected before the dataArrival handler below. Its slot therefore runs first, and
    // arrivals.last() is already the text of the current arrival.
    Events atHear(hear);
    QStringList heardFrom;
    // The listener closes before it accepts, as the host window does in connectAcceptAndTalk.
    QObject::connect(&hear, &Socket::connectionRequest, [&](int id) {
        hear.close();
        hear.accept(id);
    });
    QObject::connect(&hear, &Socket::dataArrival, [&] {
        const QString m = atHear.arrivals.last();
        if (m == "ping")
            hear.sendData("pong");
        if (m == "pong")
            heardFrom << hear.remoteHostIP();
        // Text other than "ping" or "pong" would keep the connection and leave the control not
        // listening.
        if (m == "ping" || m == "pong") {
            hear.close();
            // The port is set again before each new listen, as it was before the first.
            hear.setLocalPort(probePort);
            hear.listen();
        }
    });
    hear.setLocalPort(probePort);
    hear.listen();

    for (const char* said : {"ping", "pong", "ping"}) {
        // The caller speaks before its connection is taken over.
        QTcpSocket caller;
        caller.connectToHost(QHostAddress::LocalHost, probePort);
        QVERIFY(caller.waitForConnected(5000));
        caller.write(said);
        caller.flush();
        // The caller is ended by hear's close after the text is handled. Only "ping" gets an
        // answer before that.
        QTRY_COMPARE(caller.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(caller.readAll(), QByteArray(said) == "ping" ? QByteArray("pong") : QByteArray());
        // Listening again on the same port right after the close must succeed; an error here would
        // be caught by the final log check.
        QTRY_COMPARE(hear.state(), Socket::State::Listening);
        QCOMPARE(hear.localPort(), probePort);
    }
    QCOMPARE(heardFrom, QStringList{"127.0.0.1"});
    QCOMPARE(atHear.arrivals, (QStringList{"ping", "pong", "ping"}));
    QVERIFY(!atHear.log.contains("error"));
}

void tst_Socket::localAddressAndName()
{
    // A const Socket is enough for these calls, and its values must match netinfo's own.
    const Socket socket;
    QVERIFY(!socket.localHostName().isEmpty());
    QCOMPARE(socket.localHostName(), netinfo::localHostName());
    // Only loopback is up in this namespace.
    QCOMPARE(socket.localIP(), QString("127.0.0.1"));
    QCOMPARE(netinfo::localIP(), socket.localIP());
    QCOMPARE(QHostAddress(socket.localIP()).protocol(), QAbstractSocket::IPv4Protocol);
}

// The prober's socket: each knock becomes one connection to port 79 of its
// address, made on the knock worker and ended without data ("Ping" is never
// delivered); a host that is no IPv4 address gets none.
void tst_Socket::knocksReachEachAddressWithoutData()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::AnyIPv4, probePort));
    QList<QTcpSocket*> knocks;
    QStringList reached;   // the address each knock went to
    connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* knock = listener.nextPendingConnection()) {
            knocks << knock;
            reached << knock->localAddress().toString();
        }
    });
    KnockSocket prober;
    for (const char* host : {"127.0.0.1", "not a host", "127.0.0.2", " 127.0.0.3 "}) {
        prober.close();
        prober.setRemoteHost(QString::fromLatin1(host));
        prober.setRemotePort(probePort);
        prober.connectToRemote();
        // The text is sent right after connectToRemote. The listener must still read no bytes from
        // any knock.
        prober.sendData(QStringLiteral("Ping"));
        prober.close();
    }
    // Three knocks are expected, one for each usable address.
    QTRY_COMPARE_WITH_TIMEOUT(knocks.size(), 3, 5000);
    for (QTcpSocket* knock : knocks) {
        QTRY_COMPARE_WITH_TIMEOUT(knock->state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(knock->readAll(), QByteArray());
    }
    // Knocks are made on another thread and may be accepted in any order, so the addresses are
    // sorted before the comparison.
    reached.sort();
    QCOMPARE(reached, (QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    // The wait gives a fourth knock, for example from "not a host", time to show up.
    QTest::qWait(100);
    QCOMPARE(knocks.size(), 3);
}

// The knock worker makes the attempts in the order they came. Clearing a
// flag drops its attempts that are not made yet, also those the worker has
// already taken from the queue; the others go on.
void tst_Socket::knockWorkerKeepsOrderAndDrops()
{
    std::mutex mutex;
    std::condition_variable changed;
    QList<quint32> made;
    bool released = false;
    // The callback runs on the worker's thread for each attempt. The first attempt blocks until
    // released, so every later add queues behind it.
    KnockWorker worker([&](quint32 address, quint16) {
        std::unique_lock lock(mutex);
        made << address;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });   // the first attempt is held
    });
    // The list is copied under the lock so that the test thread reads it safely while the worker
    // appends.
    const auto madeSoFar = [&] {
        std::lock_guard lock(mutex);
        return made;
    };
    // Each attempt carries one of these shared flags. Clearing the flag after adding shows that
    // the worker checks it when the attempt's turn comes, not when it is added.
    auto dropped = std::make_shared<std::atomic<bool>>(true);
    const auto kept = std::make_shared<std::atomic<bool>>(true);
    worker.add(dropped, 1, probePort);
    // Waiting until attempt 1 is inside the callback keeps attempts 2 to 8 queued while the flag
    // is cleared.
    QVERIFY(QTest::qWaitFor([&] { return !madeSoFar().isEmpty(); }, 5000));
    worker.add(dropped, 2, probePort);
    worker.add(kept, 3, probePort);
    worker.add(dropped, 4, probePort);
    for (quint32 address = 5; address <= 8; ++address)
        worker.add(kept, address, probePort);
    *dropped = false;
    {
        // released is set under the mutex so that the waiting callback cannot miss it between its
        // check and its wait.
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // 8 is the last attempt added. Once it is made, every attempt still wanted has been made.
    QVERIFY(QTest::qWaitFor([&] { return madeSoFar().endsWith(8); }, 5000));
    // Attempt 1 was already under way and finishes; attempts 2 and 4 share the cleared flag and
    // are skipped.
    QCOMPARE(madeSoFar(), (QList<quint32>{1, 3, 5, 6, 7, 8}));
}

// The worker stops after the attempt under way, however many wait.
void tst_Socket::knockWorkerStopsWithoutTheRest()
{
    // With each attempt sleeping 1 ms, all 100000 attempts would take at least 100 s. A count
    // below that shows the queue was left behind.
    constexpr int queued = 100000;
    std::atomic<int> made{0};
    // made is atomic because the worker thread increments it while the test thread reads it after
    // the reset.
    auto worker = std::make_unique<KnockWorker>([&](quint32, quint16) {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const auto wanted = std::make_shared<std::atomic<bool>>(true);
    for (int i = 0; i < queued; ++i)
        worker->add(wanted, quint32(i), probePort);
    // The worker is destroyed right after the last add, while almost the whole queue still waits.
    worker.reset();
    // On failure, the message shows how many attempts were made.
    QVERIFY2(made < queued, qPrintable(QString::number(made)));
}

// A QCoreApplication without GUI is enough: the QTRY and qWait macros only need its event loop to
// deliver socket signals.
QTEST_GUILESS_MAIN(tst_Socket)
#include "tst_net_socket.moc"
