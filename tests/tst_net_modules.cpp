// The loader of the program's modules, and the transfer and socket controls
// when their modules cannot be found: a copy of this test program outside
// the build tree, where only the modules copied beside it lie, carries out
// requests against a server in reach on loopback, inside a network
// namespace of its own.
#include "platform/modules.h"
#include "platform/net/inet.h"
#include "platform/net/knocksocket.h"
#include "platform/net/socket.h"
#include "platform/net/transferengine.h"

#include "support/loggedmessages.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace {

const QString transferFile = QStringLiteral("libmirelak-transfer.so");

// Every message logged while the tests run.
QStringList& logged = loggedMessages();

// Where this test program stands: in the build tree the modules are also
// looked for where they were built.
bool insideTheBuildTree()
{
    return modules::places(inet::engineModule).size() > 1;
}

// Whether a copy of this program in the temporary folder stands outside
// the build tree (else it would run itself again and again).
bool temporaryFolderOutsideTheBuildTree()
{
    const QString builtAt = QFileInfo(modules::places(inet::engineModule).last()).canonicalPath();
    return !(QFileInfo(QDir::tempPath()).canonicalFilePath() + u'/').startsWith(builtAt + u'/');
}

// What a listing where a reach check is wanted throws.
RuntimeError listingWithReachCheck(Inet& inet)
{
    const inet::ReachCheckScope checking;
    try {
        inet.execute(QStringLiteral("DIR"));
    } catch (const RuntimeError& e) {
        return e;
    }
    return {0, {}};
}

} // namespace

class TestModules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void foundWhereItWasBuilt();
    void loadedOnceFromAnyThread();
    void missingModuleSaysWhere();
    void missingEntryPointSaysWhich();
    void brokenModuleSaysWhy();
    void requestsWithoutTheTransferModule();
    void socketsWithoutTheTcpModule();

private:
    TestEnvironment env;
};

void TestModules::initTestCase()
{
    inet::setBackend(inet::Backend::Real);
    recordLoggedMessages();
    QLoggingCategory::setFilterRules(QStringLiteral("mirelak.inet*=true"));
}

// A test program in the build tree (build/tests) finds the modules where
// they were built, beside the program (build/).
void TestModules::foundWhereItWasBuilt()
{
    if (!insideTheBuildTree())
        QSKIP("outside the build tree");
    const QStringList places = modules::places(inet::engineModule);
    QCOMPARE(places.size(), 2);
    QCOMPARE(places.first(), QCoreApplication::applicationDirPath() + u'/' + transferFile);
    QVERIFY2(!QFile::exists(places.first()), qPrintable(places.first()));
    QVERIFY2(QFile::exists(places.last()), qPrintable(places.last()));
    QCOMPARE(modules::fileName(inet::engineModule), transferFile);
}

// Threads that ask for a module at once get the same entry point: the
// module is loaded once.
void TestModules::loadedOnceFromAnyThread()
{
    if (!insideTheBuildTree())
        QSKIP("outside the build tree");
    constexpr int threads = 8;
    std::vector<modules::Loaded<inet::MakeEngine>> found(threads);
    std::latch go(threads);
    std::vector<std::jthread> askers;
    for (int i = 0; i < threads; ++i) {
        askers.emplace_back([&found, &go, i] {
            go.arrive_and_wait();
            found[i] = modules::load<inet::MakeEngine>(inet::engineModule, inet::engineEntryPoint);
        });
    }
    askers.clear();
    for (const auto& one : found) {
        QVERIFY2(one.entry, qPrintable(one.failure));
        QVERIFY(one.entry == found.front().entry);
        QCOMPARE(one.failure, QString());
    }
}

void TestModules::missingModuleSaysWhere()
{
    const QStringList places = modules::places("nosuch");
    QCOMPARE(places.first(), QCoreApplication::applicationDirPath() + QStringLiteral("/libmirelak-nosuch.so"));
    const QString expected =
        QStringLiteral("libmirelak-nosuch.so not found (looked for %1)").arg(places.join(QStringLiteral(", ")));
    for (int round = 0; round < 2; ++round) {
        const modules::Entry entry = modules::load("nosuch", "mirelak_nosuch");
        QCOMPARE(entry.address, nullptr);
        QCOMPARE(entry.failure, expected);
    }
}

