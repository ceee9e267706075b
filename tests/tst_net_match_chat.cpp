// Chat between a host and a join window: sending, the typed-out bubbles with
// their holds, and the host's chat history.
#include "support/matchwindows.h"
#include "support/eventlog.h"
#include "support/rawpeer.h"
#include "support/testenv.h"

#include "match/ch.h"
#include "platform/sound/soundplayer.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Everything a typed-out bubble goes through for a text, from the send (own
// bubble: typewriter Timer2, hold Timer4, label MOUT) or the arrival (peer
// bubble: Timer1, Timer3, message): the typewriter armed at 50 ms, one
// caption a tick, then the hold armed at 2000 ms, whose tick hides it.
QStringList typedOut(const QString& label, const QString& typewriter, const QString& hold, const QString& text)
{
    QStringList events;
    for (int n = 1; n <= text.size(); ++n) {
        if (n == text.size())
            events << typewriter + QStringLiteral(" 0") << hold + QStringLiteral(" 2000");
        events << label + u'=' + text.left(n) << typewriter + QStringLiteral(" ticked");
    }
    return events << label + QStringLiteral(" hidden") << hold + QStringLiteral(" 0") << hold + QStringLiteral(" ticked");
}

void watchOwnBubble(EventLog& log, MatchWindow& w)
{
    log.watch(w.Timer2, QStringLiteral("Timer2"));
    log.watch(w.Timer4, QStringLiteral("Timer4"));
    log.watch(w.MOUT, QStringLiteral("MOUT"));
}

void watchPeerBubble(EventLog& log, MatchWindow& w)
{
    log.watch(w.Timer1, QStringLiteral("Timer1"));
    log.watch(w.Timer3, QStringLiteral("Timer3"));
    log.watch(w.message, QStringLiteral("message"));
}

// The typewriter ticks once per character, each tick no sooner than its
// interval after the one before was due (a precise timer never ticks early;
// a late tick may be followed by an early catch-up, so only the count from
// the arming holds), and the hold lasts its 2000 ms. 1 ms for the clock's
// rounding.
void checkTimes(const EventLog& log, const QString& typewriter, const QString& label, const QString& hold,
                const QString& text)
{
    const int armed = log.indexOf(typewriter + QStringLiteral(" 50"));
    const int last = log.indexOf(label + u'=' + text);
    const int held = log.indexOf(hold + QStringLiteral(" 2000"));
    const int hidden = log.indexOf(label + QStringLiteral(" hidden"));
    QVERIFY(armed >= 0 && last > armed && held >= 0 && hidden > held);
    QVERIFY2(log.between(armed, last) >= 50 * text.size() - 1, qPrintable(QString::number(log.between(armed, last))));
    QVERIFY2(log.between(held, hidden) >= 2000 - 1, qPrintable(QString::number(log.between(held, hidden))));
}

} // namespace

