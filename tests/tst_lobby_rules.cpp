// The lobby's plain rules: the listing parse, the prober's steps, the
// reader's last steps done a little at a time, and which "pong" names a host.
#include "lobby/listing.h"
#include "lobby/probe.h"
#include "lobby/readersteps.h"
#include "support/listingcases.h"

#include <QTest>

#include <algorithm>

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

// One knock, as the prober should send it: close any earlier connection, aim at the entry text
// unchanged on port 79, connect, send "Ping", then close.
QStringList knockSteps(const QString& entry)
{
    return {"close", "host " + entry, "port 79", "connect", "send Ping", "close"};
}

// The list, a host list that can be replaced by a new empty one, and the
// knocks, as the reader's steps leave them.
struct RecordingTarget : ReaderSteps::Target {
    QStringList list;
    QStringList hosts{"old"};
    QStringList knocks;
    // Counts swaps, while clearedWindow keeps its value from the last clear. appendToHostList
    // refuses items once the two differ, as a replaced window's host list would be gone.
    int hostWindow = 0;
    int clearedWindow = 0;

    void appendToList(const QStringList& lines) override { list += lines; }
    // Drops count items from the end, never going below zero, and reports whether the list is now
    // empty. With hosts {"old"} and count 1 it returns true.
    bool clearHostList(int count) override
    {
        hosts.resize(std::max<qsizetype>(0, hosts.size() - count));
        clearedWindow = hostWindow;
        return hosts.isEmpty();
    }
    bool appendToHostList(const QStringList& items) override
    {
        if (clearedWindow != hostWindow)
            return false;
        hosts += items;
        return true;
    }
    void knock(const QString& entry) override { knocks << entry; }
    void replaceHostWindow()
    {
        ++hostWindow;
        hosts.clear();
    }
};

