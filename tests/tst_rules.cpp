// The match rules as plain functions: message dispatch, outcome check,
// typewriter and the number/text conversion of totals.
#include "common/numtext.h"
#include "match/rules.h"

#include <QTest>

namespace {

// Records the actions a dispatch runs, in order.
class RecordingActions : public MessageActions {
public:
    QStringList log;
    void totalMsg(const QString& rest) override { log << "total:" + rest; }
    void restartMsg() override { log << "restart"; }
    void chatMsg() override { log << "chat"; }
    void nameMsg(const QString& rest) override { log << "name:" + rest; }
    void cellMsg(int cell) override { log << "cell:" + cellName(cell); }
};

std::array<QString, 9> board(const char* layout)
{
    // Nine comma-separated states in the order A1, A2, A3, B1, ... C3.
    const QStringList parts = QString::fromLatin1(layout).split(QLatin1Char(','));
    std::array<QString, 9> b;
    for (int i = 0; i < 9; ++i)
        b[i] = parts.value(i);
    return b;
}

QString joined(const std::array<QString, 9>& b)
{
    QStringList parts(b.begin(), b.end());
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestRules : public QObject {
    Q_OBJECT
private slots:
    void dispatchTests_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("host total") << true << "$12" << QStringList{"total:12"};
        QTest::newRow("host chat") << true << "msg: hai" << QStringList{"chat"};
        QTest::newRow("host name") << true << "XBudi" << QStringList{"name:Budi"};
        QTest::newRow("host bare X is an empty name") << true << "X" << QStringList{"name:"};
        QTest::newRow("host cell") << true << "C3" << QStringList{"cell:C3"};
        QTest::newRow("host ignores O name") << true << "OAni" << QStringList{};
        QTest::newRow("join total") << false << "$-1" << QStringList{"total:-1"};
        QTest::newRow("join bare X is restart only") << false << "X" << QStringList{"restart"};
        QTest::newRow("join X name is nothing") << false << "XBudi" << QStringList{};
        QTest::newRow("join name") << false << "OAni" << QStringList{"name:Ani"};
        QTest::newRow("join bare O") << false << "O" << QStringList{"name:"};
        QTest::newRow("join cell") << false << "A1" << QStringList{"cell:A1"};
        QTest::newRow("name glued to total") << false << "OAni$3" << QStringList{"name:Ani$3"};
        QTest::newRow("two restarts glued") << false << "XX" << QStringList{};
        QTest::newRow("cell glued") << false << "B2B3" << QStringList{};
        QTest::newRow("lower-case cell") << true << "c3" << QStringList{};
        QTest::newRow("cell and blank") << true << "C3 " << QStringList{};
        QTest::newRow("no such cell") << true << "C4" << QStringList{};
        QTest::newRow("capital MSG") << true << "MSG: hai" << QStringList{};
        QTest::newRow("msg without blank") << true << "msg" << QStringList{"chat"};
        QTest::newRow("ms is too short") << false << "ms" << QStringList{};
        QTest::newRow("empty") << true << "" << QStringList{};
        QTest::newRow("dollar alone") << true << "$" << QStringList{"total:"};
    }
    void dispatchTests()
    {
        QFETCH(bool, host);
        QFETCH(QString, buffer);
        QFETCH(QStringList, actions);
        RecordingActions recorder;
        dispatch(host ? Role::Host : Role::Join, buffer, recorder);
        QCOMPARE(recorder.log, actions);
    }

    void outcomeCheck_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<int>>("kinds");
        const int ownLine = int(Outcome::OwnLine), ownTriple = int(Outcome::OwnTriple),
                  oppLine = int(Outcome::OpponentLine), oppTriple = int(Outcome::OpponentTriple);
        // Cells in the order A1,A2,A3,B1,B2,B3,C1,C2,C3.
        QTest::newRow("empty board") << true << ",,,,,,,," << ",,,,,,,," << QList<int>{};
        QTest::newRow("X column A in host is a loss")
            << true << "X,X,X,O,O,,,," << "X2,X2,X2,O,O,,,," << QList<int>{oppLine};
        QTest::newRow("X column A in join is a win")
            << false << "X,X,X,O,O,,,," << "X2,X2,X2,O,O,,,," << QList<int>{ownLine};
        QTest::newRow("A1 completes column A and row 1: column A only")
            << false << "X,X,X,X,O,O,X,O," << "X2,X2,X2,X,O,O,X,O," << QList<int>{ownLine};
        QTest::newRow("O plus scores once as triple in host")
            << true << "X,O,X,O,O,O,X,O,X" << "X,O2,X,O2,O2,O2,X,O2,X" << QList<int>{ownTriple};
        QTest::newRow("O plus in join is the opponent's triple")
            << false << "X,O,X,O,O,O,X,O,X" << "X,O2,X,O2,O2,O2,X,O2,X" << QList<int>{oppTriple};
        QTest::newRow("scored line blocks its neighbours")
            << true << "O2,O2,O2,O,,,O,," << "O2,O2,O2,O,,,O,," << QList<int>{};
        QTest::newRow("both marks in one tick: X first")
            << true << "X,X,X,O,O,O,,," << "X2,X2,X2,O2,O2,O2,,," << QList<int>{oppLine, ownLine};
        QTest::newRow("diagonal from bottom left")
            << true << "X,,O,,O,,O,,X" << "X,,O2,,O2,,O2,,X" << QList<int>{ownLine};
        QTest::newRow("case and blanks never match")
            << true << "x,X ,X,o,O,O,,," << "x,X ,X,o,O,O,,," << QList<int>{};
        QTest::newRow("full board without a pattern")
            << true << "X,O,X,X,O,O,O,X,X" << "X,O,X,X,O,O,O,X,X" << QList<int>{};
    }
    void outcomeCheck()
    {
        QFETCH(bool, host);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QList<int>, kinds);
        auto b = board(before.toLatin1().constData());
        const auto scored = ::outcomeCheck(host ? Role::Host : Role::Join, b);
        QList<int> found;
        for (const auto& s : scored)
            found << int(s.kind);
        QCOMPARE(found, kinds);
        QCOMPARE(joined(b), after);
    }

    void banners()
    {
        QCOMPARE(outcomeBanner(Outcome::OwnLine, "x"), QString("Anda Menang!"));
        QCOMPARE(outcomeBanner(Outcome::OwnTriple, "x"), QString("Anda Menang! Bonus!! +Triple Score"));
        QCOMPARE(outcomeBanner(Outcome::OpponentLine, "x"), QString("Anda Kalah!"));
        QCOMPARE(outcomeBanner(Outcome::OpponentTriple, "Budi"), QString("Budi Melakukan +Triple Score"));
        QCOMPARE(outcomeBanner(Outcome::OpponentTriple, ""), QString(" Melakukan +Triple Score"));
    }

    void typewriter()
    {
        // A two-character text is typed in two ticks; the ChatMsg of the same
        // text ("msg: " and two characters) in seven.
        for (const QString source : {QStringLiteral("hi"), QStringLiteral("msg: hi")}) {
            QString counter = "0";
            QStringList shown;
            bool finished = false;
            while (!finished) {
                const auto step = typewriterTick(counter, source);
                counter = step.counter;
                finished = step.finished;
                shown << step.shown;
            }
            QCOMPARE(shown.size(), source.size());
            QCOMPARE(shown.first(), source.left(1));
            QCOMPARE(shown.last(), source);
        }
        // The source shrinking under a running counter (a cell name replacing
        // a chat message) ends the typing with the whole new source.
        const auto step = typewriterTick("4", "B2");
        QVERIFY(step.finished);
        QCOMPARE(step.shown, QString("B2"));
        QCOMPARE(step.counter, QString("5"));
    }

    void numberText_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<double>("delta");
        QTest::addColumn<QString>("result");
        QTest::newRow("0 less one") << "0" << -1.0 << "-1";
        QTest::newRow("4 plus three") << "4" << 3.0 << "7";
        QTest::newRow("-1 plus one") << "-1" << 1.0 << "0";
        QTest::newRow("large") << "123456789012" << 1.0 << "123456789013";
        QTest::newRow("fraction kept") << "2.5" << 1.0 << "3.5";
        QTest::newRow("empty counts as 0") << "" << 1.0 << "1";
        QTest::newRow("word counts as 0") << "Menunggu" << 3.0 << "3";
        QTest::newRow("overflow counts as 0") << "1e999" << 1.0 << "1";
        QTest::newRow("trailing line break") << "5\r\n" << 1.0 << "6";
    }
    void numberText()
    {
        QFETCH(QString, total);
        QFETCH(double, delta);
        QFETCH(QString, result);
        QCOMPARE(addToTotal(total, delta), result);
    }
};

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
