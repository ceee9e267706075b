// A host and a join window in one process, connected over loopback on the
// match port: moves, the turn lock, the opening exchange, restart and the
// end of the link.
#include "support/matchwindows.h"
#include "support/eventlog.h"
#include "support/rawpeer.h"
#include "support/testenv.h"

#include "platform/net/inet.h"
#include "platform/ui/msgbox.h"
#include "platform/sound/soundplayer.h"

#include <unistd.h>

class TestMatchPlay : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup()
    {
        unloadMatchWindows();
        runFor(20);
        env.reset();
    }

    void roundByClicks()
    {
        connectPair();
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        QVERIFY(QTest::qWaitForWindowExposed(&h));
        QVERIFY(QTest::qWaitForWindowExposed(&j));
        QTRY_COMPARE(shownPicture(h.GIL->picture()), QString("O"));
        QTRY_COMPARE(shownPicture(j.GIL->picture()), QString("O"));

        // The join window is locked: a click on its board does nothing.
        clickOn(cellOf(j, "A1"));
        QCOMPARE(boardOf(j), QString(",,,,,,,,"));

        sound::clearRecorded();
        clickOn(cellOf(h, "B2"));
        QCOMPARE(stateOf(h, "B2")->text(), QString("O"));
        QVERIFY(allCellsEnabled(h, false));
        QTRY_COMPARE(stateOf(j, "B2")->text(), QString("O"));
        QVERIFY(allCellsEnabled(j, true));
        QTRY_COMPARE(shownPicture(cellOf(j, "B2")->picture()), QString("O"));
        QTRY_COMPARE(shownPicture(h.GIL->picture()), QString("X"));
        QTRY_COMPARE(shownPicture(j.GIL->picture()), QString("X"));
        QCOMPARE(playedCues(), (QStringList{"MeC", "MEI"}));

        // A click on the occupied cell is refused; the move goes elsewhere.
        sound::clearRecorded();
        clickOn(cellOf(j, "B2"));
        QCOMPARE(playedCues(), QStringList{"MEX"});
        QVERIFY(allCellsEnabled(j, true));
        clickOn(cellOf(j, "A1"));
        QTRY_COMPARE(stateOf(h, "A1")->text(), QString("X"));
        QVERIFY(allCellsEnabled(h, true));
        QVERIFY(allCellsEnabled(j, false));
        QTRY_COMPARE(shownPicture(cellOf(h, "A1")->picture()), QString("X"));
        QCOMPARE(boardOf(h), boardOf(j));

        // Two quick clicks on the unlocked window: only the first counts.
        clickOn(cellOf(h, "C1"));
        clickOn(cellOf(h, "C2"));
        QTRY_COMPARE(stateOf(j, "C1")->text(), QString("O"));
        runFor(50);
        QVERIFY(stateOf(j, "C2")->text().isEmpty());
        QCOMPARE(boardOf(h), QString("X,,,,O,,O,,"));
        QCOMPARE(boardOf(j), boardOf(h));
    }

    void restartKeepsTheLock()
    {
        connectPair();
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        h.Cell_Click(cellIndex("A1"));
        QTRY_VERIFY(allCellsEnabled(j, true));
        // Restart in the middle of a round, the join to move.
        sound::clearRecorded();
        h.Command3_Click();
        QTRY_COMPARE(boardOf(j), QString(",,,,,,,,"));
        QCOMPARE(boardOf(h), QString(",,,,,,,,"));
        QVERIFY(allCellsEnabled(j, true));
        QVERIFY(allCellsEnabled(h, false));
        QVERIFY(playedCues().isEmpty());
        // The totals are exchanged again: the join answers, the host replies.
        j.WR->setText("4");
        h.WR->setText("9");
        h.Command3_Click();
        QTRY_COMPARE(h.WRL2->caption(), QString("4"));
        QTRY_COMPARE(j.WRL2->caption(), QString("9"));
    }

    void restartAfterFullBoard()
    {
        connectPair();
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        // Nine placements, host first, that complete no pattern.
        const char* moves[] = {"A1", "B2", "A2", "A3", "C1", "B1", "B3", "C2", "C3"};
        for (int m = 0; m < 9; ++m) {
            MatchWindow& mover = m % 2 == 0 ? static_cast<MatchWindow&>(h) : static_cast<MatchWindow&>(j);
            MatchWindow& other = m % 2 == 0 ? static_cast<MatchWindow&>(j) : static_cast<MatchWindow&>(h);
            QTRY_VERIFY(allCellsEnabled(mover, true));
            mover.Cell_Click(cellIndex(moves[m]));
            QTRY_COMPARE(stateOf(other, moves[m])->text(), stateOf(mover, moves[m])->text());
        }
        runFor(30);
        QVERIFY(!h.trans->isVisible() && !j.trans->isVisible());   // a draw shows nothing
        QVERIFY(allCellsEnabled(j, true));
        sound::clearRecorded();
        j.Cell_Click(cellIndex("A1"));
        QCOMPARE(playedCues(), QStringList{"MEX"});
        h.Command3_Click();
        QTRY_COMPARE(boardOf(j), QString(",,,,,,,,"));
        // The second mover of the finished round opens the next one.
        QVERIFY(allCellsEnabled(j, true));
        QVERIFY(allCellsEnabled(h, false));
    }

    void peerClosing_data()
    {
        QTest::addColumn<bool>("hostCloses");
        QTest::newRow("host closes") << true;
        QTest::newRow("join closes") << false;
    }
    void peerClosing()
    {
        QFETCH(bool, hostCloses);
        connectPair();
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        MatchWindow& stays = hostCloses ? static_cast<MatchWindow&>(j) : static_cast<MatchWindow&>(h);
        if (hostCloses)
            h.Command2_Click();
        else
            j.Command2_Click();
        QTRY_VERIFY(stays.trans->isVisible());
        QVERIFY(stays.infox->isVisible());
        QCOMPARE(stays.infox->caption(), QString("Koneksi Terputus"));
        QVERIFY(!stays.Command1->isEnabled());
        QVERIFY(!stays.Text1->isEnabled());
        QVERIFY(!stays.Command3->isEnabled());
        if (!hostCloses)
            QCOMPARE(h.data->state(), Socket::State::Closed);
        // The one-shot senders may still fire after the close: harmless.
        stays.totalMsg("1");
        runFor(30);
    }

    void secondJoinerFindsNoListener()
    {
        connectPair();
        QTcpSocket second;
        second.connectToHost(QStringLiteral("127.0.0.1"), 1009);
        QVERIFY(!second.waitForConnected(kPatience));
        QCOMPARE(second.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void failedConnectTellsThePlayerOnce()
    {
        Join& j = windows::get<Join>();   // nothing listens
        QTRY_COMPARE(msgbox::recorded().size(), 1);
        QCOMPARE(msgbox::recorded().first(),
                 QString("Mirelak Online: Tidak dapat tersambung ke host 127.0.0.1 pada port 1009:\n"
                         "Koneksi ditolak: tidak ada host yang menunggu di alamat itu."));
        QVERIFY(allCellsEnabled(j, false));
        QCOMPARE(j.Oname->caption(), QString("Menunggu Koneksi"));
        QVERIFY(!j.trans->isVisible());
    }

    // Port 1009 taken: the player is told, and the lobby entry the load
    // published is removed at once, since nobody could join this host.
    void takenPortTellsThePlayer()
    {
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::AnyIPv4, 1009));
        inet::clearRecorded();
        host& h = windows::get<host>();
        QTRY_COMPARE(msgbox::recorded().size(), 1);
        QCOMPARE(msgbox::recorded().first(), QString("Mirelak Online: Tidak dapat menunggu koneksi pada port 1009:\n"
                                                     "Port 1009 sedang dipakai program lain."));
        QVERIFY(h.trans->isVisibleTo(&h));
        QTRY_COMPARE(inet::recorded(), (QStringList{"Inet1: DIR", "Inet3: PUT C:/127.0.0.1 127.0.0.1",
                                                    "Inet2: DELETE 127.0.0.1"}));
    }

    // A player who is not root may not open a port below 1024.
    void lowPortAsPlayer()
    {
        if (::geteuid() == 0) {
            QCOMPARE(runTestAsNobody("lowPortAsPlayer"), 0);
            return;
        }
        host& h = windows::get<host>();
        QTRY_COMPARE(msgbox::recorded().size(), 1);
        QCOMPARE(msgbox::recorded().first(),
                 QString("Mirelak Online: Tidak dapat menunggu koneksi pada port 1009:\n"
                         "Port di bawah 1024 hanya boleh dibuka oleh administrator (root)."));
        QVERIFY(h.trans->isVisibleTo(&h));
    }

    // The link speaks Windows-1252 both ways: curly quotes, the dash and the
    // euro arrive as themselves; a character outside the code page goes
    // out as "?".
    void codePageOnTheWire()
    {
        host& h = windows::get<host>();
        RawPeer peer;
        QVERIFY(peer.connectTo(1009));
        QVERIFY(peer.waitFor("O" + h.Oname->caption().toLatin1()));
        peer.send("msg: \x93hai\x94 \x96 5\x80\x85");
        QTRY_COMPARE(h.Buffer, QStringLiteral("msg: “hai” – 5€…"));
        peer.clear();
        h.Text1->setText(QStringLiteral("‘ok’ — 3€ Я"));
        h.Command1_Click();
        QVERIFY(peer.waitFor("msg: \x91ok\x92 \x97 3\x80 ?"));
        QCOMPARE(peer.all(), QByteArray("msg: \x91ok\x92 \x97 3\x80 ?"));
    }

    // ---- the exact bytes on the wire, against a peer that is not our code ----

    void hostWire()
    {
        host& h = windows::get<host>();
        h.Oname->setCaption("Hana");
        h.WR->setText("5");
        sound::clearRecorded();
        RawPeer peer;
        QVERIFY(peer.connectTo(1009));
        QVERIFY(peer.waitFor("OHana"));
        QCOMPARE(peer.all(), QByteArray("OHana"));
        QTRY_VERIFY(!h.trans->isVisibleTo(&h));
        QCOMPARE(playedCues(), QStringList{"OL"});
        QVERIFY(h.Command1->isEnabled() && h.Command3->isEnabled());

        // Opening: the joiner's total is answered by the one-shot sender,
        // armed at 10 ms, which stops itself; never sooner.
        peer.clear();
        EventLog log;
        log.watch(h.Senddata, "Senddata");
        const qint64 sentAt = peer.clock.elapsed();
        peer.send("$12");
        QTRY_COMPARE_WITH_TIMEOUT(h.WRL2->caption(), QString("12"), kPatience);
        QVERIFY(peer.waitFor("$5"));
        QCOMPARE(peer.all(), QByteArray("$5"));
        QCOMPARE(log.events(), (QStringList{"Senddata 10", "Senddata 0", "Senddata ticked"}));
        QVERIFY2(log.between(0, 2) >= 10 - 1, qPrintable(QString::number(log.between(0, 2))));
        const qint64 answer = peer.timeWhenLength(2) - sentAt;
        QVERIFY2(answer >= 10 - 1, qPrintable(QString::number(answer)));
        peer.send("XJoko");
        QTRY_COMPARE(h.Xname->caption(), QString("Joko"));

        peer.clear();
        h.Cell_Click(cellIndex("B2"));
        QVERIFY(peer.waitFor("B2"));
        QCOMPARE(peer.all(), QByteArray("B2"));

        peer.clear();
        h.Text1->setText(QString::fromLatin1("halo \xe9!"));
        h.Command1_Click();
        QVERIFY(peer.waitFor("msg: halo \xe9!"));
        QCOMPARE(peer.all(), QByteArray("msg: halo \xe9!"));

        peer.clear();
        h.Command3_Click();
        QVERIFY(peer.waitFor("X"));
        QCOMPARE(peer.all(), QByteArray("X"));
        QCOMPARE(h.Buffer, QString("B2"));

        // Arrivals: edge cases of the dispatch.
        peer.clear();
        peer.send("C3");
        QTRY_COMPARE(stateOf(h, "C3")->text(), QString("X"));
        QVERIFY(allCellsEnabled(h, true));
        stateOf(h, "C3")->setText("O2");
        peer.send("C3");                       // an occupied cell is overwritten
        QTRY_COMPARE(stateOf(h, "C3")->text(), QString("X"));
        runFor(30);
        peer.send("c1");
        QTRY_COMPARE(h.Buffer, QString("c1"));
        QVERIFY(stateOf(h, "C1")->text().isEmpty());
        peer.send("X");                         // a name message with an empty name
        QTRY_COMPARE(h.Xname->caption(), QString());
        QCOMPARE(boardOf(h), QString(",,,,,,,,X"));
        runFor(30);
        QVERIFY(peer.all().isEmpty());          // nothing of that is answered
    }

    void joinWire()
    {
        RawPeer peer;
        QVERIFY(peer.listenOn(1009));
        Join& j = windows::get<Join>();
        EventLog log;
        log.watch(j.SD, "SD");
        sound::clearRecorded();
        j.Xname->setCaption("Joko");
        j.WR->setText("3");
        QVERIFY(peer.waitFor("$3"));
        QVERIFY(peer.waitFor("$3XJoko"));
        QVERIFY(playedCues().isEmpty());   // the join window never plays OL
        // The name follows one second after the connect: the one-shot
        // sender armed at 1000 ms by the connect, which stops itself.
        QCOMPARE(log.events(), (QStringList{"SD 1000", "SD 0", "SD ticked"}));
        QVERIFY2(log.between(0, 2) >= 1000 - 1, qPrintable(QString::number(log.between(0, 2))));
        QCOMPARE(peer.all(), QByteArray("$3XJoko"));

        peer.clear();
        peer.send("OHana");
        QTRY_COMPARE(j.Oname->caption(), QString("Hana"));
        peer.send("$7");
        QTRY_COMPARE(j.WRL2->caption(), QString("7"));
        QVERIFY(allCellsEnabled(j, false));
        peer.send("A1");
        QTRY_COMPARE(stateOf(j, "A1")->text(), QString("O"));
        QVERIFY(allCellsEnabled(j, true));
        j.Cell_Click(cellIndex("C3"));
        QVERIFY(peer.waitFor("C3"));
        QCOMPARE(peer.all(), QByteArray("C3"));

        // Restart: answered with the total, the board emptied.
        peer.clear();
        peer.send("X");
        QVERIFY(peer.waitFor("$3"));
        QCOMPARE(peer.all(), QByteArray("$3"));
        QCOMPARE(boardOf(j), QString(",,,,,,,,"));
        // Two restarts glued in one arrival are no restart.
        peer.send("A2");
        QTRY_COMPARE(stateOf(j, "A2")->text(), QString("O"));
        peer.clear();
        peer.send("XX");
        QTRY_COMPARE(j.Buffer, QString("XX"));
        runFor(30);
        QCOMPARE(stateOf(j, "A2")->text(), QString("O"));
        QVERIFY(peer.all().isEmpty());
        // A name glued to a total is all name.
        peer.send("OAni$4");
        QTRY_COMPARE(j.Oname->caption(), QString("Ani$4"));
        QCOMPARE(j.WRL2->caption(), QString("7"));
    }

    void hostAnswersEachTotalOnce()
    {
        host& h = windows::get<host>();
        h.WR->setText("2");
        RawPeer peer;
        QVERIFY(peer.connectTo(1009));
        QVERIFY(peer.waitFor("O" + h.Oname->caption().toLatin1()));
        peer.clear();
        // Two totals less than 10 ms apart: one answer.
        h.totalMsg("1");
        h.totalMsg("1");
        QVERIFY(peer.waitFor("$2"));
        runFor(60);
        QCOMPARE(peer.all(), QByteArray("$2"));
    }
};

QTEST_MAIN(TestMatchPlay)
#include "tst_net_match_play.moc"
