// The lobby's plain rules: the listing parse and the prober's steps.
#include "lobby/listing.h"
#include "lobby/probe.h"
#include "support/listingcases.h"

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

        for (const ListingCase& c : listingCases())
            QTest::newRow(c.name) << c.listing << c.items << c.leftover;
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
