// The FTP transfer control against a real FTP server (pyftpdlib) and
// hostile ones of our own on loopback, and against an address that never
// answers, inside a network namespace of its own.
#include "platform/net/inet.h"

#include "support/ftpserver.h"
#include "support/loggedmessages.h"
#include "support/loopwatch.h"
#include "support/silentpeer.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString user = QStringLiteral("lobby");
const QString password = QStringLiteral("739146");

// Every message logged while the tests run.
QStringList& logged = loggedMessages();

// A control set up as the lobby sets up each of its own.
std::unique_ptr<Inet> control(const QString& url, const QString& secret = password)
{
    auto inet = std::make_unique<Inet>();
    inet->setAccessType(1);
    inet->setRequestTimeout(50);
    inet->setProtocol(4);
    inet->setURL(url);
    inet->setUserName(user);
    inet->setPassword(secret);
    return inet;
}

// The states a control reports and, at each, the response read then in
// chunks of 4096 as the lobby's listing reader reads it.
struct Reader {
    QList<int> states;
    QStringList readAt;
    bool insideCall = false;
    bool reportedInsideCall = false;

    explicit Reader(Inet& inet)
    {
        QObject::connect(&inet, &Inet::StateChanged, [this, &inet](int state) {
            reportedInsideCall = reportedInsideCall || insideCall;
            states << state;
            QString text;
            for (QString chunk = inet.getChunk(4096, 0); !chunk.isEmpty();
                 chunk = inet.getChunk(4096, 0))
                text += chunk;
            readAt << text;
        });
    }

    void execute(Inet& inet, const QString& operation)
    {
        insideCall = true;
        const auto clear = qScopeGuard([this] { insideCall = false; });
        inet.execute(operation);
    }

    int last() const { return states.isEmpty() ? Inet::icNone : states.last(); }
    QString response() const { return readAt.join(QString()); }
};

// The run-time error execute() fails with; number 0 when it did not fail.
RuntimeError failureOf(Inet& inet, const QString& operation)
{
    try {
        inet.execute(operation);
    } catch (const RuntimeError& e) {
        return e;
    }
    return {0, {}};
}

bool waitUntilDone(Inet& inet)
{
    return QTest::qWaitFor([&inet] { return !inet.stillExecuting(); }, 20000);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lines of a listing, each ended by CR LF, sorted; "!" marks a line that
// was not so ended.
QStringList sortedLines(const QString& listing)
{
    QStringList lines = listing.split(QStringLiteral("\r\n"));
    if (lines.takeLast() != QString())
        lines << QStringLiteral("!");
    for (const QString& line : lines)
        if (line.contains(u'\n') || line.contains(u'\r'))
            lines << QStringLiteral("!");
    lines.sort();
    return lines;
}

// The connections and commands a server log shows.
QStringList received(const QString& log)
{
    QStringList lines;
    for (const QString& line : log.split(u'\n'))
        if (line.contains(u"(connect)") || line.contains(u"<- "))
            lines << line;
    return lines;
}

// A port on loopback where nobody listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// The peak growth of resident memory a test allows while one request runs:
// far below what a multi-megabyte listing kept whole would take.
constexpr double kGrowthBoundMiB = 40;

} // namespace

class TestInet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void parseRequest_data();
    void parseRequest();
    void withCrLf_data();
    void withCrLf();
    void commands_data();
    void commands();
    void putNeverReadsThroughALink();
    void refusedWhileBusy();
    void cancelDropsTheRequest();
    void refusedOperationsSendNothing_data();
    void refusedOperationsSendNothing();
    void serverOutOfReach_data();
    void serverOutOfReach();
    void hostileServer_data();
    void hostileServer();
    void longListingArrivesWhole();
    void controlsRunSideBySide();
    void changesOutliveTheirControl_data();
    void changesOutliveTheirControl();
    void listingEndsWithItsControl();
    void requestTimeout();
    void passwordNeverLogged();

