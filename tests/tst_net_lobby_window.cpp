// The lobby window with its transfers recorded, not sent: its layout, the
// listing reader into its list and the login window's host list (long lists
// a few items a pass, nested runs, a reload meanwhile), the commands of
// publish and removal, its buttons and a click on the list.
#include "common/windows.h"
#include "lobby/kuvo.h"
#include "lobby/listing.h"
#include "platform/ui/controls.h"
#include "platform/net/inet.h"
#include "platform/ui/msgbox.h"
#include "platform/text/richtextbox.h"
#include "platform/text/rtf.h"
#include "platform/runtimeerror.h"
#include "platform/ui/twips.h"
#include "start/login.h"
#include "support/listingcases.h"
#include "support/lobbytest.h"
#include "support/loopwatch.h"
#include "support/testenv.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace lobbytest;

namespace {

// A listing of that many addresses, and its items.
std::pair<QString, QStringList> addresses(int count)
{
    QString listing;
    QStringList items;
    for (int i = 0; i < count; ++i) {
        items << QStringLiteral("10.%1.%2.%3").arg(1 + i / 65536).arg(i / 256 % 256).arg(i % 256);
        listing += items.last() + QLatin1String("\r\n");
    }
    return {listing, items};
}

// The window's listing control holds a listing whose state changes were
// held back, so that the test runs the reader when it says.
bool readyListing(Kuvo& w)
{
    w.Inet1->blockSignals(true);
    w.Inet1->execute(QStringLiteral("DIR"));
    const bool ready = settle(w);
    w.Inet1->blockSignals(false);
    return ready;
}

} // namespace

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

    // The host list's items are refilled; what the player typed or picked
    // from it stays, even when the picked item is among those removed.
    void refillKeepsTheText_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("typed") << false;
        QTest::newRow("picked") << true;
    }

    void refillKeepsTheText()
    {
        QFETCH(bool, picked);
        const auto [listing, items] = addresses(1000);
        inet::setRecordedListing(listing);
        Kuvo& w = loadLobby();
        login& hosts = windows::get<login>();
        if (picked)
            hosts.HO->setCurrentIndex(items.size() - 1);
        else
            hosts.HO->setText(QStringLiteral("10.7.7.7"));
        const QString text = hosts.HO->text();
        QCOMPARE(text, picked ? items.last() : QStringLiteral("10.7.7.7"));

        emit w.Inet1->StateChanged(Inet::icResponseCompleted);
        QVERIFY(settle(w));
        QCOMPARE(hostList(), items);
        QCOMPARE(hosts.HO->text(), text);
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

        // The window unloads in the event loop pass after the reader's first
        // chunk.
        inet::setRecordedListing("10.0.0.2\r\n");
        QVERIFY(readyListing(w));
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

    // A long list: the reader leaves most of its steps to later passes of
    // the event loop, none of them long, also while the lobby window is
    // shown; once they are done the list and the host list hold exactly
    // what the listing gave.
    void longListingInSteps()
    {
        const QStringList first{"10.0.0.1", "10.0.0.2"};
        inet::setRecordedListing(first.join("\r\n") + "\r\n");
        Kuvo& w = loadLobby();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto [listing, items] = addresses(200000);
        inet::setRecordedListing(listing);
        QVERIFY(readyListing(w));

        LoopWatch watch;
        watch.start();
        w.Inet1_StateChanged();
        QVERIFY(w.readerBusy());
        QVERIFY(settle(w));
        watch.stop();
        measured(watch.summary());
        // Generous, for a busy machine: a pass of the steps lasts some 8 ms.
        QVERIFY2(watch.longestGapMs() < 1000, qPrintable(watch.summary()));
        QCOMPARE(w.entries(), first + items);
        QCOMPARE(hostList(), first + items);
    }

    // A run nested in another's read loop reads the rest of the listing and
    // starts its steps; the outer run's lines follow the nested run's, and
    // its refill replaces the nested one's.
    void nestedRuns()
    {
        const auto [listing, items] = addresses(20000);
        inet::setRecordedListing(listing);
        Kuvo& w = loadLobby();
        QVERIFY(readyListing(w));
        QMetaObject::invokeMethod(&w, [&w] { w.Inet1_StateChanged(); }, Qt::QueuedConnection);
        w.Inet1_StateChanged();
        QVERIFY(settle(w));
        const QString outerChunk = listing.left(4096);
        const QStringList expected = items + listing::parse(QStringView(listing).sliced(4096)).items
                                     + listing::parse(outerChunk).items;
        QCOMPARE(w.entries(), expected);
        QCOMPARE(hostList(), expected);
    }

    // "Cari TR" while the reader's steps go on: the unloaded window's steps
    // end with it, and the new window's run alone fills the host list.
    void reloadDuringSteps()
    {
        KnockCounter last;
        QVERIFY(last.listen(QStringLiteral("127.0.0.5")));
        auto [listing, items] = addresses(20000);
        listing += QLatin1String("127.0.0.5\r\n");
        inet::setRecordedListing(listing);
        Kuvo& w = loadLobby();
        QVERIFY(QTest::qWaitFor([&] { return last.knocks() == 1; }, 5000));

        QVERIFY(readyListing(w));
        w.Inet1_StateChanged();
        QVERIFY(w.readerBusy());
        windows::unload<Kuvo>();
        QVERIFY(!w.readerBusy());
        inet::setRecordedListing("10.9.9.1\r\n10.9.9.2\r\n");
        Kuvo& again = loadLobby();
        QCOMPARE(again.entries(), (QStringList{"10.9.9.1", "10.9.9.2"}));
        QCOMPARE(hostList(), (QStringList{"10.9.9.1", "10.9.9.2"}));
        QCOMPARE(last.knocks(), 1);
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

    // A lobby out of reach. Where a reach check is wanted (the start
    // window's "Mulai") the load fails at once and leaves no window. Anywhere
    // else the window loads, and its listing ends in the error state with
    // 35754: no lines, nothing sent, nothing shown by the lobby itself.
    void serverAway_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::newRow("reach checked") << true;
        QTest::newRow("not checked") << false;
    }

    void serverAway()
    {
        QFETCH(bool, checked);
        inet::setRecordedFailure(Inet::ConnectFailed);
        if (checked) {
            const inet::ReachCheckScope checking;
            try {
                windows::get<Kuvo>();
                QFAIL("the load went through");
            } catch (const RuntimeError& e) {
                QCOMPARE(e.number, Inet::ConnectFailed);
            }
            QVERIFY(!windows::loaded<Kuvo>());
            return;
        }
        Kuvo& w = windows::get<Kuvo>();
        QSignalSpy states(w.Inet1, &Inet::StateChanged);
        QVERIFY(settle(w));
        QCOMPARE(states.size(), 2);
        QCOMPARE(states.at(0).at(0).toInt(), int(Inet::icConnecting));
        QCOMPARE(states.at(1).at(0).toInt(), int(Inet::icError));
        QCOMPARE(w.Inet1->responseCode(), Inet::ConnectFailed);
        QCOMPARE(w.entries(), QStringList());
        QCOMPARE(inet::recorded(), QStringList());
        QCOMPARE(msgbox::recorded(), QStringList());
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

    // "Simpan" and "Hapus" with the lobby out of reach: a log line each,
    // nothing shown.
    void buttonFailureIsLogged()
    {
        Kuvo& w = loadLobby();
        w.show();
        w.ID->setText(QStringLiteral("10.0.0.1"));
        inet::setRecordedFailure(Inet::ConnectFailed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("PUT C:/10.0.0.1 10.0.0.1.* failed")));
        clickOn(w.Command2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("DELETE 10.0.0.1.* failed")));
        clickOn(w.Command1);
        QVERIFY(QTest::qWaitFor([&] { return !w.Inet2->stillExecuting() && !w.Inet3->stillExecuting(); }, 5000));
        runFor(100);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Inet3->responseCode(), Inet::ConnectFailed);
        QCOMPARE(w.Inet2->responseCode(), Inet::ConnectFailed);
        QCOMPARE(msgbox::recorded(), QStringList());
    }

    // "Hapus" sends the whole text of ID as the name, spaces included; a
    // name that could end the command or leave the account's folder is
    // refused before anything goes out: a log line, nothing shown.
    void hapusNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("sent");
        QTest::newRow("the design text") << "[Nomor IP]" << true;
        QTest::newRow("a space inside") << "10.0.0.1 b" << true;
        QTest::newRow("spaces around") << " 10.0.0.1 " << true;
        QTest::newRow("CR") << "a\rb" << false;
        QTest::newRow("LF") << "a\nb" << false;
        QTest::newRow("CR LF and a command") << "a\r\nRMD x" << false;
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
    }

    void hapusNames()
    {
        QFETCH(QString, id);
        QFETCH(bool, sent);
        Kuvo& w = loadLobby();
        w.show();
        inet::clearRecorded();
        w.ID->setText(id);
        if (!sent)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Hapus failed: error 35753")));
        clickOn(w.Command1);
        runFor(100);
        QCOMPARE(inet::recorded(), sent ? QStringList{"Inet2: DELETE " + id} : QStringList());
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
