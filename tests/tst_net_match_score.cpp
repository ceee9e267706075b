// The outcome check in both windows, the own total and its score file.
#include "support/matchwindows.h"
#include "support/testenv.h"

#include "platform/ui/msgbox.h"
#include "platform/text/rtf.h"
#include "platform/sound/soundplayer.h"

#include <QDir>

#include <unistd.h>

namespace {

MatchWindow& window(bool isHost)
{
    if (isHost)
        return windows::get<host>();
    return windows::get<Join>();
}

} // namespace

class TestMatchScore : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;

    QString scoreFileText() { return rtf::plainText(readFile(env->dataFile("velt")).toLatin1()); }
    // The messages about the score file (a join window in this test also
    // reports that it finds no host).
    static QStringList scoreMessages() { return msgbox::recorded().filter("skor", Qt::CaseInsensitive); }

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup()
    {
        unloadMatchWindows();
        env.reset();
    }

    void outcomeInBothWindows_data()
    {
        QTest::addColumn<bool>("isHost");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("ownTotal");
        QTest::addColumn<QString>("opponentTotal");
        QTest::addColumn<QStringList>("cues");
        // Own total starts at 4, the opponent total shown at 10; the
        // opponent's name is "Budi". Cells A1,A2,A3,B1,B2,B3,C1,C2,C3.
        const QString full = "X,O,X,O,O,O,X,O,X";
        const QString plus = "X,O2,X,O2,O2,O2,X,O2,X";
        QTest::newRow("host own line") << true << "O,X,,O,X,,O,,"
                                       << "O2,X,,O2,X,,O2,," << "Anda Menang!" << "5" << "10"
                                       << QStringList{"WIN"};
        QTest::newRow("host opponent line") << true << "X,X,X,O,O,,,,"
                                            << "X2,X2,X2,O,O,,,," << "Anda Kalah!" << "3" << "10"
                                            << QStringList{"Lose"};
        QTest::newRow("host own plus") << true << full << plus << "Anda Menang! Bonus!! +Triple Score"
                                       << "7" << "10" << QStringList{"WIN"};
        QTest::newRow("join opponent plus") << false << full << plus << "Budi Melakukan +Triple Score"
                                            << "4" << "13" << QStringList{"Lose"};
        QTest::newRow("join A1 completes column A and row 1")
            << false << "X,X,X,X,O,O,X,O," << "X2,X2,X2,X,O,O,X,O," << "Anda Menang!" << "5" << "10"
            << QStringList{"WIN"};
        QTest::newRow("host A1 completes column A and row 1")
            << true << "X,X,X,X,O,O,X,O," << "X2,X2,X2,X,O,O,X,O," << "Anda Kalah!" << "3" << "10"
            << QStringList{"Lose"};
        QTest::newRow("both marks in one tick") << true << "X,X,X,O,O,O,,,"
                                                << "X2,X2,X2,O2,O2,O2,,," << "Anda Menang!" << "4" << "10"
                                                << QStringList{"Lose", "WIN"};
        QTest::newRow("scored line blocks its neighbours") << false << "X2,X2,X2,X,,,X,,"
                                                           << "X2,X2,X2,X,,,X,," << QString() << "4"
                                                           << "10" << QStringList{};
        QTest::newRow("full board without pattern") << true << "X,O,X,X,O,O,O,X,X"
                                                    << "X,O,X,X,O,O,O,X,X" << QString() << "4" << "10"
                                                    << QStringList{};
    }
    void outcomeInBothWindows()
    {
        QFETCH(bool, isHost);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, banner);
        QFETCH(QString, ownTotal);
        QFETCH(QString, opponentTotal);
        QFETCH(QStringList, cues);
        MatchWindow& w = window(isHost);
        w.trans->hide();
        w.infox->hide();
        w.WR->setText("4");
        w.WRL2->setCaption("10");
        w.opponentName()->setCaption("Budi");
        setBoard(w, before);
        sound::clearRecorded();
        w.WinTime_Timer();
        QCOMPARE(boardOf(w), after);
        QCOMPARE(w.WR->text(), ownTotal);
        QCOMPARE(w.WRL2->caption(), opponentTotal);
        QCOMPARE(playedCues(), cues);
        QCOMPARE(w.trans->isVisibleTo(&w), !banner.isEmpty());
        QCOMPARE(w.infox->isVisibleTo(&w), !banner.isEmpty());
        if (!banner.isEmpty())
            QCOMPARE(w.infox->caption(), banner);
        // The score file holds the own total after every own-total step.
        const bool saved = cues.contains("WIN") || banner == "Anda Kalah!";
        QCOMPARE(scoreFileText(), saved ? ownTotal : QString("0"));
        // The next tick finds nothing new.
        sound::clearRecorded();
        w.WinTime_Timer();
        QVERIFY(playedCues().isEmpty());
    }

    void opponentPlusWithAnEmptyName()
    {
        Join& j = windows::get<Join>();
        j.Oname->setCaption(QString());
        setBoard(j, "X,O,X,O,O,O,X,O,X");
        j.WinTime_Timer();
        QCOMPARE(j.infox->caption(), QString(" Melakukan +Triple Score"));
    }

    void scoreFileLifecycle()
    {
        QVERIFY(!QFile::exists(env->dataFile("velt")));
        Join& j = windows::get<Join>();
        // Created on first load, holding 0; shown at once in the join window.
        QVERIFY(QFile::exists(env->dataFile("velt")));
        QCOMPARE(scoreFileText(), QString("0"));
        QCOMPARE(j.WRL->caption(), QString("0"));
        // A loss from 0 gives -1, on screen within 500 ms and in the file.
        setBoard(j, "O,O,O,X,X,,,,");
        QTRY_COMPARE(j.WR->text(), QString("-1"));
        QCOMPARE(scoreFileText(), QString("-1"));
        QTRY_COMPARE_WITH_TIMEOUT(j.WRL->caption(), QString("-1"), kPatience);
        // A reload of the window reads the saved total.
        windows::unload<Join>();
        Join& again = windows::get<Join>();
        QCOMPARE(again.WR->text(), QString("-1"));
        QCOMPARE(again.WRL->caption(), QString("-1"));
        // The host shows its design value until its display ticks.
        host& h = windows::get<host>();
        QCOMPARE(h.WRL->caption(), QString("0"));
        QTRY_COMPARE_WITH_TIMEOUT(h.WRL->caption(), QString("-1"), kPatience);
    }

    void unreadableScoreFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("huge");
        QTest::newRow("not a number") << QByteArray("rusak\x01\x02") << false;
        QTest::newRow("too large to read") << QByteArray() << true;
    }
    void unreadableScoreFileIsKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, huge);
        {
            QFile f(env->dataFile("velt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (huge)
                QVERIFY(f.resize(20 * 1024 * 1024));
            else
                f.write(content);
        }
        const qint64 size = QFileInfo(env->dataFile("velt")).size();
        host& h = windows::get<host>();
        QCOMPARE(QFileInfo(env->dataFile("velt")).size(), size);   // loading writes nothing
        setBoard(h, "O,O,O,X,X,,,,");
        h.WinTime_Timer();
        const QStringList copies = QDir(env->dataFolder()).entryList({"velt.unreadable-*"});
        QCOMPARE(copies.size(), 1);
        QCOMPARE(QFileInfo(env->dataFile(copies.first())).size(), size);
        QCOMPARE(msgbox::recorded().size(), 1);
        QVERIFY(msgbox::recorded().first().contains(copies.first()));
        QCOMPARE(scoreFileText(), QString("1"));
        // Later saves overwrite without another copy or message.
        setBoard(h, "O,O,O,X,X,,,,");
        h.WinTime_Timer();
        QCOMPARE(QDir(env->dataFolder()).entryList({"velt.unreadable-*"}).size(), 1);
        QCOMPARE(msgbox::recorded().size(), 1);
    }

    // A score file that exists but may not be read (mode 0200, holding 42)
    // cannot be copied aside, so it is never overwritten: the total counts
    // on in the window, and the player is told once. Run as a player would,
    // since file permissions do not bind root.
    void unreadableScoreFileIsLeftAsItIs()
    {
        if (::geteuid() == 0) {
            QCOMPARE(runTestAsNobody("unreadableScoreFileIsLeftAsItIs"), 0);
            return;
        }
        const QString velt = env->dataFile("velt");
        const QByteArray content = rtf::document("42");
        {
            QFile f(velt);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QVERIFY(QFile::setPermissions(velt, QFileDevice::WriteOwner));
        Join& j = windows::get<Join>();
        QCOMPARE(j.WR->text(), QString("0"));
        for (const char* total : {"1", "2"}) {
            setBoard(j, "X,X,X,O,O,,,,");
            j.WinTime_Timer();
            QCOMPARE(j.WR->text(), QString(total));
            QCOMPARE(j.infox->caption(), QString("Anda Menang!"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(j.WRL->caption(), QString("2"), kPatience);
        QCOMPARE(scoreMessages().size(), 1);
        QVERIFY2(scoreMessages().first().contains("tidak dapat dibaca dan dibiarkan apa adanya"),
                 qPrintable(scoreMessages().first()));
        QVERIFY(QFile::setPermissions(velt, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readFile(velt).toLatin1(), content);
        QCOMPARE(QDir(env->dataFolder()).entryList({"velt.*"}), QStringList());
    }

    // A FIFO at the score file's place: the window's set-up does not wait on
    // it. The load is refused as for a folder there; creating the file fails
    // as well, which the player is told once; the total counts on.
    void scoreFileThatIsAFifo()
    {
        FifoInTheWay fifo(env->dataFile("velt"), rtf::document("9"));
        QVERIFY(fifo.made());
        Join& j = windows::get<Join>();
        QVERIFY2(!fifo.handedOver(), "the window waited on the score file");
        QCOMPARE(j.WR->text(), QString("0"));
        QCOMPARE(scoreMessages().size(), 1);
        QVERIFY(scoreMessages().first().contains("Skor tidak dapat disimpan"));
        setBoard(j, "X,X,X,O,O,,,,");
        j.WinTime_Timer();
        QCOMPARE(j.WR->text(), QString("1"));
        QCOMPARE(scoreMessages().size(), 1);
        QVERIFY(fifo.stillAFifo());
    }

    void failedSaveKeepsTheTotal()
    {
        // The score file's place is taken by a folder: nothing can be saved.
        QVERIFY(QDir(env->dataFolder()).mkdir("velt"));
        Join& j = windows::get<Join>();
        QCOMPARE(msgbox::recorded().size(), 1);   // said once, at the creation
        setBoard(j, "X,X,X,O,O,,,,");
        j.WinTime_Timer();
        QCOMPARE(j.WR->text(), QString("1"));
        QCOMPARE(j.infox->caption(), QString("Anda Menang!"));
        setBoard(j, "X,X,X,O,O,,,,");
        j.WinTime_Timer();
        QCOMPARE(j.WR->text(), QString("2"));
        QCOMPARE(msgbox::recorded().size(), 1);
    }

    void scoredRoundOverLoopback()
    {
        connectPair("Hana", "Joko");
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        // The host makes column A: O A1, X B1, O A2, X B2, O A3.
        const std::pair<bool, const char*> moves[] = {
            {true, "A1"}, {false, "B1"}, {true, "A2"}, {false, "B2"}, {true, "A3"}};
        for (auto [byHost, name] : moves) {
            MatchWindow& mover = byHost ? static_cast<MatchWindow&>(h) : static_cast<MatchWindow&>(j);
            QTRY_VERIFY(allCellsEnabled(mover, true));
            clickOn(cellOf(mover, name));
        }
        QTRY_COMPARE(h.infox->caption(), QString("Anda Menang!"));
        QTRY_COMPARE(j.infox->caption(), QString("Anda Kalah!"));
        QVERIFY(h.trans->isVisible() && j.trans->isVisible());
        QCOMPARE(boardOf(h), QString("O2,O2,O2,X,X,,,,"));
        QTRY_COMPARE(boardOf(j), QString("O2,O2,O2,X,X,,,,"));
        // Both windows share one score file here: whoever saved last.
        QCOMPARE(h.WR->text(), QString("1"));
        QCOMPARE(j.WR->text(), QString("-1"));
        // The next total exchange shows each side the other's total.
        h.Command3_Click();
        QTRY_COMPARE(h.WRL2->caption(), QString("-1"));
        QTRY_COMPARE(j.WRL2->caption(), QString("1"));
        QTRY_VERIFY(!j.trans->isVisible());
        QVERIFY(!h.trans->isVisible());
        // The side that did not make the scoring move opens the next round.
        QVERIFY(allCellsEnabled(j, true));
        QVERIFY(allCellsEnabled(h, false));
    }
};

QTEST_MAIN(TestMatchScore)
#include "tst_net_match_score.moc"