private:
    TestEnvironment env;
    FtpServer server;
    SilentPeer silent;
};

void TestInet::initTestCase()
{
    inet::setBackend(inet::Backend::Real);
    recordLoggedMessages();
    QLoggingCategory::setFilterRules(QStringLiteral("mirelak.inet*=true"));
    QVERIFY(server.start(user, password));
    QVERIFY(silent.create());
}

void TestInet::init()
{
    for (const QString& folder : {server.folder(), env.dataFolder()})
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + u'/' + name);
}

void TestInet::parseRequest_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("kind");   // -1: refused
    QTest::addColumn<QString>("localFile");
    QTest::addColumn<QString>("remoteName");
    using Kind = inet::Request::Kind;
    QTest::newRow("DIR") << "DIR" << int(Kind::List) << "" << "";
    QTest::newRow("any case") << "dir" << int(Kind::List) << "" << "";
    QTest::newRow("PUT") << "PUT C:/10.0.0.1 10.0.0.1" << int(Kind::Upload) << "C:/10.0.0.1"
                         << "10.0.0.1";
    QTest::newRow("DELETE") << "DELETE 10.0.0.1" << int(Kind::Delete) << "" << "10.0.0.1";
    QTest::newRow("odd but safe name") << "DELETE a%b#c?" << int(Kind::Delete) << ""
                                       << "a%b#c?";
    QTest::newRow("DIR of a folder") << "DIR sub" << -1 << "" << "";
    QTest::newRow("PUT without remote name") << "PUT C:/a" << -1 << "" << "";
    QTest::newRow("name with a space") << "DELETE a b" << int(Kind::Delete) << "" << "a b";
    QTest::newRow("the ID box's design text") << "DELETE [Nomor IP]" << int(Kind::Delete) << ""
                                              << "[Nomor IP]";
    QTest::newRow("double space") << "DELETE  a" << int(Kind::Delete) << "" << " a";
    QTest::newRow("DELETE alone") << "DELETE" << -1 << "" << "";
    QTest::newRow("PUT of a name with a space") << "PUT C:/a b a b" << -1 << "" << "";
    QTest::newRow("unknown") << "GET a" << -1 << "" << "";
}

void TestInet::parseRequest()
{
    QFETCH(QString, operation);
    QFETCH(int, kind);
    QFETCH(QString, localFile);
    QFETCH(QString, remoteName);
    const std::optional<inet::Request> request = inet::parseRequest(operation);
    QCOMPARE(request.has_value(), kind >= 0);
    if (!request)
        return;
    QCOMPARE(int(request->kind), kind);
    QCOMPARE(request->localFile, localFile);
    QCOMPARE(request->remoteName, remoteName);
}

void TestInet::withCrLf_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF alone") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("mixed") << QByteArray("\na\r\nb\n") << QByteArray("\r\na\r\nb\r\n");
    QTest::newRow("CR alone left") << QByteArray("a\rb") << QByteArray("a\rb");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestInet::withCrLf()
{
    QFETCH(QByteArray, listing);
    QFETCH(QByteArray, expected);
    QCOMPARE(inet::withCrLf(listing), expected);
}