class TestMatchChat : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnvironment>();
        connectPair("Hana", "Joko");
    }
    void cleanupTestCase()
    {
        unloadMatchWindows();
        windows::unload<CH>();
        env.reset();
    }

    void typingAndHold()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        chatHistory().Cx->setText(QString());
        sound::clearRecorded();
        EventLog own, peer;
        watchOwnBubble(own, h);
        watchPeerBubble(peer, j);
        // Labels shown from the start (empty) give no "shown".
        const QStringList ownStart = h.MOUT->isVisible() ? QStringList{"Timer2 50"}
                                                         : QStringList{"Timer2 50", "MOUT shown"};
        const QStringList peerStart = j.message->isVisible() ? QStringList{"Timer1 50"}
                                                             : QStringList{"message shown", "Timer1 50"};
        h.Text1->setText("hi");
        QTest::keyClick(h.Text1, Qt::Key_Return);
        QVERIFY(h.Text1->text().isEmpty());
        QVERIFY(h.Omsg->isVisible() && h.MOUT->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!h.Omsg->isVisible() && !j.Omsg->isVisible() && own.indexOf("Timer4 0") >= 0
                                     && peer.indexOf("Timer3 0") >= 0,
                                 kPatience);
        // Two characters in the own bubble: two ticks of 50 ms, then held.
        QCOMPARE(own.events(), ownStart + typedOut("MOUT", "Timer2", "Timer4", "hi"));
        checkTimes(own, "Timer2", "MOUT", "Timer4", "hi");
        // The peer bubble types the whole message, prefix included: seven ticks.
        QCOMPARE(peer.events(), peerStart + typedOut("message", "Timer1", "Timer3", "msg: hi"));
        checkTimes(peer, "Timer1", "message", "Timer3", "msg: hi");
        QCOMPARE(j.TM->caption(), QString("7"));
        QCOMPARE(playedCues(), QStringList{"mess"});
        QCOMPARE(chatHistory().Cx->text(), QString("Hana:  hi\r\n"));
    }

    void peerTypewriterTimings()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        EventLog peer;
        watchPeerBubble(peer, h);
        j.Text1->setText("ok");
        j.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(peer.indexOf("Timer3 0") >= 0, kPatience);
        QCOMPARE(peer.events(), QStringList({"message shown", "Timer1 50"}) + typedOut("message", "Timer1", "Timer3", "msg: ok"));
        checkTimes(peer, "Timer1", "message", "Timer3", "msg: ok");
        QVERIFY(chatHistory().Cx->text().endsWith("Joko:  ok\r\n"));
    }

    void theHistoryButtonShowsTheLines()
    {
        host& h = windows::get<host>();
        chatHistory().Cx->setText("Hana:  hi\r\n");
        clickOn(h.Command5);
        QVERIFY(QTest::qWaitForWindowExposed(&chatHistory()));
        QVERIFY(chatHistory().Cx->isVisible());
        chatHistory().hide();
    }

    void emptyTextSendsNothing()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        const QString history = chatHistory().Cx->text();
        sound::clearRecorded();
        h.Text1->clear();
        h.Command1_Click();
        QTest::keyClick(h.Text1, Qt::Key_Return);
        QVERIFY(!h.Omsg->isVisible());
        runFor(100);
        QVERIFY(!j.Omsg->isVisible());
        QVERIFY(playedCues().isEmpty());
        QCOMPARE(chatHistory().Cx->text(), history);
        // Other keys reach the line as usual and send nothing.
        QTest::keyClicks(h.Text1, "a b");
        QCOMPARE(h.Text1->text(), QString("a b"));
        QVERIFY(!h.Omsg->isVisible());
        // A text of one blank is sent.
        h.Text1->setText(" ");
        h.Command1_Click();
        QTRY_COMPARE_WITH_TIMEOUT(j.Buffer, QString("msg:  "), kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(!h.Omsg->isVisible() && !j.Omsg->isVisible(), kPatience);
    }

    void historyLinesExactly()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        chatHistory().Cx->setText(QString());
        h.Text1->setText(QString::fromLatin1("Halo {Joko} \\ caf\xe9"));
        h.Command1_Click();
        QTRY_COMPARE_WITH_TIMEOUT(j.Buffer, QString::fromLatin1("msg: Halo {Joko} \\ caf\xe9"), kPatience);
        j.Text1->setText("ya");
        j.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(chatHistory().Cx->text().endsWith("ya\r\n"), kPatience);
        QCOMPARE(chatHistory().Cx->text(),
                 QString::fromLatin1("Hana:  Halo {Joko} \\ caf\xe9\r\nJoko:  ya\r\n"));
        // The join window keeps no history of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!h.Omsg->isVisible() && !j.Omsg->isVisible(), kPatience);
    }

    void cellNameReplacesIncomingText()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        // The join writes a long text, and the host moves while it is typed:
        // right after the third character has come.
        QTRY_VERIFY_WITH_TIMEOUT(allCellsEnabled(h, true) || allCellsEnabled(j, true), kPatience);
        MatchWindow& mover = allCellsEnabled(h, true) ? static_cast<MatchWindow&>(h)
                                                     : static_cast<MatchWindow&>(j);
        MatchWindow& other = &mover == &h ? static_cast<MatchWindow&>(j) : static_cast<MatchWindow&>(h);
        const int free = cellIndex(mover.cellState[0]->text().isEmpty() ? "A1" : "C3");
        QObject guard;
        bool moved = false;
        connect(mover.TM, &Label::Change, &guard, [&] {
            if (mover.TM->caption() == "3" && !moved) {
                moved = true;
                QMetaObject::invokeMethod(&guard, [&] { mover.Cell_Click(free); }, Qt::QueuedConnection);
            }
        });
        other.Text1->setText("sebuah pesan yang cukup panjang");
        other.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(mover.Buffer == cellName(free), kPatience);
        QVERIFY(mover.TM->caption().toInt() < 31);   // the text was still being typed
        QTRY_COMPARE_WITH_TIMEOUT(mover.Timer1->interval(), 0, kPatience);
        QCOMPARE(mover.message->caption(), cellName(free));
        QTRY_VERIFY_WITH_TIMEOUT(!mover.message->isVisible(), kPatience);
        QTRY_VERIFY_WITH_TIMEOUT(!other.MOUT->isVisible(), kPatience);
    }

    // A text sent while the previous one is held: the hold already running
    // is not restarted; it ends on its time and hides the bubble while the
    // new text is still typed, and the bubble stays hidden through the new
    // text's own hold.
    void newTextDuringHoldKeepsTheHold()
    {
        host& h = windows::get<host>();
        QTRY_VERIFY_WITH_TIMEOUT(!h.Omsg->isVisible() && h.Timer4->interval() == 0, kPatience);
        const QString second = QStringLiteral("sebuah teks yang panjang sekali untuk diketik");
        EventLog log;
        watchOwnBubble(log, h);
        log.watchShown(h.Omsg, QStringLiteral("Omsg"));
        QObject guard;
        connect(h.Timer4, &Timer::intervalSet, &guard, [&](int ms) {
            if (ms == 2000 && h.OutM->caption() == "ab")
                QMetaObject::invokeMethod(&guard, [&] {
                    h.Text1->setText(second);
                    h.Command1_Click();
                }, Qt::QueuedConnection);
        });
        h.Text1->setText("ab");
        h.Command1_Click();
        QTRY_VERIFY_WITH_TIMEOUT(log.of("Timer4 0").size() == 2, kPatience);

        const int held = log.indexOf("Timer4 2000");
        const int sentAgain = log.indexOf("Timer2 50", held);
        const int holdEnds = log.indexOf("Omsg hidden");
        const int lastCaption = log.indexOf("MOUT=" + second);
        QVERIFY2(held >= 0 && sentAgain > held && holdEnds > sentAgain, qPrintable(log.events().join(", ")));
        QVERIFY2(log.between(held, holdEnds) >= 2000 - 1, qPrintable(QString::number(log.between(held, holdEnds))));
        // The hold's tick hides both while typing goes on.
        QCOMPARE(log.events().mid(holdEnds, 4), (QStringList{"Omsg hidden", "MOUT hidden", "Timer4 0", "Timer4 ticked"}));
        QVERIFY(log.indexOf("Timer2 ticked", holdEnds) > holdEnds && lastCaption > holdEnds);
        // The new text is held in its turn, hidden all along.
        QCOMPARE(log.events().mid(lastCaption - 2),
                 (QStringList{"Timer2 0", "Timer4 2000", "MOUT=" + second, "Timer2 ticked", "Timer4 0", "Timer4 ticked"}));
        QCOMPARE(log.events().mid(holdEnds).filter(" shown"), QStringList());
    }

    void historySurvivesTheMatchWindow()
    {
        chatHistory().Cx->setText("Hana:  lama\r\n");
        unloadMatchWindows();
        connectPair("Hana", "Joko");
        host& h = windows::get<host>();
        QVERIFY(!chatHistory().isVisible());
        h.Text1->setText("baru");
        h.Command1_Click();
        QCOMPARE(chatHistory().Cx->text(), QString("Hana:  lama\r\nHana:  baru\r\n"));
        // The join window's button shows the same history.
        windows::get<Join>().Command5_Click();
        QVERIFY(chatHistory().isVisible());
        chatHistory().hide();
    }

    // The chat line has no length limit: a pasted text longer than a line
    // edit takes by default goes out whole.
    void longPastedText()
    {
        unloadMatchWindows();
        host& h = windows::get<host>();
        RawPeer peer;
        QVERIFY(peer.connectTo(1009));
        QTRY_VERIFY(!h.trans->isVisibleTo(&h));
        QVERIFY(peer.waitFor("O" + h.Oname->caption().toLatin1()));
        peer.clear();
        const QString text(40000, QLatin1Char('a'));
        h.Text1->setFocus();
        QGuiApplication::clipboard()->setText(text + QStringLiteral("b"));
        h.Text1->paste();
        QCOMPARE(h.Text1->text().size(), text.size() + 1);
        h.Command1_Click();
        QVERIFY(peer.waitFor("ab", kPatience));
        QCOMPARE(peer.all(), "msg: " + text.toLatin1() + "b");
        unloadMatchWindows();
    }

    void shortChatFromARawPeer()
    {
        unloadMatchWindows();
        host& h = windows::get<host>();
        h.show();
        RawPeer peer;
        QVERIFY(peer.connectTo(1009));
        QTRY_VERIFY(!h.trans->isVisible());
        const QString history = chatHistory().Cx->text();
        peer.send("msg");
        QTRY_COMPARE(h.Buffer, QString("msg"));
        QVERIFY(h.Xmsg->isVisible());
        QCOMPARE(chatHistory().Cx->text(), history);   // no broken history line
        QTRY_COMPARE_WITH_TIMEOUT(h.message->caption(), QString("msg"), kPatience);
    }
};

QTEST_MAIN(TestMatchChat)
#include "tst_net_match_chat.moc"
