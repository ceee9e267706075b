// The lobby window with its transfers recorded, not sent: its layout, the
// listing reader into its list and the login window's host list, the
// commands of publish and removal, its buttons and a click on the list.
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "platform/controls.h"
#include "platform/inet.h"
#include "platform/msgbox.h"
#include "platform/richtextbox.h"
#include "platform/rtf.h"
#include "platform/runtimeerror.h"
#include "platform/twips.h"
#include "start/login.h"
#include "support/listingcases.h"
#include "support/lobbytest.h"
#include "support/testenv.h"

#include <QApplication>
#include <QRegularExpression>
#include <QtTest>

using namespace lobbytest;

class TestLobbyWindow : public lobbytest::TestCase {
    Q_OBJECT

private slots:
    void layout()
    {
        Kuvo& w = loadLobby();
        QCOMPARE(w.caption(), QStringLiteral("Online Host:"));
        QVERIFY(w.windowIcon().isNull());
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

    void loadSteps()
    {
        loadLobby();
        QCOMPARE(inet::recorded(), QStringList{"Inet1: DIR"});
    }

    void reader_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("items");
        for (const ListingCase& c : listingCases())
            QTest::newRow(c.name) << c.listing << c.items;
    }

    void reader()
    {
        QFETCH(QString, listing);
        QFETCH(QStringList, items);
        inet::setRecordedListing(listing);
        Kuvo& w = loadLobby();
        QCOMPARE(w.entries(), items);
        QCOMPARE(hostList(), items);
    }

    void secondListingAppends()
    {
        inet::setRecordedListing("10.0.0.1\r\n10.0.0.2\r\n");
        Kuvo& w = loadLobby();
        w.Inet1->execute(QStringLiteral("DIR"));
        QVERIFY(settle(w));
        const QStringList twice{"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.2"};
        QCOMPARE(w.entries(), twice);
        QCOMPARE(hostList(), twice);
    }

