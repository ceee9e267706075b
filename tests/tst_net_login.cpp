// The login window: the two tabs, "Mulai" in both modes with the player's
// name and the window position, the player address file, the host address
// of a join, and the way back from a match window. The lobby's transfers
// are recorded, not sent.
#include "support/matchwindows.h"
#include "support/testenv.h"

#include "common/settings.h"
#include "lobby/kuvo.h"
#include "platform/net/inet.h"
#include "platform/ui/msgbox.h"
#include "start/login.h"

#include <QDir>
#include <QTcpServer>

namespace {

void unloadAll()
{
    unloadMatchWindows();
    windows::unload<login>();
    windows::unload<Kuvo>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

login& shownLogin()
{
    login& w = windows::get<login>();
    w.show();
    return w;
}

// Every file below the folder, as paths relative to it.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files << name;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& name : filesUnder(dir.filePath(sub)))
            files << sub + QLatin1Char('/') + name;
    files.sort();
    return files;
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup()
    {
        unloadAll();
        runFor(20);
        env.reset();
    }

    void loadsTheLobbyAndTheLocalAddress()
    {
        login& w = windows::get<login>();
        QVERIFY(windows::loaded<Kuvo>());
        QVERIFY(!windows::get<Kuvo>().isVisible());
        QCOMPARE(w.MIP->text(), QString("127.0.0.1"));
        QCOMPARE(w.HIP->text(), QString("127.0.0.1"));
        QCOMPARE(w.hostT->text(), QString("1"));
        QVERIFY(w.HO->isEnabled());
        QCOMPARE(w.caption(), QString("Login Mirelak Online 1.0"));
        QCOMPARE(w.size(), QSize(498, 342));
        QCOMPARE(inet::recorded(), QStringList{"Inet1: DIR"});
    }

    void tabs()
    {
        login& w = shownLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        clickOn(w.Image2);
        QCOMPARE(w.hostT->text(), QString("0"));
        QVERIFY(w.HO->isEnabled());
        QCOMPARE(w.Shape1->pos(), w.Image2->pos());
        clickOn(w.Image1);
        QCOMPARE(w.hostT->text(), QString("1"));
        QVERIFY(!w.HO->isEnabled());
        QCOMPARE(w.Shape1->pos(), w.Image1->pos());
        // TAMU, TUAN, then "Mulai": host mode.
        clickOn(w.Image2);
        clickOn(w.Image1);
        clickOn(w.Play);
        QVERIFY(windows::loaded<host>());
        QVERIFY(!windows::loaded<Join>());
    }

    void mulaiOpensTheMatchWindowOfTheMode_data()
    {
        QTest::addColumn<bool>("hostMode");
        QTest::addColumn<QString>("name");
        QTest::newRow("host") << true << "Pemain1";
        QTest::newRow("host, empty name") << true << "";
        QTest::newRow("host, spaces") << true << " Pemain  2 ";
        QTest::newRow("join") << false << "Joko";
        QTest::newRow("join, empty name") << false << "";
    }

    void mulaiOpensTheMatchWindowOfTheMode()
    {
        QFETCH(bool, hostMode);
        QFETCH(QString, name);
        login& w = shownLogin();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.move(123, 77);
        clickOn(hostMode ? w.Image1 : w.Image2);
        QTest::keyClicks(w.UN, name);
        clickOn(w.Play);

        MatchWindow& m = hostMode ? static_cast<MatchWindow&>(windows::get<host>())
                                  : static_cast<MatchWindow&>(windows::get<Join>());
        QVERIFY(m.isVisible());
        QVERIFY(!w.isVisible());
        QCOMPARE(m.Left(), w.Left());
        QCOMPARE(m.Top(), w.Top());
        QCOMPARE(m.ownName()->caption(), name);
        QCOMPARE(windows::loaded<Join>(), !hostMode);
        // Only host mode writes the player address file, named as typed.
        const QString playerFile = env->dataFile("-" + name);
        if (hostMode)
            QVERIFY(readFile(playerFile).contains("127.0.0.1"));
        else
            QVERIFY(!QFile::exists(playerFile));
    }

    void aNameThatMakesNoFileNameWritesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("dot-dot") << "../x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("too long") << QString(300, 'n');
    }

    void aNameThatMakesNoFileNameWritesNothing()
    {
        QFETCH(QString, name);
        // The data folder lies inside a folder of its own, so a file that
        // escaped it would show up beside it.
        QTemporaryDir outer;
        const QString data = outer.filePath("data");
        QDir().mkpath(data);
        settings::setOverride(settings::Key::DataFolder, data);
        login& w = shownLogin();
        w.UN->setText(name);
        clickOn(w.Play);
        QVERIFY(windows::get<host>().isVisible());
        QCOMPARE(windows::get<host>().Oname->caption(), name);
        QCOMPARE(filesUnder(outer.path()), (QStringList{"data/127.0.0.1", "data/velt"}));
        QVERIFY(msgbox::recorded().isEmpty());
    }

