// Chat between a host and a join window: sending, the typed-out bubbles with
// their holds, and the host's chat history.
#include "support/matchwindows.h"
#include "support/rawpeer.h"
#include "support/testenv.h"

#include "match/ch.h"
#include "platform/soundplayer.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>

namespace {

// Watches a bubble label and notes each new caption with the time it
// appeared, until the label is hidden or the time is up.
struct CaptionLog {
    QStringList captions;
    QList<qint64> times;
    qint64 hiddenAt = -1;
};

CaptionLog watch(Label* label, int timeout)
{
    CaptionLog log;
    QElapsedTimer clock;
    clock.start();
    QObject guard;
    QObject::connect(label, &Label::Change, &guard, [&] {
        log.captions << label->caption();
        log.times << clock.elapsed();
    });
    while (clock.elapsed() < timeout && label->isVisible())
        QTest::qWait(2);
    if (!label->isVisible())
        log.hiddenAt = clock.elapsed();
    return log;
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
        h.Text1->setText("hi");
        QTest::keyClick(h.Text1, Qt::Key_Return);
        QVERIFY(h.Text1->text().isEmpty());
        QVERIFY(h.Omsg->isVisible() && h.MOUT->isVisible());
        QTRY_VERIFY(j.Omsg->isVisible());
        // Two characters in the own bubble: two ticks of 50 ms, then held.
        const CaptionLog own = watch(h.MOUT, 3500);
        QCOMPARE(own.captions, (QStringList{"h", "hi"}));
        QVERIFY2(own.hiddenAt - own.times.last() >= 1900, qPrintable(QString::number(own.hiddenAt)));
        QVERIFY(!h.Omsg->isVisible());
        QCOMPARE(h.Timer2->interval(), 0);
        QCOMPARE(h.Timer4->interval(), 0);
        // The peer bubble types the whole message, prefix included: seven ticks.
        QTRY_VERIFY_WITH_TIMEOUT(!j.Omsg->isVisible(), 3000);
        QCOMPARE(j.message->caption(), QString("msg: hi"));
        QCOMPARE(j.TM->caption(), QString("7"));
        QCOMPARE(playedCues(), QStringList{"mess"});
        QCOMPARE(chatHistory().Cx->text(), QString("Hana:  hi\r\n"));
    }

    void peerTypewriterTimings()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        j.Text1->setText("ok");
        j.Command1_Click();
        QTRY_VERIFY(h.message->isVisible());
        const CaptionLog peer = watch(h.message, 4000);
        const QStringList expected{"m", "ms", "msg", "msg:", "msg: ", "msg: o", "msg: ok"};
        QCOMPARE(peer.captions.mid(peer.captions.size() - 7), expected);
        const qint64 typing = peer.times.last() - peer.times[peer.times.size() - 7];
        QVERIFY2(typing >= 250 && typing < 1500, qPrintable(QString::number(typing)));
        QVERIFY(peer.hiddenAt - peer.times.last() >= 1900);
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
        QTRY_COMPARE(j.Buffer, QString("msg:  "));
        QTRY_VERIFY_WITH_TIMEOUT(!h.Omsg->isVisible() && !j.Omsg->isVisible(), 4000);
    }

    void historyLinesExactly()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        chatHistory().Cx->setText(QString());
        h.Text1->setText(QString::fromLatin1("Halo {Joko} \\ caf\xe9"));
        h.Command1_Click();
        QTRY_COMPARE(j.Buffer, QString::fromLatin1("msg: Halo {Joko} \\ caf\xe9"));
        j.Text1->setText("ya");
        j.Command1_Click();
        QTRY_VERIFY(chatHistory().Cx->text().endsWith("ya\r\n"));
        QCOMPARE(chatHistory().Cx->text(),
                 QString::fromLatin1("Hana:  Halo {Joko} \\ caf\xe9\r\nJoko:  ya\r\n"));
        // The join window keeps no history of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!h.Omsg->isVisible() && !j.Omsg->isVisible(), 4000);
    }

    void cellNameReplacesIncomingText()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        // The join writes a long text, and the host moves while it is typed.
        QTRY_VERIFY(allCellsEnabled(h, true) || allCellsEnabled(j, true));
        MatchWindow& mover = allCellsEnabled(h, true) ? static_cast<MatchWindow&>(h)
                                                     : static_cast<MatchWindow&>(j);
        MatchWindow& other = &mover == &h ? static_cast<MatchWindow&>(j) : static_cast<MatchWindow&>(h);
        other.Text1->setText("sebuah pesan yang cukup panjang");
        other.Command1_Click();
        QTRY_COMPARE(mover.TM->caption(), QString("3"));
        const int free = cellIndex(mover.cellState[0]->text().isEmpty() ? "A1" : "C3");
        mover.Cell_Click(free);
        QTRY_COMPARE_WITH_TIMEOUT(mover.Timer1->interval(), 0, 1000);
        QCOMPARE(mover.message->caption(), cellName(free));
        QTRY_VERIFY_WITH_TIMEOUT(!mover.message->isVisible(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!other.MOUT->isVisible(), 4000);
    }

    void newTextDuringHoldKeepsTheHold()
    {
        host& h = windows::get<host>();
        h.Text1->setText("ab");
        h.Command1_Click();
        QTRY_COMPARE(h.Timer4->interval(), 2000);   // held
        runFor(1000);
        h.Text1->setText("sebuah teks yang panjang sekali untuk diketik");
        h.Command1_Click();
        // The running hold ends first and hides the bubble while typing goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!h.Omsg->isVisible(), 1500);
        QCOMPARE(h.Timer2->interval(), 50);
        QTRY_COMPARE_WITH_TIMEOUT(h.Timer4->interval(), 2000, 4000);
        QVERIFY(!h.MOUT->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(h.Timer4->interval(), 0, 3000);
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
        QVERIFY(peer.waitFor("ab", 5000));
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
        QTRY_COMPARE_WITH_TIMEOUT(h.message->caption(), QString("msg"), 1000);
    }
};

QTEST_MAIN(TestMatchChat)
#include "tst_net_match_chat.moc"
