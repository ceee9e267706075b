// The lobby's plain rules: the listing parse and the prober's steps.
#include "lobby/listing.h"
#include "lobby/probe.h"

#include <QTest>

namespace {

// The prober's socket steps, as texts, in order.
struct RecordingSocket {
    QStringList steps;
    void close() { steps << "close"; }
    void setRemoteHost(const QString& host) { steps << "host " + host; }
    void setRemotePort(int port) { steps << "port " + QString::number(port); }
    void connectToRemote() { steps << "connect"; }
    void sendData(const QString& text) { steps << "send " + text; }
};

QStringList knockSteps(const QString& entry)
{
    return {"close", "host " + entry, "port 79", "connect", "send Ping", "close"};
}

} // namespace

class TestLobbyRules : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("leftover");

        QTest::newRow("nothing") << "" << QStringList{} << "";
        QTest::newRow("two lines") << "10.0.0.1\r\n10.0.0.2\r\n" << QStringList{"10.0.0.1", "10.0.0.2"} << "";
        QTest::newRow("last line without CR") << "10.0.0.1\r\n10.0.0.2" << QStringList{"10.0.0.1"} << "10.0.0.2";
        QTest::newRow("last line with LF alone") << "10.0.0.1\r\n10.0.0.2\n" << QStringList{"10.0.0.1"} << "10.0.0.2";
        QTest::newRow("empty lines") << "\r\n\r\n" << QStringList{} << "";
        QTest::newRow("empty lines between") << "a\r\n\r\n\r\nb\r\n" << QStringList{"a", "b"} << "";
        QTest::newRow("spaces alone carry on") << "   \r\nx\r\n" << QStringList{"   x"} << "";
        QTest::newRow("spaces alone at the end") << "a\r\n   \r\n" << QStringList{"a"} << "   ";
        QTest::newRow("spaces around an address") << "  10.0.0.1 \r\n" << QStringList{"  10.0.0.1 "} << "";
        QTest::newRow("a tab alone") << "\t\r\n" << QStringList{"\t"} << "";
        QTest::newRow("LF ends nothing") << "a\nb\r" << QStringList{"ab"} << "";
        QTest::newRow("CR alone ends a line") << "a\rb\r" << QStringList{"a", "b"} << "";
        QTest::newRow("LF CR order") << "a\n\rb\n\r" << QStringList{"a", "b"} << "";
        QTest::newRow("a line of other blanks") << QChar(0xa0) + QString("\r\n") << QStringList{QString(QChar(0xa0))} << "";
        QTest::newRow("NUL is kept") << QString(QChar(0)) + "\r\n" << QStringList{QString(QChar(0))} << "";
    }

    void parse()
    {
        QFETCH(QString, listing);
        QFETCH(QStringList, items);
        QFETCH(QString, leftover);
        const listing::Parsed parsed = listing::parse(listing);
        QCOMPARE(parsed.items, items);
        QCOMPARE(parsed.leftover, leftover);
    }

    void knock_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty list") << QStringList{};
        QTest::newRow("three entries") << QStringList{"10.0.0.1", "x", "10.0.0.3"};
        QTest::newRow("texts unchanged") << QStringList{" 10.0.0.1 ", "", "\t"};
    }

    void knock()
    {
        QFETCH(QStringList, entries);
        RecordingSocket socket;
        probe::knockAll(entries, socket);
        QStringList expected;
        for (const QString& entry : entries)
            expected << knockSteps(entry);
        QCOMPARE(socket.steps, expected);
    }
};

QTEST_APPLESS_MAIN(TestLobbyRules)
#include "tst_lobby_rules.moc"