void TestModules::missingEntryPointSaysWhich()
{
    if (!insideTheBuildTree())
        QSKIP("outside the build tree");
    const modules::Entry entry = modules::load(inet::engineModule, "mirelak_no_such_entry");
    QCOMPARE(entry.address, nullptr);
    QCOMPARE(entry.failure, modules::places(inet::engineModule).last() + " has no entry point mirelak_no_such_entry");
}

// A file at a module's place that is no library: the dynamic loader's
// reason, the same on a second try. Runs in a copy of this program outside
// the build tree, which may write beside itself.
void TestModules::brokenModuleSaysWhy()
{
    if (insideTheBuildTree()) {
        QVERIFY2(temporaryFolderOutsideTheBuildTree(), qPrintable(QDir::tempPath()));
        QCOMPARE(runTestOutsideTheBuildTree("brokenModuleSaysWhy"), 0);
        return;
    }
    const QString place = modules::places("broken").first();
    QFile junk(place);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const modules::Entry first = modules::load("broken", "mirelak_broken");
    QCOMPARE(first.address, nullptr);
    QVERIFY2(first.failure.startsWith(place + QStringLiteral(" does not load: "))
                 && first.failure.size() > place.size() + 16,
             qPrintable(first.failure));
    QCOMPARE(modules::load("broken", "mirelak_broken").failure, first.failure);
}

// Without its module the transfer control fails every request as one whose
// server is out of reach, with the reason, and goes on: a request where
// a reach check is wanted throws Inet::ConnectFailed; any other ends in
// icError with that response code after icConnecting, and its end is logged
// as a server's failure is. Runs in a copy of this program outside the
// build tree.
void TestModules::requestsWithoutTheTransferModule()
{
    if (insideTheBuildTree()) {
        QVERIFY2(temporaryFolderOutsideTheBuildTree(), qPrintable(QDir::tempPath()));
        QCOMPARE(runTestOutsideTheBuildTree("requestsWithoutTheTransferModule"), 0);
        return;
    }
    const QString place = modules::places(inet::engineModule).first();
    QVERIFY2(!QFile::exists(place), qPrintable(place));
    const QString reason = QStringLiteral("transfer module not loaded: %1 not found (looked for %2)")
                               .arg(transferFile, place);

    QTcpServer lobby;   // takes connections: the server is in reach
    QVERIFY(lobby.listen(QHostAddress::LocalHost));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(lobby.serverPort());
    QFile entry(env.dataFile(QStringLiteral("10.0.0.1")));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("entry");
    entry.close();

    Inet inet;
    inet.setURL(QStringLiteral("ftp://lobby@") + server);
    inet.setUserName(QStringLiteral("lobby"));
    QList<int> states;
    connect(&inet, &Inet::StateChanged, this, [&states](int state) { states << state; });

    const QList<std::pair<QString, QString>> requests{{"DIR", "DIR"},
                                                      {"PUT C:/10.0.0.1 10.0.0.1", "PUT 10.0.0.1"},
                                                      {"DELETE 10.0.0.1", "DELETE 10.0.0.1"}};
    for (const auto& [operation, what] : requests) {
        states.clear();
        const qsizetype loggedBefore = logged.size();
        inet.execute(operation);
        QVERIFY(inet.stillExecuting());
        if (!QTest::qWaitFor([&inet] { return !inet.stillExecuting(); }, kPatience))
            QFAIL(qPrintable(QStringLiteral("%1 still running; states so far: %2").arg(operation).arg(states.size())));
        QCOMPARE(states, (QList<int>{Inet::icConnecting, Inet::icError}));
        QCOMPARE(inet.responseCode(), Inet::ConnectFailed);
        QCOMPARE(inet.responseInfo(), reason);
        const QString failed = QStringLiteral("%1 on %2 failed: %3").arg(what, server, reason);
        QVERIFY2(logged.mid(loggedBefore).contains(failed), qPrintable(logged.mid(loggedBefore).join(u'\n')));
    }

    states.clear();
    const RuntimeError failure = listingWithReachCheck(inet);
    QCOMPARE(failure.number, Inet::ConnectFailed);
    QCOMPARE(failure.description, QStringLiteral("Unable to connect to remote host %1: %2").arg(server, reason));
    QVERIFY(logged.contains(failure.description));
    QVERIFY(!inet.stillExecuting());
    QTest::qWait(100);
    QCOMPARE(states, QList<int>());
    // Nothing is left running at the end.
    inet::finishPending(5000);
    QCOMPARE(logged.filter(QStringLiteral("still running")), QStringList());
}

