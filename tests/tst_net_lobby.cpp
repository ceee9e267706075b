// The lobby window on a real FTP server (pyftpdlib in this test's network
// namespace): its layout, the listing into its list and the login window's
// host list, publishing and removing entries, "Hapus", "Refresh" and a click
// on the list.
#include "common/settings.h"
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "platform/controls.h"
#include "platform/inet.h"
#include "platform/msgbox.h"
#include "platform/richtextbox.h"
#include "platform/rtf.h"
#include "platform/runtimeerror.h"
#include "platform/socket.h"
#include "platform/twips.h"
#include "start/login.h"
#include "support/ftpserver.h"
#include "support/lobbytest.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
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
    qsizetype logStart = 0;

    // How often the server received a command (e.g. "DELE") in this test.
    int commandsReceived(const QString& command)
    {
        const QString log = server.log().mid(logStart);
        return int(log.count(QRegularExpression(QStringLiteral("<- %1\\b").arg(command))));
    }

private slots:
    void initTestCase() { QVERIFY(startAccount(server)); }

    void init() { logStart = server.log().size(); }

    void cleanup()
    {
        unloadWindows();
        removeEntries(server);
        msgbox::clearRecorded();
    }

    void layout()
    {
        Kuvo& w = loadLobby();
        QCOMPARE(w.caption(), QStringLiteral("Online Host:"));
        QCOMPARE(w.size(), QSize(px(6165), px(6045)));
        QVERIFY(w.minimumSize() != w.maximumSize());   // sizable
        QCOMPARE(w.Label1->geometry(), twipsRect(120, 360, 2415, 255));
        QCOMPARE(w.Label1->caption(), QStringLiteral("Nomor IP Yang Sedang Online"));
        QCOMPARE(w.lstRemoteFile->geometry(), twipsRect(120, 600, 5895, 4740));
        QCOMPARE(w.Command4->geometry(), twipsRect(4800, 120, 1215, 375));
        QCOMPARE(w.Command4->text(), QStringLiteral("Refresh"));
        QCOMPARE(w.ID->geometry(), twipsRect(1440, 5520, 2175, 375));
        QCOMPARE(w.ID->text(), QStringLiteral("[Nomor IP]"));
        QCOMPARE(w.Command2->geometry(), twipsRect(3720, 5520, 1095, 375));
        QCOMPARE(w.Command2->text(), QStringLiteral("Simpan"));
        QCOMPARE(w.Command1->geometry(), twipsRect(4920, 5520, 1095, 375));
        QCOMPARE(w.Command1->text(), QStringLiteral("Hapus"));
        QCOMPARE(w.STE->geometry(), twipsRect(1200, 3720, 4455, 1575));
        QCOMPARE(w.STE->caption(), QStringLiteral("Label1"));
        QCOMPARE(w.Command3->text(), QStringLiteral("Command3"));

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.ID->isVisible());
        QVERIFY(!w.Command3->isVisible());
        // STE lies behind the list: what lies there is the list's.
        QWidget* atSte = w.childAt(w.STE->geometry().center());
        QVERIFY(atSte && (atSte == w.lstRemoteFile || w.lstRemoteFile->isAncestorOf(atSte)));

        // Focus order: the list, "Hapus", "Simpan", ID, "Refresh".
        w.lstRemoteFile->setFocus();
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            QWidget* focused = QApplication::focusWidget();
            while (focused && focused->parentWidget() != &w)
                focused = focused->parentWidget();
            order << (focused ? focused->objectName() : QStringLiteral("none"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, QStringList({"lstRemoteFile", "Command1", "Command2", "ID", "Command4"}));
    }

    void listing()
    {
        putEntry(server, QStringLiteral("10.0.0.1"));
        putEntry(server, QStringLiteral("10.0.0.2"));
        Kuvo& w = loadLobby();
        QCOMPARE(sorted(w.entries()), QStringList({"10.0.0.1", "10.0.0.2"}));
        QCOMPARE(hostList(), w.entries());
    }

    void secondListingAppends()
    {
        putEntry(server, QStringLiteral("10.0.0.1"));
        putEntry(server, QStringLiteral("10.0.0.2"));
        Kuvo& w = loadLobby();
        const QStringList first = w.entries();
        QCOMPARE(first.size(), 2);
        w.Inet1->execute(QStringLiteral("DIR"));
        QVERIFY(settle(w));
        QCOMPARE(w.entries().size(), 4);
        QCOMPARE(w.entries().mid(0, 2), first);
        QCOMPARE(sorted(w.entries().mid(2)), sorted(first));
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

    void stateChangeWithoutData()
    {
        KnockCounter counter;
        QVERIFY(counter.listen(QStringLiteral("127.0.0.1")));
        putEntry(server, QStringLiteral("127.0.0.1"));
        Kuvo& w = loadLobby();
        QCOMPARE(w.entries(), QStringList({"127.0.0.1"}));
        QVERIFY(QTest::qWaitFor([&] { return counter.knocks() > 0; }, 5000));
        runFor(200);
        const int knocks = counter.knocks();

        windows::get<login>().addHostItem(QStringLiteral("10.9.9.9"));   // as a "pong" adds one
        emit w.Inet1->StateChanged(Inet::icNone);
        QCOMPARE(w.entries(), QStringList({"127.0.0.1"}));
        QCOMPARE(hostList(), QStringList({"127.0.0.1"}));
        QVERIFY(QTest::qWaitFor([&] { return counter.knocks() == knocks + 1; }, 5000));
    }

    void unloadWhileReading_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unloaded") << false;
        QTest::newRow("unloaded and deleted") << true;
    }

    void unloadWhileReading()
    {
        QFETCH(bool, deleted);
        for (int i = 0; i < 600; ++i)
            putEntry(server, QStringLiteral("10.2.%1.%2").arg(i / 256).arg(i % 256));
        Kuvo& w = loadLobby();
        QCOMPARE(w.entries().size(), 600);
        windows::get<login>().addHostItem(QStringLiteral("kept"));
        const QStringList hostsBefore = hostList();

        // A second listing whose state changes are held back, so that the
        // reader runs when the test says; the window unloads in the event
        // loop pass after the reader's first chunk.
        w.Inet1->blockSignals(true);
        w.Inet1->execute(QStringLiteral("DIR"));
        QVERIFY(QTest::qWaitFor([&] { return !w.Inet1->stillExecuting(); }, 10000));
        w.Inet1->blockSignals(false);
        QPointer<Kuvo> window(&w);
        QMetaObject::invokeMethod(qApp, [deleted] {
            windows::unload<Kuvo>();
            if (deleted)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }, Qt::QueuedConnection);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("listing is dropped")));
        w.Inet1_StateChanged();

        QCOMPARE(window.isNull(), deleted);
        QVERIFY(!windows::loaded<Kuvo>());
        if (window)
            QCOMPARE(window->entries().size(), 600);
        QCOMPARE(hostList(), hostsBefore);
    }

    void closeAndLoadAgain()
    {
        putEntry(server, QStringLiteral("10.0.0.1"));
        Kuvo& w = loadLobby();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.close();
        QVERIFY(!windows::loaded<Kuvo>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(loadLobby().entries(), QStringList({"10.0.0.1"}));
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
        QCOMPARE(commandsReceived(QStringLiteral("DELE")), 1);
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
        const int before = commandsReceived(upload ? QStringLiteral("STOR") : QStringLiteral("DELE"));
        const auto command = [&](const QString& address) { upload ? w.publish(address) : w.removal(address); };
        command(QStringLiteral("10.0.0.3"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused.*10\\.0\\.0\\.4")));
        command(QStringLiteral("10.0.0.4"));
        Inet* control = upload ? w.Inet3 : w.Inet2;
        QVERIFY(QTest::qWaitFor([&] { return !control->stillExecuting(); }, 10000));
        runFor(200);
        QCOMPARE(commandsReceived(upload ? QStringLiteral("STOR") : QStringLiteral("DELE")), before + 1);
        QVERIFY(!server.files().contains(QStringLiteral("10.0.0.4")));
    }

    void entryFileNotSaved()
    {
        const QString address = QStringLiteral("10.0.0.1\r\n");
        Kuvo& w = loadLobby();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not saved")));
        w.publish(address);
        QCOMPARE(w.ID->text(), address);
        QVERIFY(!w.Inet3->stillExecuting());
        runFor(200);
        QCOMPARE(commandsReceived(QStringLiteral("STOR")), 0);
        QCOMPARE(server.files(), QStringList());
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

    void listClick()
    {
        putEntry(server, QStringLiteral("10.0.0.1"));
        putEntry(server, QStringLiteral("10.0.0.2"));
        Kuvo& w = loadLobby();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.entries().size(), 2);
        QListWidgetItem* second = w.lstRemoteFile->item(1);
        QTest::mouseClick(w.lstRemoteFile->viewport(), Qt::LeftButton, {},
                          w.lstRemoteFile->visualItemRect(second).center());
        QCOMPARE(w.STE->caption(), second->text());
        QCOMPARE(w.entries().size(), 2);
    }

    void serverAway()
    {
        settings::setOverride(settings::Key::LobbyServer, QStringLiteral("127.0.0.1:1"));
        try {
            windows::get<Kuvo>();
            QFAIL("the load went through");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.number, Inet::ConnectFailed);
        }
        settings::setOverride(settings::Key::LobbyServer, server.address());
        QVERIFY(!windows::loaded<Kuvo>());
    }
};

QTEST_MAIN(TestLobby)
#include "tst_net_lobby.moc"