// What each command does on the server's folder, the states it goes
// through and the response it leaves.
void TestInet::commands_data()
{
    QTest::addColumn<QStringList>("serverFiles");
    QTest::addColumn<QString>("localFile");   // written into the data folder
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QStringList>("filesAfter");
    QTest::addColumn<QStringList>("listed");

    const QStringList two{"10.0.0.1", "10.0.0.2"};
    const QList<int> listing{Inet::icConnecting, Inet::icConnected, Inet::icRequesting,
                             Inet::icReceivingResponse, Inet::icResponseCompleted};
    const QList<int> done{Inet::icConnecting, Inet::icConnected, Inet::icRequesting,
                          Inet::icResponseCompleted};
    const QList<int> refused{Inet::icConnecting, Inet::icConnected, Inet::icRequesting,
                             Inet::icError};
    QTest::newRow("DIR lists the names") << two << "" << "DIR" << password << listing << two << two;
    QTest::newRow("DIR of an empty folder")
        << QStringList() << "" << "DIR" << password << done << QStringList() << QStringList();
    QTest::newRow("PUT uploads the local file")
        << QStringList() << "10.0.0.1" << "PUT C:/10.0.0.1 10.0.0.1" << password << done
        << QStringList{"10.0.0.1"} << QStringList();
    QTest::newRow("PUT replaces an entry")
        << two << "10.0.0.2" << "PUT C:/10.0.0.2 10.0.0.2" << password << done << two
        << QStringList();
    QTest::newRow("PUT escapes the name")
        << QStringList() << "x" << "PUT C:/x a%20b#?;c" << password << done
        << QStringList{"a%20b#?;c"} << QStringList();
    QTest::newRow("DELETE removes the entry")
        << two << "" << "DELETE 10.0.0.1" << password << done << QStringList{"10.0.0.2"}
        << QStringList();
    QTest::newRow("DELETE of a name with spaces")
        << QStringList{"[Nomor IP]", "10.0.0.1 b", "10.0.0.1"} << "" << "DELETE [Nomor IP]" << password
        << done << QStringList{"10.0.0.1", "10.0.0.1 b"} << QStringList();
    QTest::newRow("DELETE of a name with a space inside")
        << QStringList{"10.0.0.1 b", "10.0.0.1"} << "" << "DELETE 10.0.0.1 b" << password << done
        << QStringList{"10.0.0.1"} << QStringList();
    QTest::newRow("DELETE of a missing file fails")
        << two << "" << "DELETE 10.0.0.9" << password << refused << two << QStringList();
    QTest::newRow("PUT of a missing local file fails")
        << QStringList() << "" << "PUT C:/10.0.0.1 10.0.0.1" << password
        << QList<int>{Inet::icError} << QStringList() << QStringList();
    QTest::newRow("log-in refused")
        << two << "" << "DIR" << "000000"
        << QList<int>{Inet::icConnecting, Inet::icConnected, Inet::icError} << two
        << QStringList();
}

void TestInet::commands()
{
    QFETCH(QStringList, serverFiles);
    QFETCH(QString, localFile);
    QFETCH(QString, operation);
    QFETCH(QString, secret);
    QFETCH(QList<int>, states);
    QFETCH(QStringList, filesAfter);
    QFETCH(QStringList, listed);

    for (const QString& name : serverFiles)
        writeFile(server.folder() + u'/' + name, "old");
    const QByteArray content = "{\\rtf1 " + localFile.toUtf8() + "\r\n}";
    if (!localFile.isEmpty())
        writeFile(env.dataFile(localFile), content);

    const auto inet = control(server.url(), secret);
    Reader reader(*inet);
    reader.execute(*inet, operation);
    QVERIFY(inet->stillExecuting());
    QVERIFY(waitUntilDone(*inet));
    QTest::qWait(50);   // nothing comes after the last state

    QVERIFY(!reader.reportedInsideCall);
    QCOMPARE(reader.states, states);
    QCOMPARE(server.files(), filesAfter);
    QCOMPARE(sortedLines(reader.response()), listed);
    // Only the completing state made the response readable.
    QCOMPARE(reader.readAt.last(), reader.response());
    if (operation.startsWith(u"PUT") && states.last() == Inet::icResponseCompleted)
        QCOMPARE(fileContent(server.folder() + u'/' + operation.section(u' ', 2)), content);
}

// A symbolic link at the local file's place, pointing out of the data
// folder, is not read: the upload fails as for a missing file, and nothing
// of the link's target reaches the server.
void TestInet::putNeverReadsThroughALink()
{
    LinkOutOfTheDataFolder link(env.dataFile("10.0.0.4"), QByteArray("milik program lain"));
    QVERIFY(link.made());
    const auto inet = control(server.url());
    Reader reader(*inet);
    reader.execute(*inet, "PUT C:/10.0.0.4 10.0.0.4");
    QVERIFY(waitUntilDone(*inet));
    QCOMPARE(reader.states, QList<int>{Inet::icError});
    QCOMPARE(server.files(), QStringList());
    QVERIFY(link.untouched());
}