// QString::split on an empty text gives one empty item, so this check is what makes "run:" with no
// lines give an empty list.
QStringList split(const QString& items)
{
    return items.isEmpty() ? QStringList() : items.split(QLatin1Char(','));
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
        // Blank and whitespace-only entries are still knocked, with their text as given.
        QTest::newRow("texts unchanged") << QStringList{" 10.0.0.1 ", "", "\t"};
    }

    void knock()
    {
        QFETCH(QStringList, entries);
        RecordingSocket socket;
        for (const QString& entry : entries)
            probe::knockAt(entry, socket);
        QStringList expected;
        for (const QString& entry : entries)
            expected << knockSteps(entry);
        // The knocks come out one after another, six steps each, in list order.
        QCOMPARE(socket.steps, expected);
    }

    // A script of what happens, one action a word:
    //   run:a,b   a run of the reader hands over the lines a and b (run: none)
    //   N         N steps (one line or item, or one knock, each)
    //   finish    steps until none is left
    //   swap      the login window is replaced: a new, empty host list
    //   pong:X    a "pong" comes from X; the answer is noted as X+ or X-
    // Entries hold no spaces here; blanks around an address are tabs.
    void steps_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("knocks");
        QTest::addColumn<QString>("pongs");

        QTest::newRow("one run") << "run:a,b finish" << "a,b" << "a,b" << "a,b" << "";
        QTest::newRow("a run without lines") << "run: finish" << "" << "" << "" << "";
        QTest::newRow("a run without lines after one with")
            << "run:a,b finish run: finish" << "a,b" << "a,b" << "a,b,a,b" << "";
        // Each run adds its lines to the list, then refills the host list from the whole list and
        // knocks each entry. So a, then a again, gives three knocks.
        QTest::newRow("a second run with the same lines")
            << "run:a finish run:a finish" << "a,a" << "a,a" << "a,a,a" << "";
        // After three steps the three lines are listed, but the host list still holds "old": it is
        // cleared and refilled only once all the lines are in.
        QTest::newRow("the refill waits for the list")
            << "run:a,b,c 3" << "a,b,c" << "old" << "" << "";
        QTest::newRow("a run while lines are on their way")
            << "run:a,b 1 run:c finish" << "a,b,c" << "a,b,c" << "a,b,c" << "";
        QTest::newRow("a run during the refill")
            << "run:a,b,c 5 run:d finish" << "a,b,c,d" << "a,b,c,d" << "a,b,c,d" << "";
        QTest::newRow("a run while the host list is cleared")
            << "run:a,b,c finish run:d 2 run:e finish" << "a,b,c,d,e" << "a,b,c,d,e" << "a,b,c,a,b,c,d,e" << "";
        // The eighth step has knocked a. The new run then starts a fresh pass over a,b,c, so b and
        // c of the first pass are never knocked.
        QTest::newRow("a run during the probe")
            << "run:a,b,c 8 run: finish" << "a,b,c" << "a,b,c" << "a,a,b,c" << "";
        QTest::newRow("runs nested in each other")
            << "run:a 1 run:b 1 run:c finish" << "a,b,c" << "a,b,c" << "a,b,c" << "";
        // When appendToHostList refuses, the refill starts over in the new window and ends with
        // a,b,c. After a finished refill (next row), a swap leaves the new list empty.
        QTest::newRow("the login window replaced during the refill")
            << "run:a,b,c 5 swap finish" << "a,b,c" << "a,b,c" << "a,b,c" << "";
        QTest::newRow("the login window replaced after the refill")
            << "run:a,b 5 swap finish" << "a,b" << "" << "a,b" << "";

        QTest::newRow("pong from a knocked address, once")
            << "run:10.0.0.1,10.0.0.2 finish pong:10.0.0.2 pong:10.0.0.2 pong:10.0.0.1"
            << "10.0.0.1,10.0.0.2" << "10.0.0.1,10.0.0.2" << "10.0.0.1,10.0.0.2"
            << "10.0.0.2+,10.0.0.2-,10.0.0.1+";
        QTest::newRow("pong from an address not knocked")
            << "run:10.0.0.1 finish pong:10.0.0.9 pong:127.0.0.1" << "10.0.0.1" << "10.0.0.1" << "10.0.0.1"
            << "10.0.0.9-,127.0.0.1-";
        QTest::newRow("pong before the address is knocked")
            << "run:10.0.0.1,10.0.0.2 6 pong:10.0.0.1 pong:10.0.0.2 finish pong:10.0.0.2"
            << "10.0.0.1,10.0.0.2" << "10.0.0.1,10.0.0.2" << "10.0.0.1,10.0.0.2"
            << "10.0.0.1+,10.0.0.2-,10.0.0.2+";
        QTest::newRow("pong is the last probe run's")
            << "run:10.0.0.1 finish run: pong:10.0.0.1 finish pong:10.0.0.1"
            << "10.0.0.1" << "10.0.0.1" << "10.0.0.1,10.0.0.1" << "10.0.0.1-,10.0.0.1+";
        // A pong is matched as an address: tabs around an entry do not matter, and 10.4 counts as
        // 10.0.0.4. An entry that is no address, like host, never matches.
        QTest::newRow("entries as the socket reads addresses")
            << "run:\t10.0.0.3\t,10.4,host,10.0.0.256 finish pong:10.0.0.3 pong:10.0.0.4 pong:host"
            << "\t10.0.0.3\t,10.4,host,10.0.0.256" << "\t10.0.0.3\t,10.4,host,10.0.0.256"
            << "\t10.0.0.3\t,10.4,host,10.0.0.256" << "10.0.0.3+,10.0.0.4+,host-";
    }

    void steps()
    {
        QFETCH(QString, script);
        RecordingTarget target;
        ReaderSteps steps(1);
        QStringList pongs;
        // Actions are split on spaces, which is why blanks inside entries are tabs.
        for (const QString& action : script.split(QLatin1Char(' '))) {
            if (action.startsWith("run:")) {
                steps.addRun(split(action.mid(4)));
            } else if (action == "finish") {
                // The bound makes a reader that never runs out fail at the QVERIFY below instead
                // of hanging the test.
                int left = 1000;
                while (steps.step(target) && --left > 0) {
                }
                QVERIFY(!steps.pending());
            } else if (action == "swap") {
                target.replaceHostWindow();
            } else if (action.startsWith("pong:")) {
                const QString sender = action.mid(5);
                pongs << sender + (steps.takeAnswer(sender) ? "+" : "-");
            } else {
                // Any other word is taken as a step count. toInt gives 0 for a word it cannot
                // read, so such a word does nothing.
                for (int n = action.toInt(); n > 0; --n)
                    steps.step(target);
            }
        }
        QTEST(target.list.join(','), "list");
        QTEST(target.hosts.join(','), "hosts");
        QTEST(target.knocks.join(','), "knocks");
        QTEST(pongs.join(','), "pongs");
    }
};

// No application object is created; these checks drive the steps by hand.
QTEST_APPLESS_MAIN(TestLobbyRules)
#include "tst_lobby_rules.moc"