    void stateChangeWithoutData()
    {
        KnockCounter counter;
        QVERIFY(counter.listen(QStringLiteral("127.0.0.1")));
        inet::setRecordedListing("127.0.0.1\r\n");
        Kuvo& w = loadLobby();
        QVERIFY(QTest::qWaitFor([&] { return counter.knocks() > 0; }, 5000));
        runFor(200);
        const int knocks = counter.knocks();

        windows::get<login>().addHostItem(QStringLiteral("10.9.9.9"));   // as a "pong" adds one
        emit w.Inet1->StateChanged(Inet::icReceivingResponse);
        QCOMPARE(w.entries(), QStringList{"127.0.0.1"});
        QCOMPARE(hostList(), QStringList{"127.0.0.1"});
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
        inet::setRecordedListing("10.0.0.1\r\n");
        Kuvo& w = loadLobby();
        windows::get<login>().addHostItem(QStringLiteral("kept"));
        const QStringList hostsBefore = hostList();

        // A second listing whose state changes are held back, so that the
        // reader runs when the test says; the window unloads in the event
        // loop pass after the reader's first chunk.
        inet::setRecordedListing("10.0.0.2\r\n");
        w.Inet1->blockSignals(true);
        w.Inet1->execute(QStringLiteral("DIR"));
        QVERIFY(settle(w));
        w.Inet1->blockSignals(false);
        QPointer<Kuvo> window(&w);
        QMetaObject::invokeMethod(qApp, [deleted] {
            windows::unload<Kuvo>();
            if (deleted)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }, Qt::QueuedConnection);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("listing is dropped")));
        w.Inet1_StateChanged();

        QVERIFY(!windows::loaded<Kuvo>());
        if (deleted)
            QVERIFY(window.isNull());
        else if (window)
            QCOMPARE(window->entries(), QStringList{"10.0.0.1"});
        QCOMPARE(hostList(), hostsBefore);
    }

    void closeAndLoadAgain()
    {
        inet::setRecordedListing("10.0.0.1\r\n");
        Kuvo& w = loadLobby();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.close();
        QVERIFY(!windows::loaded<Kuvo>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(loadLobby().entries(), QStringList{"10.0.0.1"});
        QCOMPARE(inet::recorded(), (QStringList{"Inet1: DIR", "Inet1: DIR"}));
    }

    void serverAway()
    {
        inet::setRecordedFailure(Inet::ConnectFailed);
        try {
            windows::get<Kuvo>();
            QFAIL("the load went through");
        } catch (const RuntimeError& e) {
            QCOMPARE(e.number, Inet::ConnectFailed);
        }
        QVERIFY(!windows::loaded<Kuvo>());
    }

    void entries_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("command");
        QTest::newRow("publish") << "publish" << "Inet3: PUT C:/10.0.0.7 10.0.0.7";
        QTest::newRow("Simpan") << "Simpan" << "Inet3: PUT C:/10.0.0.7 10.0.0.7";
        QTest::newRow("removal") << "removal" << "Inet2: DELETE 10.0.0.7";
        QTest::newRow("Hapus") << "Hapus" << "Inet2: DELETE 10.0.0.7";
    }

    void entries()
    {
        QFETCH(QString, action);
        QFETCH(QString, command);
        const QString address = QStringLiteral("10.0.0.7");
        Kuvo& w = loadLobby();
        w.show();
        inet::clearRecorded();
        if (action == "publish")
            w.publish(address);
        else if (action == "removal")
            w.removal(address);
        else {
            w.ID->setText(address);
            clickOn(action == "Simpan" ? w.Command2 : w.Command1);
        }
        QCOMPARE(w.ID->text(), address);
        QCOMPARE(inet::recorded(), QStringList{command});
        QCOMPARE(msgbox::recorded(), QStringList());
        // The entry file is written by a publish only, as rich text.
        const QString file = readFile(env->dataFile(address));
        if (command.contains("PUT")) {
            QVERIFY(file.startsWith(QLatin1String("{\\rtf")));
            QCOMPARE(rtf::plainText(file.toLatin1()).trimmed(), address);
        } else {
            QVERIFY(file.isNull());
        }
    }

    void entryFileNotSaved_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("line break") << "10.0.0.1\r\n";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dot-dot") << "..";
    }

    void entryFileNotSaved()
    {
        QFETCH(QString, address);
        Kuvo& w = loadLobby();
        inet::clearRecorded();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not saved")));
        w.publish(address);
        QCOMPARE(w.ID->text(), address);
        QCOMPARE(inet::recorded(), QStringList());
    }

    void buttonFailureIsLogged()
    {
        Kuvo& w = loadLobby();
        w.show();
        w.ID->setText(QStringLiteral("10.0.0.1"));
        inet::setRecordedFailure(Inet::ConnectFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Simpan failed: error 35754")));
        clickOn(w.Command2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Hapus failed: error 35754")));
        clickOn(w.Command1);
        QVERIFY(w.isVisible());
        QCOMPARE(msgbox::recorded(), QStringList());
    }

    void refreshKeepsTheList()
    {
        inet::setRecordedListing("10.0.0.1\r\n");
        Kuvo& w = loadLobby();
        w.show();
        inet::clearRecorded();
        clickOn(w.Command4);
        runFor(100);
        QCOMPARE(w.entries(), QStringList{"10.0.0.1"});
        QCOMPARE(hostList(), QStringList{"10.0.0.1"});
        QCOMPARE(inet::recorded(), QStringList());
    }

    void listClick()
    {
        inet::setRecordedListing("10.0.0.1\r\n10.0.0.2\r\n");
        Kuvo& w = loadLobby();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.entries().size(), 2);
        QListWidgetItem* second = w.lstRemoteFile->item(1);
        QTest::mouseClick(w.lstRemoteFile->viewport(), Qt::LeftButton, {},
                          w.lstRemoteFile->visualItemRect(second).center());
        QCOMPARE(w.STE->caption(), QStringLiteral("10.0.0.2"));
        QCOMPARE(w.entries().size(), 2);
        QCOMPARE(hostList().size(), 2);
    }
};

QTEST_MAIN(TestLobbyWindow)
#include "tst_net_lobby_window.moc"