// A second execute while one runs is refused; the last state ends the
// request, so its handler may start the next one.
void TestInet::refusedWhileBusy()
{
    writeFile(server.folder() + "/10.0.0.1", "x");
    const auto inet = control(server.url());
    Reader reader(*inet);
    int chained = 0;
    QObject::connect(inet.get(), &Inet::StateChanged, [&](int state) {
        if (state == Inet::icResponseCompleted && chained++ == 0)
            inet->execute("DIR");
    });
    inet->execute("DIR");
    QCOMPARE(failureOf(*inet, "DELETE 10.0.0.1").number, 35764);
    QCOMPARE(Inet::StillExecuting, 35764);
    QVERIFY(inet->stillExecuting());
    QTRY_COMPARE_WITH_TIMEOUT(reader.states.count(Inet::icResponseCompleted), 2, 20000);
    QVERIFY(!inet->stillExecuting());
    QCOMPARE(server.files(), QStringList{"10.0.0.1"});
    QCOMPARE(reader.readAt.filter("10.0.0.1").size(), 2);
}

void TestInet::cancelDropsTheRequest()
{
    writeFile(server.folder() + "/10.0.0.1", "x");
    const auto inet = control(server.url());
    Reader reader(*inet);
    inet->execute("DIR");
    inet->cancel();
    QVERIFY(!inet->stillExecuting());
    QTest::qWait(500);
    QCOMPARE(reader.states, QList<int>());
    QCOMPARE(inet->getChunk(4096, 0), QString());

    inet->execute("DIR");
    QVERIFY(waitUntilDone(*inet));
    QCOMPARE(reader.last(), int(Inet::icResponseCompleted));
    QCOMPARE(reader.response(), QStringLiteral("10.0.0.1\r\n"));
}

// Unsafe names and unknown commands are refused before anything goes out:
// the server sees no connection at all.
void TestInet::refusedOperationsSendNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("CR LF in a name") << "DELETE x\r\nNOOP";
    QTest::newRow("LF in a name") << "DELETE x\nNOOP";
    QTest::newRow("NUL in a name") << QString("DELETE 10.0.0.1") + QChar(0) + "x";
    QTest::newRow("slash") << "DELETE sub/10.0.0.1";
    QTest::newRow("backslash") << "DELETE sub\\10.0.0.1";
    QTest::newRow("parent") << "DELETE ..";
    QTest::newRow("itself") << "DELETE .";
    QTest::newRow("empty name") << "DELETE ";
    QTest::newRow("upload out of the folder") << "PUT C:/x ../x";
    QTest::newRow("upload with CR LF") << "PUT C:/x x\r\nNOOP";
    QTest::newRow("local file out of the data folder") << "PUT C:/../x x";
    QTest::newRow("local file not on the drive root") << "PUT D:/x x";
    QTest::newRow("unknown command") << "RENAME 10.0.0.1 x";
}

void TestInet::refusedOperationsSendNothing()
{
    QFETCH(QString, operation);
    writeFile(server.folder() + "/10.0.0.1", "x");
    writeFile(env.dataFile("x"), "x");
    QTest::qWait(100);
    const QStringList before = received(server.log());

    const auto inet = control(server.url());
    Reader reader(*inet);
    QCOMPARE(failureOf(*inet, operation).number, Inet::InvalidOperation);
    QVERIFY(!inet->stillExecuting());
    QTest::qWait(300);
    QCOMPARE(reader.states, QList<int>());
    QCOMPARE(received(server.log()), before);
    QCOMPARE(server.files(), QStringList{"10.0.0.1"});
}

