// The match rules as plain functions: message dispatch, outcome check,
// typewriter and the number/text conversion of totals.
#include "common/numtext.h"
#include "match/linkfailure.h"
#include "match/rules.h"

#include <QAbstractSocket>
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

    void outcomeOrder_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QStringList>("scored");
        // One mark, "m", on the board (cells A1,A2,A3,B1,...,C3); each board
        // completes two patterns. Where they share a cell only the earlier
        // one scores; disjoint ones score in check order. Together the rows
        // pin the order plus, columns A B C, rows 1 2 3, the diagonal from
        // the top left, then the one from the bottom left.
        QTest::newRow("plus before column A")
            << "m,m,m,m,m,m,,m," << QStringList{"A2,B2,C2,B3,B1"};
        QTest::newRow("column A before column B")
            << "m,m,m,m,m,m,,," << QStringList{"A1,A2,A3", "B1,B2,B3"};
        QTest::newRow("column B before column C")
            << ",,,m,m,m,m,m,m" << QStringList{"B1,B2,B3", "C1,C2,C3"};
        QTest::newRow("column C before row 1")
            << "m,,,m,,,m,m,m" << QStringList{"C1,C2,C3"};
        QTest::newRow("row 1 before row 2")
            << "m,m,,m,m,,m,m," << QStringList{"A1,B1,C1", "A2,B2,C2"};
        QTest::newRow("row 2 before row 3")
            << ",m,m,,m,m,,m,m" << QStringList{"A2,B2,C2", "A3,B3,C3"};
        QTest::newRow("row 3 before the diagonal from top left")
            << "m,,m,,m,m,,,m" << QStringList{"A3,B3,C3"};
        QTest::newRow("row 1 before the diagonal from top left")
            << "m,,,m,m,,m,,m" << QStringList{"A1,B1,C1"};
        QTest::newRow("column A before the diagonal from top left")
            << "m,m,m,,m,,,,m" << QStringList{"A1,A2,A3"};
        QTest::newRow("diagonal from top left before the one from bottom left")
            << "m,,m,,m,,m,,m" << QStringList{"A1,B2,C3"};
    }
    // The same for either mark, in either window.
    void outcomeOrder()
    {
        QFETCH(QString, board);
        QFETCH(QStringList, scored);
        for (const QString& mark : {kMarkX, kMarkO}) {
            for (Role role : {Role::Host, Role::Join}) {
                auto b = ::board(QString(board).replace("m", mark).toLatin1().constData());
                QStringList found;
                for (const Scored& s : ::outcomeCheck(role, b)) {
                    QStringList cells;
                    for (int cell : s.test->cells)
                        cells << cellName(cell);
                    found << cells.join(QLatin1Char(','));
                    QCOMPARE(s.test->mark, mark);
                }
                QCOMPARE(found, scored);
            }
        }
    }

    void linkFailures_data()
    {
        QTest::addColumn<bool>("host");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("superuser");
        QTest::addColumn<QString>("prompt");
        const QString join = "Tidak dapat tersambung ke host 10.0.0.5 pada port 1009:\n";
        const QString host = "Tidak dapat menunggu koneksi pada port 1009:\n";
        QTest::newRow("refused")
            << false << int(QAbstractSocket::ConnectionRefusedError) << "Connection refused" << 1009 << true
            << join + "Koneksi ditolak: tidak ada host yang menunggu di alamat itu.";
        QTest::newRow("host not found")
            << false << int(QAbstractSocket::HostNotFoundError) << "Host not found" << 1009 << true
            << join + "Alamat host tidak ditemukan.";
        QTest::newRow("timed out")
            << false << int(QAbstractSocket::SocketTimeoutError) << "Connection timed out" << 1009 << false
            << join + "Waktu menunggu koneksi habis.";
        QTest::newRow("timed out in the system")
            << false << int(QAbstractSocket::NetworkError) << "Connection timed out" << 1009 << false
            << join + "Waktu menunggu koneksi habis.";
        QTest::newRow("network unreachable")
            << false << int(QAbstractSocket::NetworkError) << "Network unreachable" << 1009 << true
            << join + "Jaringan tidak dapat dijangkau.";
        QTest::newRow("host unreachable")
            << false << int(QAbstractSocket::NetworkError) << "Host unreachable" << 1009 << true
            << join + "Host tidak dapat dijangkau.";
        QTest::newRow("other network error keeps its words")
            << false << int(QAbstractSocket::NetworkError) << "Address already in use" << 1009 << true
            << join + "Address already in use";
        QTest::newRow("address in use")
            << true << int(QAbstractSocket::AddressInUseError)
            << "Cannot listen on port 1009: The bound address is already in use" << 1009 << true
            << host + "Port 1009 sedang dipakai program lain.";
        QTest::newRow("low port, not root")
            << true << int(QAbstractSocket::SocketAccessError)
            << "Cannot listen on port 1009: The address is protected" << 1009 << false
            << host + "Port di bawah 1024 hanya boleh dibuka oleh administrator (root).";
        QTest::newRow("access denied as root")
            << true << int(QAbstractSocket::SocketAccessError) << "The address is protected" << 1009 << true
            << host + "Izin ditolak oleh sistem.";
        QTest::newRow("access denied on a connect")
            << false << int(QAbstractSocket::SocketAccessError) << "Permission denied" << 1009 << false
            << join + "Izin ditolak oleh sistem.";
        QTest::newRow("unknown cause keeps its words")
            << true << int(QAbstractSocket::SocketResourceError) << "Out of resources" << 1009 << true
            << host + "Out of resources";
    }
    void linkFailures()
    {
        QFETCH(bool, host);
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(int, port);
        QFETCH(bool, superuser);
        QFETCH(QString, prompt);
        const LinkFailure failure{host ? Role::Host : Role::Join, number, description,
                                  host ? QString() : QStringLiteral("10.0.0.5"), port, superuser};
        QCOMPARE(linkFailurePrompt(failure), prompt);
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
