// The match windows on their own: layout, the board renderer, the overlay,
// the sound players and the timers they start with.
#include "support/matchwindows.h"
#include "support/testenv.h"

#include "platform/sound/soundplayer.h"
#include "platform/ui/twips.h"

// Each test gets a new TestEnvironment in init(); cleanup() unloads every match window before
// dropping that environment, so each test starts with no window loaded and windows::get builds
// them anew.
class TestMatchWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup()
    {
        unloadMatchWindows();
        env.reset();
    }

    // Checks both windows against one shared design in twips. A1, B2 and C3 step 960 twips on each
    // axis (2280, 3240, 4200) while each cell is 975 wide, so neighbouring cells overlap by 15
    // twips.
    void layoutOfBothWindows()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        for (MatchWindow* w : {static_cast<MatchWindow*>(&h), static_cast<MatchWindow*>(&j)}) {
            QCOMPARE(w->size(), QSize(496, 342));
            QCOMPARE(cellOf(*w, "A1")->geometry(), twipsRect(2280, 1320, 975, 975));
            QCOMPARE(cellOf(*w, "C3")->geometry(), twipsRect(4200, 3240, 975, 975));
            QCOMPARE(cellOf(*w, "B2")->geometry(), twipsRect(3240, 2280, 975, 975));
            QCOMPARE(w->trans->geometry(), twipsRect(0, 0, 7455, 4575));
            QCOMPARE(w->infox->geometry(), twipsRect(0, 2520, 7455, 375));
            QCOMPARE(w->Text1->geometry(), twipsRect(240, 4680, 4095, 285));
            QCOMPARE(w->Command1->text(), QString("Send"));
            QCOMPARE(w->Command2->text(), QString("Close"));
            QCOMPARE(w->Command3->text(), QString("Restart"));
            QCOMPARE(w->Command5->text(), QString("Chat History"));
            QVERIFY(!w->Command3->isEnabled());
            QVERIFY(w->Text1->isEnabled());
            QCOMPARE(w->Label1->text(), QString("GILIRAN:"));
            QCOMPARE(w->WRL2->caption(), QString("0"));
            QCOMPARE(w->Oname->caption(), QString("Menunggu Koneksi"));
            QCOMPARE(w->Xname->caption(), QString("Menunggu Koneksi"));
            QCOMPARE(w->GraT->interval(), 10);
            QCOMPARE(w->WinTime->interval(), 10);
            QCOMPARE(w->Timer6->interval(), 500);
            // These four timers start with no interval; only GraT, WinTime and Timer6 here are set
            // at load.
            for (Timer* t : {w->Timer1, w->Timer2, w->Timer3, w->Timer4})
                QCOMPARE(t->interval(), 0);
            // cellState holds the hidden per-cell text that the renderer and the click rule read;
            // it starts empty and is never shown.
            for (TextBox* state : w->cellState) {
                QVERIFY(state->text().isEmpty());
                QVERIFY(!state->isVisibleTo(w));
            }
            QVERIFY(!w->Omsg->isVisibleTo(w));
            QVERIFY(!w->Xmsg->isVisibleTo(w));
        }
        // Mirrored parts.
        QCOMPARE(h.XO->caption(), QString("O"));
        // The host plays O and the join window X; the two layouts place the own and opponent parts
        // on opposite sides.
        QCOMPARE(j.XO->caption(), QString("X"));
        QCOMPARE(h.Timer5->interval(), 10);
        QCOMPARE(j.Timer5->interval(), 1);
        QCOMPARE(h.Senddata->interval(), 0);
        QCOMPARE(j.SD->interval(), 0);
        QVERIFY(!h.Command1->isEnabled());
        QVERIFY(j.Command1->isEnabled());
        // Only the host opens with its overlay and banner showing, because it waits for a client
        // to connect.
        QVERIFY(h.trans->isVisibleTo(&h) && h.infox->isVisibleTo(&h));
        QCOMPARE(h.infox->caption(), QString("Menunggu Koneksi User Client"));
        QVERIFY(!j.trans->isVisibleTo(&j) && !j.infox->isVisibleTo(&j));
        QCOMPARE(h.Oname->geometry(), twipsRect(840, 480, 2295, 375));
        QCOMPARE(j.Xname->geometry(), twipsRect(840, 480, 2295, 375));
        QCOMPARE(j.Oname->geometry(), twipsRect(4320, 480, 2295, 375));
        QCOMPARE(h.Omsg->geometry(), twipsRect(0, 720, 2085, 1650));
        QCOMPARE(j.Xmsg->geometry(), twipsRect(0, 720, 2085, 1650));
        QCOMPARE(j.Omsg->geometry(), twipsRect(5400, 840, 2085, 1650));
        QCOMPARE(h.WRL->geometry(), twipsRect(240, 3480, 1575, 495));
        QCOMPARE(j.WRL2->geometry(), twipsRect(5520, 3480, 1815, 615));
        QCOMPARE(j.message->geometry(), twipsRect(5640, 1320, 1575, 975));
        // The accessor names are roles, and the widgets behind them keep different object names in
        // each window.
        QCOMPARE(h.ownTotalCaption->objectName(), QString("X"));
        QCOMPARE(j.opponentTotalCaption->objectName(), QString("Label5"));
        QCOMPARE(stateOf(h, "C3")->geometry(), twipsRect(7080, 3840, 255, 285));
        QCOMPARE(stateOf(j, "B2")->geometry(), twipsRect(1320, 2760, 255, 285));
        QCOMPARE(h.message->caption(), QString("Player O Jalan lebih Awal..."));
        QVERIFY(!h.message->isVisibleTo(&h));
        QVERIFY(j.message->isVisibleTo(&j) && j.message->caption().isEmpty());
        QVERIFY(allCellsEnabled(h, true));
        // The host has the first move, so its cells start enabled and the join window's do not.
        QVERIFY(allCellsEnabled(j, false));   // locked by its set-up
    }

    // The five known states each map to a picture of the same name, and an empty state maps to
    // "N". Any other text leaves the cell as it was; the test draws "O" first, so the expected
    // picture is "O".
    void rendererDrawsEachState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("picture");
        QTest::newRow("empty") << "" << "N";
        QTest::newRow("X") << "X" << "X";
        QTest::newRow("O") << "O" << "O";
        QTest::newRow("X2") << "X2" << "X2";
        QTest::newRow("O2") << "O2" << "O2";
        // Texts that are none of the five keep the previous picture.
        QTest::newRow("lower x") << "x" << "O";
        QTest::newRow("X and blank") << "X " << "O";
        QTest::newRow("O3") << "O3" << "O";
    }
    // Two explicit GraT ticks: the first fixes a known "O" picture, and the second draws the state
    // under test over it.
    void rendererDrawsEachState()
    {
        QFETCH(QString, state);
        QFETCH(QString, picture);
        host& h = windows::get<host>();
        stateOf(h, "B2")->setText("O");
        h.GraT_Timer();
        stateOf(h, "B2")->setText(state);
        h.GraT_Timer();
        QCOMPARE(shownPicture(cellOf(h, "B2")->picture()), picture);
    }

    // Both windows are first polled until C1 shows "N", so the initial draw is done before changes
    // are counted.
    void rendererRunsOnItsTimerAndOnlyInItsWindow()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(cellOf(j, "C1")->picture()), QString("N"), kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(cellOf(h, "C1")->picture()), QString("N"), kPatience);
        // Records every pictureChanged emission on the host's C1. A single "O" entry proves that
        // the "X" written just before was never drawn.
        QStringList drawn;
        connect(cellOf(h, "C1"), &Picture::pictureChanged, this,
                [&] { drawn << shownPicture(cellOf(h, "C1")->picture()); });
        // Two writes between ticks: the first is never drawn.
        stateOf(h, "C1")->setText("X");
        stateOf(h, "C1")->setText("O");
        QCOMPARE(shownPicture(cellOf(h, "C1")->picture()), QString("N"));
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(cellOf(h, "C1")->picture()), QString("O"), kPatience);
        QCOMPARE(drawn, QStringList{"O"});
        // The state was written only in the host window, so the join window's renderer still shows
        // "N" after several ticks.
        runFor(50);
        QCOMPARE(shownPicture(cellOf(j, "C1")->picture()), QString("N"));
    }

    // While trans and infox are showing, clicks over enabled cells reach no cell: no state text is
    // set and no cue plays.
    void overlayTakesClicksOverEnabledCells()
    {
        host& h = windows::get<host>();
        h.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h));
        sound::clearRecorded();
        const QPoint b2 = cellOf(h, "B2")->geometry().center() + QPoint(0, 25);
        clickAt(&h, b2);
        QVERIFY(stateOf(h, "B2")->text().isEmpty());
        QVERIFY(playedCues().isEmpty());
        // The banner covers the middle row and takes its clicks as well.
        clickAt(&h, cellOf(h, "A2")->geometry().center());
        QVERIFY(playedCues().isEmpty());
        // Without the overlay the enabled cell takes the click.
        h.trans->hide();
        h.infox->hide();
        clickAt(&h, b2);
        QCOMPARE(stateOf(h, "B2")->text(), QString("O"));
        QCOMPARE(playedCues(), QStringList{"MeC"});
        QVERIFY(allCellsEnabled(h, false));
        // A locked cell takes no click and plays nothing.
        clickAt(&h, cellOf(h, "A1")->geometry().center());
        QVERIFY(stateOf(h, "A1")->text().isEmpty());
        QCOMPARE(playedCues(), QStringList{"MeC"});
    }

    // Command5 reaches into the overlay's area but still takes the click. Text1 starts at 4680
    // twips, below the overlay's 4575, so no overlay widget covers it.
    void buttonsUnderTheOverlayStillWork()
    {
        host& h = windows::get<host>();
        h.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h));
        // "Chat History" reaches into the overlay and still takes the click.
        clickOn(h.Command5);
        QTRY_VERIFY(chatHistory().isVisible());
        chatHistory().hide();
        // The chat line lies below the overlay.
        QCOMPARE(QApplication::widgetAt(h.Text1->mapToGlobal(QPoint(5, 5))), h.Text1);
    }

    // Loading the join window prepares seven players, and each receives "open" then "prev" with
    // its file in the program's folder. The comparison is of the whole list, so the order of
    // players and commands matters. Player names and file names differ in case and are used as
    // they stand.
    void soundPlayersArePreparedInOrder()
    {
        sound::clearRecorded();
        windows::get<Join>();
        const QString folder = QCoreApplication::applicationDirPath();
        QList<sound::Record> expected;
        const std::pair<const char*, const char*> order[] = {
            {"WIN", "WIN.wav"}, {"MeC", "MeC.WAV"}, {"MEX", "MeX.wav"}, {"MEI", "MEI.wav"},
            {"mess", "Mess.wav"}, {"Lose", "lose.wav"}, {"OL", "OL.wav"}};
        for (auto [player, file] : order)
            for (const char* command : {"open", "prev"})
                expected.append({player, command, folder + "/" + file});
        QCOMPARE(sound::recorded(), expected);
    }

    // An empty cell takes the host's mark O and plays MeC. A cell in any of the four marked states
    // keeps its text and plays MEX.
    void cellClickRule_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("cue");
        QTest::newRow("empty cell") << "" << "O" << "MeC";
        QTest::newRow("X") << "X" << "X" << "MEX";
        QTest::newRow("O") << "O" << "O" << "MEX";
        QTest::newRow("X2") << "X2" << "X2" << "MEX";
        QTest::newRow("O2") << "O2" << "O2" << "MEX";
    }
    void cellClickRule()
    {
        QFETCH(QString, state);
        QFETCH(QString, after);
        QFETCH(QString, cue);
        host& h = windows::get<host>();
        // Buffer is preset so the test can tell a placed move, which writes the cell name there,
        // from a refused one, which leaves it untouched.
        h.Buffer = "before";
        stateOf(h, "A3")->setText(state);
        sound::clearRecorded();
        h.Cell_Click(cellIndex("A3"));
        QCOMPARE(stateOf(h, "A3")->text(), after);
        QCOMPARE(playedCues(), QStringList{cue});
        const bool placed = cue == "MeC";
        QCOMPARE(h.Buffer, placed ? QString("A3") : QString("before"));
        // Placing a mark locks all host cells; a refused click leaves them enabled as at load.
        QVERIFY(allCellsEnabled(h, !placed));
    }

    // GIL follows the cell locks and is polled because it updates on a timer. Both windows show
    // "O" while the host may move and "X" once the join cells are enabled.
    void turnIndicatorFollowsTheLock()
    {
        host& h = windows::get<host>();
        Join& j = windows::get<Join>();
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(h.GIL->picture()), QString("O"), kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(j.GIL->picture()), QString("O"), kPatience);
        Module1::DisableHostCells();
        Module1::EnableJoinCells();
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(h.GIL->picture()), QString("X"), kPatience);
        QTRY_COMPARE_WITH_TIMEOUT(shownPicture(j.GIL->picture()), QString("X"), kPatience);
    }

    // Changes made to a window before it is unloaded do not carry over: the next get builds it
    // with an empty A1 and the overlay visible again.
    void unloadedWindowComesBackFresh()
    {
        host& first = windows::get<host>();
        stateOf(first, "A1")->setText("O");
        first.trans->hide();
        windows::unload<host>();
        QVERIFY(!windows::loaded<host>());
        host& second = windows::get<host>();
        QVERIFY(stateOf(second, "A1")->text().isEmpty());
        QVERIFY(second.trans->isVisibleTo(&second));
    }
};

QTEST_MAIN(TestMatchWindow)
#include "tst_net_match_window.moc"