// A server out of reach. Where a reach check is wanted, execute fails with
// 35754: at once when the connection is refused, there is no route or the
// name does not resolve, after the check's time when nothing answers, while
// the windows keep painting under a busy cursor. Everywhere else execute
// returns at once and the request ends in icError with response code 35754,
// as soon or as late. The event loop runs throughout.
void TestInet::serverOutOfReach_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("reason");   // in the failure's text
    QTest::addColumn<bool>("waits");       // for the connect time-out
    for (const bool checked : {true, false}) {
        const auto row = [checked](const char* name) {
            return &QTest::addRow("%s, %s", checked ? "checked" : "not checked", name);
        };
        *row("refused") << QString("127.0.0.1:%1").arg(closedPort()) << checked
                        << (checked ? "refused" : "Couldn't connect") << false;
        *row("no route") << "10.89.0.1:2121" << checked << (checked ? "unreachable" : "Couldn't connect")
                         << false;
        *row("name that does not resolve") << "lobby.invalid:2121" << checked
                                           << (checked ? "not found" : "resolve") << false;
        *row("no answer") << SilentPeer::address() + ":2121" << checked
                          << (checked ? "no answer within" : "Timeout") << true;
    }
}

void TestInet::serverOutOfReach()
{
    QFETCH(QString, server);
    QFETCH(bool, checked);
    QFETCH(QString, reason);
    QFETCH(bool, waits);

    const auto inet = control("ftp://" + user + "@" + server);
    Reader reader(*inet);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const WaitSight sight(&window);

    LoopWatch watch;
    watch.start();
    QElapsedTimer clock;
    clock.start();
    RuntimeError failure{0, {}};
    if (checked) {
        const inet::ReachCheckScope checking;
        failure = failureOf(*inet, "DIR");
    } else {
        failure = failureOf(*inet, "DIR");
        QCOMPARE(failure.number, 0);
        QVERIFY2(clock.elapsed() < kGapBoundMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(inet->stillExecuting());
        QVERIFY(waitUntilDone(*inet));
        QCOMPARE(reader.states, (QList<int>{Inet::icConnecting, Inet::icError}));
        failure = {inet->responseCode(), inet->responseInfo()};
    }
    const qint64 elapsed = clock.elapsed();
    watch.stop();
    measured(QStringLiteral("failed after %1 ms; %2").arg(elapsed).arg(watch.summary()));

    QCOMPARE(failure.number, 35754);
    QCOMPARE(Inet::ConnectFailed, 35754);
    QVERIFY2(failure.description.contains(reason, Qt::CaseInsensitive), qPrintable(failure.description));
    QVERIFY(!failure.description.contains(password));
    if (waits) {
        // Bounded by the connect time-out, far below the request time-out.
        QVERIFY2(elapsed >= inet::reachTimeoutMs - 100 && elapsed < 20000, qPrintable(QString::number(elapsed)));
    }
    QVERIFY2(watch.longestGapMs() < kGapBoundMs, qPrintable(watch.summary()));
    QVERIFY(!inet->stillExecuting());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    if (checked && waits) {
        QVERIFY(sight.busyCursorSeen());
        QVERIFY(sight.paints() > 0);
    }
    if (checked) {
        QTest::qWait(100);
        QCOMPARE(reader.states, QList<int>());
    }
}

// Hostile servers: however long they hold a request, the event loop keeps
// running, memory stays bounded, and the states come in order, one at a
// time between handlers.
void TestInet::hostileServer_data()
{
    QTest::addColumn<int>("mode");   // HostileFtpServer::Mode
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("timeoutSeconds");
    QTest::addColumn<QList<int>>("states");
    using Mode = HostileFtpServer::Mode;
    QTest::newRow("226 withheld after a listing")
        << int(Mode::WithholdListingReply) << "DIR" << 5
        << QList<int>{Inet::icConnecting, Inet::icConnected, Inet::icRequesting, Inet::icReceivingResponse,
                      Inet::icError};
    QTest::newRow("226 withheld after an upload")
        << int(Mode::WithholdUploadReply) << "PUT C:/10.0.0.1 10.0.0.1" << 5
        << QList<int>{Inet::icConnecting, Inet::icConnected, Inet::icRequesting, Inet::icError};
    QTest::newRow("a listing of 1,000,000 names")
        << int(Mode::ManyNames) << "DIR" << 50
        << QList<int>{Inet::icConnecting, Inet::icConnected, Inet::icRequesting, Inet::icReceivingResponse,
                      Inet::icResponseCompleted};
}

void TestInet::hostileServer()
{
    QFETCH(int, mode);
    QFETCH(QString, operation);
    QFETCH(int, timeoutSeconds);
    QFETCH(QList<int>, states);

    const int names = 1000000;
    HostileFtpServer hostile;
    QVERIFY(hostile.start(HostileFtpServer::Mode(mode), names));
    writeFile(env.dataFile("10.0.0.1"), "entry");
    const auto inet = control(hostile.url());
    inet->setRequestTimeout(timeoutSeconds);
    Reader reader(*inet);
    const qsizetype loggedBefore = logged.size();

    LoopWatch watch;
    watch.start();
    QElapsedTimer clock;
    clock.start();
    reader.execute(*inet, operation);
    QVERIFY2(clock.elapsed() < kGapBoundMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(waitUntilDone(*inet));
    watch.stop();
    measured(QStringLiteral("ended after %1 ms; %2").arg(clock.elapsed()).arg(watch.summary()));

    QVERIFY(!reader.reportedInsideCall);
    QCOMPARE(reader.states, states);
    QVERIFY2(watch.longestGapMs() < kGapBoundMs, qPrintable(watch.summary()));
    QVERIFY2(watch.peakGrowthMiB() < kGrowthBoundMiB, qPrintable(watch.summary()));
    const QStringList cutLines = logged.mid(loggedBefore).filter(QStringLiteral("cut at"));
    if (HostileFtpServer::Mode(mode) != HostileFtpServer::Mode::ManyNames) {
        QVERIFY(inet->responseCode() != Inet::ConnectFailed);
        QCOMPARE(reader.response(), QString());
        QCOMPARE(cutLines.size(), 0);
        return;
    }
    // The listing is cut at the cap: its lines up to there are the names
    // as the server sent them, and the cut is logged once.
    const QString listing = reader.response();
    QCOMPARE(listing.size(), inet::listingCap);
    QCOMPARE(cutLines.size(), 1);
    const QStringList lines = listing.split(QStringLiteral("\r\n"));
    QVERIFY(lines.size() > 70000);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString name = QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
        if (lines[i] != name)
            QFAIL(qPrintable(QStringLiteral("line %1: %2").arg(i).arg(lines[i])));
    }
}

// The whole listing is there, every line ended by CR LF, at the step that
// completes the request, and one run of the reader takes it all.
void TestInet::longListingArrivesWhole()
{
    QStringList names;
    for (int i = 0; i < 10000; ++i) {
        names << QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        QFile file(server.folder() + u'/' + names.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    names.sort();
    const auto inet = control(server.url());
    Reader reader(*inet);
    inet->execute("DIR");
    QVERIFY(waitUntilDone(*inet));
    QCOMPARE(reader.last(), int(Inet::icResponseCompleted));
    QVERIFY(reader.states.contains(Inet::icReceivingResponse));
    for (int i = 0; i + 1 < reader.readAt.size(); ++i)
        QCOMPARE(reader.readAt[i], QString());
    QCOMPARE(sortedLines(reader.readAt.last()), names);
}

// A listing, an upload and a deletion in flight at once, as the lobby's
// three controls may be.
void TestInet::controlsRunSideBySide()
{
    writeFile(server.folder() + "/10.0.0.1", "x");
    writeFile(env.dataFile("10.0.0.2"), "entry");
    const auto listing = control(server.url());
    const auto deletion = control(server.url());
    const auto upload = control(server.url());
    Reader atListing(*listing), atDeletion(*deletion), atUpload(*upload);
    listing->execute("DIR");
    deletion->execute("DELETE 10.0.0.1");
    upload->execute("PUT C:/10.0.0.2 10.0.0.2");
    QVERIFY(listing->stillExecuting() && deletion->stillExecuting() && upload->stillExecuting());
    for (Inet* inet : {listing.get(), deletion.get(), upload.get()})
        QVERIFY(waitUntilDone(*inet));
    for (const Reader* reader : {&atListing, &atDeletion, &atUpload})
        QCOMPARE(reader->last(), int(Inet::icResponseCompleted));
    QCOMPARE(server.files(), QStringList{"10.0.0.2"});
    // The listing holds whichever entries the server had when it listed.
    for (const QString& line : sortedLines(atListing.response()))
        QVERIFY2(line == u"10.0.0.1" || line == u"10.0.0.2", qPrintable(line));
}

// An upload or deletion still running when its control goes away still
// reaches the server.
void TestInet::changesOutliveTheirControl_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("filesAfter");
    QTest::newRow("PUT") << "PUT C:/10.0.0.3 10.0.0.3" << QStringList{"10.0.0.1", "10.0.0.3"};
    QTest::newRow("DELETE") << "DELETE 10.0.0.1" << QStringList();
}

void TestInet::changesOutliveTheirControl()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, filesAfter);
    writeFile(server.folder() + "/10.0.0.1", "x");
    writeFile(env.dataFile("10.0.0.3"), "entry");
    auto inet = control(server.url());
    inet->execute(operation);
    inet.reset();
    QElapsedTimer clock;
    clock.start();
    inet::finishPending(5000);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(server.files(), filesAfter);
}