// Without its module the socket control fails each listen, accept and
// connect with an error event that says why (never inside the call), as a
// socket that cannot open its port does, and the windows show it so; the
// knock's address check finds no address, the local address is loopback's,
// a reach check fails with the reason, and the reason is logged once. Runs
// in a copy of this program with no module beside it.
void TestModules::socketsWithoutTheTcpModule()
{
    if (insideTheBuildTree()) {
        QVERIFY2(temporaryFolderOutsideTheBuildTree(), qPrintable(QDir::tempPath()));
        QCOMPARE(runTestOutsideTheBuildTree("socketsWithoutTheTcpModule", {}), 0);
        return;
    }
    const QString place = modules::places(tcp::moduleName).first();
    QVERIFY2(!QFile::exists(place), qPrintable(place));
    const QString why = QStringLiteral("libmirelak-tcp.so not found (looked for %1)").arg(place);

    Socket socket;
    QSignalSpy errors(&socket, &Socket::error);
    const struct {
        std::function<void()> start;
        QString told;
    } cases[] = {
        {[&] { socket.setLocalPort(1009); socket.listen(); }, QStringLiteral("Cannot listen on port 1009: ") + why},
        {[&] { socket.accept(1); }, QStringLiteral("Cannot take connection request 1: ") + why},
        {[&] {
             socket.setRemoteHost(QStringLiteral("127.0.0.1"));
             socket.setRemotePort(1009);
             socket.connectToRemote();
         },
         QStringLiteral("Cannot connect to port 1009: ") + why},
    };
    for (const auto& c : cases) {
        errors.clear();
        c.start();
        QCOMPARE(socket.state(), Socket::State::Error);
        QCOMPARE(errors.size(), 0);
        QVERIFY(errors.wait(kPatience));
        QCOMPARE(errors.first().at(0).toInt(), tcp::unsupportedOperationError);
        QCOMPARE(errors.first().at(1).toString(), c.told);
        socket.sendData(QStringLiteral("x"));
        QString data = QStringLiteral("left");
        socket.getData(data);
        QCOMPARE(data, QString());
    }
    // A failure not yet reported ends with the activity it belongs to.
    errors.clear();
    socket.listen();
    socket.close();
    QCOMPARE(socket.state(), Socket::State::Closed);
    QTest::qWait(100);
    QCOMPARE(errors.size(), 0);

    QCOMPARE(ipv4Address(QStringLiteral("10.0.0.1")), std::nullopt);
    QCOMPARE(socket.localIP(), QStringLiteral("127.0.0.1"));
    QVERIFY(!socket.localHostName().isEmpty());

    Inet inet;
    inet.setURL(QStringLiteral("ftp://lobby@127.0.0.1:2121"));
    const RuntimeError failure = listingWithReachCheck(inet);
    QCOMPARE(failure.number, Inet::ConnectFailed);
    QCOMPARE(failure.description,
             QStringLiteral("Unable to connect to remote host 127.0.0.1:2121: TCP module not loaded: ") + why);
    QCOMPARE(logged.filter(QStringLiteral("No network (") + why + u')').size(), 1);
}

QTEST_MAIN(TestModules)
#include "tst_net_modules.moc"
