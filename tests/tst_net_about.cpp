// The about window (layout, music, any click closes it) and the advertising
// window (layout, the advertising page in its web view).
#include "support/testenv.h"

#include "common/settings.h"
#include "common/windows.h"
#include "platform/ui/browser.h"
#include "platform/ui/controls.h"
#include "platform/sound/soundplayer.h"
#include "platform/ui/twips.h"
#include "start/abt.h"
#include "start/form1.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class TestAbout : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }

    void cleanup()
    {
        windows::unload<ABt>();
        windows::unload<Form1>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.reset();
    }

    void aboutLayout()
    {
        ABt& w = windows::get<ABt>();
        QCOMPARE(w.caption(), QString("About Mirelak"));
        QCOMPARE(w.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(w.windowIcon().isNull());
        QCOMPARE(w.size(), QSize(px(5730), px(2955)));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(w.autoFillBackground());
        QCOMPARE(w.palette().color(QPalette::Window), QColor(192, 64, 0));

        // The pictures take their own sizes; Image1 leaves a one-pixel strip
        // at the right edge, Image2 lies behind it.
        QCOMPARE(w.Image1->geometry(), QRect(0, 0, 381, 197));
        QCOMPARE(w.Image2->geometry(), QRect(-8, 32, 385, 346));
        QVERIFY(!w.Image1->stretch() && !w.Image2->stretch());
        QCOMPARE(w.childAt(190, 100), w.Image1);
        QCOMPARE(w.childAt(2, 190), w.Image1);
        QCOMPARE(w.childAt(381, 100), nullptr);

        QCOMPARE(w.Label1->caption(), QString("More Then Games!"));
        QCOMPARE(w.Label1->geometry(), twipsRect(120, 3720, 5775, 255));
        QVERIFY(!w.rect().intersects(w.Label1->geometry()));
        QCOMPARE(w.Label1->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        QCOMPARE(w.Label1->font().pointSizeF(), 9.75);
        QVERIFY(!w.Label1->autoFillBackground());
    }

    void aboutMusicAtLoad()
    {
        ABt& w = windows::get<ABt>();
        QCOMPARE(cueLog(), QStringList({"AB Open", "AB Prev", "AB Play"}));
        for (const sound::Record& r : sound::recorded())
            QCOMPARE(r.fileName, QCoreApplication::applicationDirPath() + QStringLiteral("/AB.MID"));
        // The test folder holds no AB.MID: the window opens silent all the same.
        QVERIFY(!w.AB->isOpen());
        // The music ends with the window: its player goes with it.
        QPointer<SoundPlayer> player(w.AB);
        w.unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(player.isNull());
    }

    void anyClickCloses_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::newRow("title picture") << QPoint(190, 100);
        QTest::newRow("top left corner") << QPoint(0, 0);
        QTest::newRow("bottom left corner") << QPoint(0, 196);
        QTest::newRow("strip at the right edge") << QPoint(381, 100);
        QTest::newRow("strip, bottom") << QPoint(381, 196);
    }

    void anyClickCloses()
    {
        QFETCH(QPoint, at);
        ABt& w = windows::get<ABt>();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QPointer<ABt> about(&w);
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(!windows::loaded<ABt>());
        QTRY_VERIFY(about.isNull());
    }

    void image2ClickCloses()
    {
        // Image2 never takes a click where it lies in the window (Image1 is in
        // front); its handler closes the window all the same.
        ABt& w = windows::get<ABt>();
        emit w.Image2->Click();
        QVERIFY(!windows::loaded<ABt>());
    }

    void advertLayout()
    {
        Form1& w = windows::get<Form1>();
        QCOMPARE(w.caption(), QString("Mirelak Advertising"));
        QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w.size(), QSize(px(7470), px(5595)));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.WB->geometry(), twipsRect(0, 0, 7455, 5175));
        QCOMPARE(w.Label1->geometry(), twipsRect(120, 5280, 4335, 255));
        QVERIFY(w.Label1->caption().contains('@'));
        QCOMPARE(w.Label1->palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(!w.Label1->autoFillBackground());
    }
};

QTEST_MAIN(TestAbout)
#include "tst_net_about.moc"