    // Hosting writes the player address file, the lobby entry file and (when
    // missing) the score file. A symbolic link planted at one of those places,
    // to a file outside the data folder or dangling, is never written
    // through: the link and its target stay as they were, and the host
    // window still opens. A lobby entry file that could not be saved is not
    // put on the lobby.
    void hostingNeverWritesThroughALink_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("player address file") << "-Evil" << false;
        QTest::newRow("score file, dangling") << "velt" << true;
        QTest::newRow("lobby entry file") << "127.0.0.1" << false;
    }

    void hostingNeverWritesThroughALink()
    {
        QFETCH(QString, file);
        QFETCH(bool, dangling);
        const QByteArray secret = "milik program lain\n";
        LinkOutOfTheDataFolder link(env->dataFile(file),
                                    dangling ? std::nullopt : std::optional<QByteArray>(secret));
        QVERIFY(link.made());
        login& w = shownLogin();
        w.UN->setText("Evil");
        inet::clearRecorded();
        clickOn(w.Play);
        QVERIFY(windows::get<host>().isVisible());
        QVERIFY(link.untouched());
        QCOMPARE(inet::recorded().contains("Inet3: PUT C:/127.0.0.1 127.0.0.1"), file != "127.0.0.1");
    }

    void joinConnectsToTheHostList_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reached");
        QTest::newRow("typed address") << "127.0.0.2" << "127.0.0.2";
        QTest::newRow("computer name") << "localhost" << "127.0.0.1";
        QTest::newRow("blank: the host address") << "   " << "127.0.0.1";
        QTest::newRow("empty: the host address") << "" << "127.0.0.1";
    }

    void joinConnectsToTheHostList()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reached);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(reached), 1009));
        login& w = shownLogin();
        clickOn(w.Image2);
        w.HO->setText(typed);
        clickOn(w.Play);
        QVERIFY(windows::loaded<Join>());
        QTRY_VERIFY(server.hasPendingConnections());
    }

    void aListedHostIsPickedIntoTheText()
    {
        inet::setRecordedListing("127.0.0.2\r\n127.0.0.3\r\n");
        login& w = shownLogin();
        QTRY_COMPARE(w.HO->items(), (QStringList{"127.0.0.2", "127.0.0.3"}));
        // Filling the list leaves the text alone; picking an item copies it.
        QCOMPARE(w.HO->text(), QString());
        w.HO->setCurrentIndex(1);
        QCOMPARE(w.hostAddress(), QString("127.0.0.3"));
    }

    void hostWindowPublishesAndRemovesItsEntry()
    {
        login& w = shownLogin();
        clickOn(w.Play);
        host& h = windows::get<host>();
        // A fresh lobby window lists again, then the entry goes up.
        QCOMPARE(inet::recorded(),
                 (QStringList{"Inet1: DIR", "Inet1: DIR", "Inet3: PUT C:/127.0.0.1 127.0.0.1"}));
        QVERIFY(readFile(env->dataFile("127.0.0.1")).contains("127.0.0.1"));
        QVERIFY(!windows::get<Kuvo>().isVisible());
        QVERIFY(h.caption().startsWith("Mirelak Online :: Host IP : 127.0.0.1 :: "));
        QCOMPARE(h.data->state(), Socket::State::Listening);

        // The close box removes the entry too (once its upload has ended),
        // but the login window stays hidden.
        inet::clearRecorded();
        h.close();
        QTRY_COMPARE(inet::recorded(), QStringList{"Inet2: DELETE 127.0.0.1"});
        QVERIFY(!windows::loaded<host>());
        QVERIFY(!w.isVisible());
    }

    void closeReturnsToTheLoginWindow_data()
    {
        QTest::addColumn<bool>("hostMode");
        QTest::newRow("host") << true;
        QTest::newRow("join") << false;
    }

    void closeReturnsToTheLoginWindow()
    {
        QFETCH(bool, hostMode);
        login& w = shownLogin();
        clickOn(hostMode ? w.Image1 : w.Image2);
        w.UN->setText("Ani");
        clickOn(w.Play);
        MatchWindow* m = hostMode ? static_cast<MatchWindow*>(&windows::get<host>())
                                  : static_cast<MatchWindow*>(&windows::get<Join>());
        QVERIFY(QTest::qWaitForWindowExposed(m));
        m->move(211, 143);
        const int left = m->Left(), top = m->Top();
        chatHistory().Cx->setText("Ani: halo\r\n");
        inet::clearRecorded();

        clickOn(m->Command2);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Left(), left);
        QCOMPARE(w.Top(), top);
        QVERIFY(!windows::loaded<host>() && !windows::loaded<Join>());
        QCOMPARE(inet::recorded(),
                 hostMode ? QStringList{"Inet2: DELETE 127.0.0.1"} : QStringList{});

        // A second match from there: a fresh window with the same name, and
        // for a host a new lobby listing and entry.
        inet::clearRecorded();
        clickOn(w.Play);
        MatchWindow& again = hostMode ? static_cast<MatchWindow&>(windows::get<host>())
                                      : static_cast<MatchWindow&>(windows::get<Join>());
        QCOMPARE(again.ownName()->caption(), QString("Ani"));
        QCOMPARE(again.Left(), left);
        QCOMPARE(inet::recorded(),
                 hostMode ? (QStringList{"Inet1: DIR", "Inet3: PUT C:/127.0.0.1 127.0.0.1"}) : QStringList{});
        QCOMPARE(chatHistory().Cx->text(), QString("Ani: halo\r\n"));
    }

    void anOpenChatHistoryIsHiddenByTheNextMatch()
    {
        login& w = shownLogin();
        clickOn(w.Play);
        chatHistory().show();
        clickOn(windows::get<host>().Command2);
        QVERIFY(chatHistory().isVisible());
        clickOn(w.Play);
        QVERIFY(!chatHistory().isVisible());
    }

    // The host window's set-up with the lobby out of reach: the window opens
    // and listens at once; its listing and its upload both fail, and the
    // connection error message comes once. Closing it cannot remove the
    // entry: a log line, no message; it still closes.
    void aLobbyOutOfReachLetsTheHostWindowGoOn()
    {
        login& w = shownLogin();
        inet::setRecordedFailure(35754);
        clickOn(w.Play);
        host& h = windows::get<host>();
        QVERIFY(h.isVisible());
        QCOMPARE(h.data->state(), Socket::State::Listening);
        QCOMPARE(msgbox::recordedBoxes().size(), 0);
        Kuvo& lobby = windows::get<Kuvo>();
        QVERIFY(lobby.Inet1->stillExecuting() && lobby.Inet3->stillExecuting());
        QVERIFY(QTest::qWaitFor(
            [&] { return !lobby.Inet1->stillExecuting() && !lobby.Inet3->stillExecuting(); }, 10000));
        runFor(100);
        QCOMPARE(lobby.Inet1->responseCode(), 35754);
        QCOMPARE(lobby.Inet3->responseCode(), 35754);
        QCOMPARE(msgbox::recordedBoxes().size(), 1);
        const msgbox::Box box = msgbox::recordedBoxes().first();
        QCOMPARE(box.prompt, QString("Internet tidak tersambung!\r\nSilahkan melakukan koneksi ke Internet terlebih dahulu"));
        QCOMPARE(box.title, QString("Internetr Bermasalah!"));
        QCOMPARE(box.icon, msgbox::Icon::Critical);
        QVERIFY(box.modal);

        clickOn(h.Command2);
        QVERIFY(!windows::loaded<host>());
        QVERIFY(w.isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !lobby.Inet2->stillExecuting(); }, 10000));
        runFor(100);
        QCOMPARE(lobby.Inet2->responseCode(), 35754);
        QCOMPARE(msgbox::recordedBoxes().size(), 1);
    }

    void cariTrListsAnewAndHidesTheLobby()
    {
        login& w = shownLogin();
        inet::setRecordedListing("10.0.0.1\r\n");
        clickOn(w.Image3);
        Kuvo* shown = &windows::get<Kuvo>();
        QVERIFY(shown->isVisible());
        inet::clearRecorded();
        clickOn(w.Quit);
        QCOMPARE(inet::recorded(), QStringList{"Inet1: DIR"});
        QVERIFY(!windows::get<Kuvo>().isVisible());
        QTRY_COMPARE(w.HO->items(), QStringList{"10.0.0.1"});

        // A lobby out of reach: "Cari TR" returns at once; the new listing
        // fails, the connection error message comes once, and the host list
        // is refilled from the new, empty list as after any failed listing.
        inet::setRecordedFailure(35754);
        clickOn(w.Quit);
        QCOMPARE(msgbox::recordedBoxes().size(), 0);
        QTRY_COMPARE(msgbox::recordedBoxes().size(), 1);
        runFor(100);
        QCOMPARE(msgbox::recordedBoxes().size(), 1);
        QCOMPARE(w.HO->items(), QStringList());
        QVERIFY(w.isVisible());

        // The hotspot over a loaded lobby only shows it; over a closed one it
        // loads it anew, and that listing's failure is told once more.
        clickOn(w.Image3);
        QVERIFY(windows::get<Kuvo>().isVisible());
        runFor(100);
        QCOMPARE(msgbox::recordedBoxes().size(), 1);
        windows::get<Kuvo>().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clickOn(w.Image3);
        QVERIFY(windows::get<Kuvo>().isVisible());
        QTRY_COMPARE(msgbox::recordedBoxes().size(), 2);
    }

    void enterInTheNameBoxDoesNothing()
    {
        login& w = shownLogin();
        w.UN->setText("Ani");
        QTest::keyClick(w.UN, Qt::Key_Return);
        QVERIFY(!windows::loaded<host>());
        QVERIFY(w.isVisible());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_net_login.moc"