// A listing is not worth finishing once its control is gone; the driver
// keeps going for the others.
void TestInet::listingEndsWithItsControl()
{
    writeFile(server.folder() + "/10.0.0.1", "x");
    auto listing = control(server.url());
    listing->execute("DIR");
    QTest::qWait(20);
    listing.reset();
    inet::finishPending(100);

    const auto inet = control(server.url());
    Reader reader(*inet);
    inet->execute("DIR");
    QVERIFY(waitUntilDone(*inet));
    QCOMPARE(reader.response(), QStringLiteral("10.0.0.1\r\n"));
}

// The request time-out setting ends a request whose server stays silent
// after taking the connection.
void TestInet::requestTimeout()
{
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    const auto inet = control(QStringLiteral("ftp://%1@127.0.0.1:%2").arg(user).arg(mute.serverPort()));
    inet->setRequestTimeout(1);
    Reader reader(*inet);
    QElapsedTimer clock;
    clock.start();
    inet->execute("DIR");
    QVERIFY(waitUntilDone(*inet));
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reader.last(), int(Inet::icError));
}

// The password shows in no logged message, over all the tests before and
// the failures here.
void TestInet::passwordNeverLogged()
{
    for (const QString& secret : {password, QStringLiteral("000000")}) {
        const auto inet = control(server.url(), secret);
        inet->execute("DELETE 10.0.0.9");
        QVERIFY(waitUntilDone(*inet));
    }
    const auto unreachable = control(QStringLiteral("ftp://%1@127.0.0.1:%2").arg(user).arg(closedPort()));
    {
        const inet::ReachCheckScope checking;
        logged << failureOf(*unreachable, "DIR").description;
    }
    unreachable->execute("DIR");
    QVERIFY(waitUntilDone(*unreachable));
    logged << unreachable->responseInfo();
    QVERIFY(!logged.filter("DELETE").isEmpty());
    QCOMPARE(logged.filter(password), QStringList());
    QVERIFY(!server.log().contains(password));
}

QTEST_MAIN(TestInet)
#include "tst_net_inet.moc"
