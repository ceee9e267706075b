// The loader of the program's modules.
#include "platform/modules.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

namespace {

// Where this test program stands: in the build tree the modules are also
// looked for where they were built.
bool insideTheBuildTree()
{
    return modules::places("nosuch").size() > 1;
}

} // namespace

class TestModules : public QObject {
    Q_OBJECT
private slots:
    void missingModuleSaysWhere();
    void brokenModuleSaysWhy();
};

void TestModules::missingModuleSaysWhere()
{
    const QStringList places = modules::places("nosuch");
    QCOMPARE(places.first(), QCoreApplication::applicationDirPath() + QStringLiteral("/libmirelak-nosuch.so"));
    const QString expected =
        QStringLiteral("libmirelak-nosuch.so not found (looked for %1)").arg(places.join(QStringLiteral(", ")));
    for (int round = 0; round < 2; ++round) {
        const modules::Entry entry = modules::load("nosuch", "mirelak_nosuch");
        QCOMPARE(entry.address, nullptr);
        QCOMPARE(entry.failure, expected);
    }
}

// A file at a module's place that is no library: the dynamic loader's
// reason, the same on a second try. Runs in a copy of this program outside
// the build tree, which may write beside itself.
void TestModules::brokenModuleSaysWhy()
{
    if (insideTheBuildTree()) {
        QCOMPARE(runTestOutsideTheBuildTree("brokenModuleSaysWhy"), 0);
        return;
    }
    const QString place = modules::places("broken").first();
    QFile junk(place);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const modules::Entry first = modules::load("broken", "mirelak_broken");
    QCOMPARE(first.address, nullptr);
    QVERIFY2(first.failure.startsWith(place + QStringLiteral(" does not load: "))
                 && first.failure.size() > place.size() + 16,
             qPrintable(first.failure));
    QCOMPARE(modules::load("broken", "mirelak_broken").failure, first.failure);
}

QTEST_MAIN(TestModules)
#include "tst_net_modules.moc"
