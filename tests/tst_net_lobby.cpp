// The lobby window on a real FTP server (pyftpdlib in this test's network
// namespace): the listing into its list and the login window's host list,
// entries published and removed on the server, "Hapus" while a deletion
// runs, a busy control refusing, "Refresh" during a listing, a server out of
// reach, and a hostile server listing a million names.
#include "common/settings.h"
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/listing.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "platform/ui/msgbox.h"
#include "platform/text/richtextbox.h"
#include "platform/text/rtf.h"
#include "platform/runtimeerror.h"
#include "start/connectionerror.h"
#include "start/login.h"
#include "support/ftpserver.h"
#include "support/lobbytest.h"
#include "support/loopwatch.h"
#include "support/testenv.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace lobbytest;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestLobby : public QObject {
    Q_OBJECT

    TestEnvironment env;
    FtpServer server;

    // How often the server received the command with its argument (each
    // test uses names of its own).
    int received(const QString& command)
    {
        const QRegularExpression line(QStringLiteral("<- %1$").arg(QRegularExpression::escape(command)),
                                      QRegularExpression::MultilineOption);
        return int(server.log().count(line));
    }

private slots:
    void initTestCase() { QVERIFY(startAccount(server)); }

    void cleanup()
    {
        unloadWindows();
        removeEntries(server);
        msgbox::clearRecorded();
    }

    void listing()
    {
        putEntry(server, QStringLiteral("10.0.0.1"));
        putEntry(server, QStringLiteral("10.0.0.2"));
        Kuvo& w = loadLobby();
        QCOMPARE(sorted(w.entries()), QStringList({"10.0.0.1", "10.0.0.2"}));
        QCOMPARE(hostList(), w.entries());
    }

    void longListing()
    {
        // Several chunks of the response.
        QStringList names;
        for (int i = 0; i < 1500; ++i)
            names << QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256);
        for (const QString& name : names)
            putEntry(server, name);
        Kuvo& w = loadLobby();
        QCOMPARE(sorted(w.entries()), sorted(names));
        QCOMPARE(hostList(), w.entries());
    }

    void publish_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("by the host window") << false;
        QTest::newRow("Simpan") << true;
    }

    void publish()
    {
        QFETCH(bool, button);
        const QString address = QStringLiteral("10.0.0.7");
        Kuvo& w = loadLobby();
        if (button) {
            w.show();
            w.ID->setText(address);
            clickOn(w.Command2);
        } else {
            w.publish(address);
        }
        QCOMPARE(w.ID->text(), address);
        const QString local = readFile(env.dataFile(address));
        QVERIFY(local.startsWith(QLatin1String("{\\rtf")));
        QCOMPARE(rtf::plainText(local.toLatin1()).trimmed(), address);
        QVERIFY(waitForFile(server, address));
        QVERIFY(QTest::qWaitFor([&] { return !w.Inet3->stillExecuting(); }, 10000));
        QCOMPARE(readFile(server.folder() + QLatin1Char('/') + address), local);
        QCOMPARE(msgbox::recorded(), QStringList());
    }

    void removal_data()
    {
        QTest::addColumn<bool>("button");
        QTest::newRow("by the host window") << false;
        QTest::newRow("Hapus") << true;
    }

    void removal()
    {
        QFETCH(bool, button);
        const QString address = QStringLiteral("10.0.0.9");
        putEntry(server, address);
        putEntry(server, QStringLiteral("10.0.0.10"));
        Kuvo& w = loadLobby();
        if (button) {
            w.show();
            w.ID->setText(address);
            clickOn(w.Command1);
        } else {
            w.removal(address);
        }
        QCOMPARE(w.ID->text(), address);
        QVERIFY(waitForFile(server, address, false));
        QCOMPARE(server.files(), QStringList({"10.0.0.10"}));
        QCOMPARE(msgbox::recorded(), QStringList());
    }

    // A removal asked for while the entry's upload still runs (a host that
    // cannot listen removes the entry it has just published) waits for the
    // upload to end: a deletion that overtook it, as on a slow server, would
    // leave the entry on the account.
    void removalRightAfterPublish()
    {
        FtpServer slow;
        qputenv("LOBBY_STORE_DELAY", "0.5");
        const bool started = startAccount(slow);
        qunsetenv("LOBBY_STORE_DELAY");
        QVERIFY(started);
        const auto back = qScopeGuard([this] { settings::setOverride(settings::Key::LobbyServer, server.address()); });
        const QString address = QStringLiteral("10.0.0.8");
        Kuvo& w = loadLobby();
        w.publish(address);
        w.removal(address);
        QVERIFY(QTest::qWaitFor([&] { return !w.Inet3->stillExecuting(); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return slow.log().contains(QStringLiteral("<- DELE ") + address); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return !w.Inet2->stillExecuting(); }, 20000));
        QCOMPARE(slow.files(), QStringList());
        QVERIFY(slow.log().indexOf(QStringLiteral("<- STOR ") + address)
                < slow.log().indexOf(QStringLiteral("<- DELE ") + address));
    }

    void hapusWhileBusy()
    {
        putEntry(server, QStringLiteral("10.0.0.5"));
        Kuvo& w = loadLobby();
        w.show();
        w.removal(QStringLiteral("10.0.0.5"));
        QVERIFY(w.Inet2->stillExecuting());
        clickOn(w.Command1);
        QCOMPARE(msgbox::recordedBoxes().size(), 1);
        const msgbox::Box box = msgbox::recordedBoxes().first();
        QCOMPARE(box.prompt, QStringLiteral("masih sibuk"));
        QCOMPARE(box.icon, msgbox::Icon::None);
        QCOMPARE(box.title, msgbox::programTitle());
        QVERIFY(box.modal);
        QVERIFY(QTest::qWaitFor([&] { return !w.Inet2->stillExecuting(); }, 10000));
        runFor(200);
        QCOMPARE(received(QStringLiteral("DELE 10.0.0.5")), 1);
        QVERIFY(!server.files().contains(QStringLiteral("10.0.0.5")));
    }

    void busyControlRefuses_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("publish") << true;
        QTest::newRow("removal") << false;
    }

    void busyControlRefuses()
    {
        QFETCH(bool, upload);
        putEntry(server, QStringLiteral("10.0.0.3"));
        Kuvo& w = loadLobby();
        const auto command = [&](const QString& address) { upload ? w.publish(address) : w.removal(address); };
        command(QStringLiteral("10.0.0.3"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused.*10\\.0\\.0\\.4")));
        command(QStringLiteral("10.0.0.4"));
        Inet* control = upload ? w.Inet3 : w.Inet2;
        QVERIFY(QTest::qWaitFor([&] { return !control->stillExecuting(); }, 10000));
        runFor(200);
        const QString verb = upload ? QStringLiteral("STOR ") : QStringLiteral("DELE ");
        QCOMPARE(received(verb + QStringLiteral("10.0.0.3")), 1);
        QCOMPARE(received(verb + QStringLiteral("10.0.0.4")), 0);
        QVERIFY(!server.files().contains(QStringLiteral("10.0.0.4")));
    }

    void refresh()
    {
        putEntry(server, QStringLiteral("10.0.0.1"));
        Kuvo& w = loadLobby();
        w.show();
        const QStringList entries = w.entries();
        QCOMPARE(entries, QStringList({"10.0.0.1"}));

        // Idle: nothing changes.
        clickOn(w.Command4);
        runFor(200);
        QCOMPARE(w.entries(), entries);
        QCOMPARE(hostList(), entries);

        // While a listing runs: it ends, and the list stays.
        w.Inet1->execute(QStringLiteral("DIR"));
        QVERIFY(w.Inet1->stillExecuting());
        clickOn(w.Command4);
        QVERIFY(!w.Inet1->stillExecuting());
        QVERIFY(settle(w));
        QCOMPARE(w.entries().mid(0, 1), entries);
    }

    // The server setting as host:port or as an ftp URL reaches the server;
    // any other form reaches none, and the listing fails as for a server out
    // of reach (the player sees the connection error message).
    void serverSettingForms_data()
    {
        QTest::addColumn<QString>("form");   // %1: the server's host:port
        QTest::addColumn<bool>("reached");
        QTest::newRow("host:port") << "%1" << true;
        QTest::newRow("URL") << "ftp://%1" << true;
        QTest::newRow("URL with a slash") << "ftp://%1/" << true;
        QTest::newRow("URL with a path") << "ftp://%1/lobby" << false;
        QTest::newRow("other scheme") << "http://%1" << false;
    }

    void serverSettingForms()
    {
        QFETCH(QString, form);
        QFETCH(bool, reached);
        putEntry(server, QStringLiteral("10.0.0.1"));
        settings::setOverride(settings::Key::LobbyServer, form.arg(server.address()));
        const auto back = qScopeGuard([this] { settings::setOverride(settings::Key::LobbyServer, server.address()); });
        if (!reached) {
            Kuvo& w = windows::get<Kuvo>();
            QVERIFY(settle(w));
            QCOMPARE(w.Inet1->responseCode(), Inet::ConnectFailed);
            QCOMPARE(w.entries(), QStringList());
            return;
        }
        QCOMPARE(loadLobby().entries(), QStringList({"10.0.0.1"}));
    }

    // The lobby's server out of reach (here a closed port): the window loads
    // at once and its listing ends in the error state with 35754, whose
    // tell shows the connection error message once.
    void serverAway()
    {
        settings::setOverride(settings::Key::LobbyServer, QStringLiteral("127.0.0.1:1"));
        Kuvo& w = windows::get<Kuvo>();
        tellConnectionFailureOf({w.Inet1});
        QVERIFY(settle(w));
        settings::setOverride(settings::Key::LobbyServer, server.address());
        QCOMPARE(w.Inet1->responseCode(), Inet::ConnectFailed);
        QCOMPARE(w.entries(), QStringList());
        QCOMPARE(msgbox::recordedBoxes().size(), 1);
    }

    // A hostile lobby listing a million names, met as the program meets it:
    // the login window loads the lobby. The listing is cut at the cap, and
    // the list and the host list end up with exactly the names before the
    // cut; the states come in order, no pass of the event loop is held for
    // long and the memory stays bounded (the whole listing takes gigabytes).
    void millionNames()
    {
        constexpr int names = 1000000;
        HostileFtpServer hostile;
        QVERIFY(hostile.start(HostileFtpServer::Mode::ManyNames, names));
        settings::setOverride(settings::Key::LobbyServer, hostile.address());
        LoopWatch watch;
        windows::get<login>();
        watch.start();
        Kuvo& w = windows::get<Kuvo>();
        QSignalSpy states(w.Inet1, &Inet::StateChanged);
        const bool settled = settle(w);
        watch.stop();
        settings::setOverride(settings::Key::LobbyServer, server.address());
        measured(watch.summary());
        QVERIFY(settled);

        QList<int> order;
        for (const QList<QVariant>& state : states)
            order << state.at(0).toInt();
        QCOMPARE(order, (QList<int>{Inet::icConnecting, Inet::icConnected, Inet::icRequesting,
                                    Inet::icReceivingResponse, Inet::icResponseCompleted}));
        QString listing;
        for (int i = 0; listing.size() < inet::listingCap; ++i)
            listing += QStringLiteral("10.%1.%2.%3\r\n").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
        const QStringList beforeTheCut = listing::parse(QStringView(listing).first(inet::listingCap)).items;
        QCOMPARE(w.entries(), beforeTheCut);
        QCOMPARE(hostList(), beforeTheCut);
        QVERIFY2(watch.longestGapMs() < kGapBoundMs, qPrintable(watch.summary()));
        QVERIFY2(watch.peakGrowthMiB() < 200, qPrintable(watch.summary()));
    }
};

QTEST_MAIN(TestLobby)
#include "tst_net_lobby.moc"
