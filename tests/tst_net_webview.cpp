// The web browser control in the windows that have one: each shows, once
// painted, the page its setting names (a local test page, or the page that
// ships inside the program when nothing is configured).
#include "support/testenv.h"

#include "common/settings.h"
#include "common/windows.h"
#include "platform/browser.h"
#include "start/form1.h"
#include "start/openi.h"

#include <QTest>

class TestWebView : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> env;

private slots:
    void init() { env = std::make_unique<TestEnvironment>(); }

    void cleanup()
    {
        windows::unload<openi>();
        windows::unload<Form1>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.reset();
    }

    void pageOfTheWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("url");     // when nothing is configured
        QTest::addColumn<QString>("title");
        QTest::newRow("start, configured") << "openi" << true << "" << "Halaman Uji Mirelak";
        QTest::newRow("start, shipped") << "openi" << false << "qrc:/pages/start.html" << "Mirelak Online";
        QTest::newRow("advertising, configured") << "Form1" << true << "" << "Iklan Uji";
        QTest::newRow("advertising, shipped") << "Form1" << false << "qrc:/pages/advert.html" << "Iklan Mirelak";
    }

    void pageOfTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(bool, configured);
        QFETCH(QString, url);
        QFETCH(QString, title);
        const bool start = window == "openi";
        if (configured) {
            url = writeTestPage(env->dataFolder(), title);
            settings::setOverride(start ? settings::Key::StartPageUrl : settings::Key::AdvertPageUrl, url);
        }
        Form* w = start ? static_cast<Form*>(&windows::get<openi>()) : &windows::get<Form1>();
        WebBrowser* view = start ? windows::get<openi>().wb : windows::get<Form1>().WB;
        // Navigated at load, before the window is shown.
        QCOMPARE(view->locationURL(), url);
        QVERIFY(view->title().isEmpty());
        QCOMPARE(shownPageTitle(w, view), title);
    }
};

QTEST_MAIN(TestWebView)
#include "tst_net_webview.moc"
