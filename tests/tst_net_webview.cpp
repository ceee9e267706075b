// The web browser control in the windows that have one: each shows, once
// painted, the page its setting names (a local test page, or the page that
// ships inside the program when nothing is configured), on the page's own
// ground colour until the page is there.
#include "support/testenv.h"

#include "common/settings.h"
#include "common/windows.h"
#include "platform/ui/browser.h"
#include "start/form1.h"
#include "start/openi.h"

#include <QDir>
#include <QFile>
#include <QSet>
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

    // The helper starts while the window loads, before it is shown; shown,
    // the window's page comes from that helper, and no second one starts.
    void helperStartsWithTheLoad()
    {
        // The helpers this test program started that are running now.
        const auto helpers = [] {
            QSet<QByteArray> pids;
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
                if (!stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray line = stat.readAll();   // pid (name) state ppid ...
                const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
                if (line.contains("(mirelak-webview)") && rest.size() > 1
                    && rest[1].toLongLong() == QCoreApplication::applicationPid())
                    pids.insert(pid.toLatin1());
            }
            return pids;
        };
        const QSet<QByteArray> earlier = helpers();   // helpers of earlier tests may still be ending
        const auto started = [&] { return helpers() - earlier; };
        openi& w = windows::get<openi>();
        QTRY_COMPARE_WITH_TIMEOUT(started().size(), 1, 10000);
        const QSet<QByteArray> atLoad = started();
        QCOMPARE(shownPageTitle(&w, w.wb), QStringLiteral("Mirelak Online"));
        QCOMPARE(started(), atLoad);
    }

    // Until the page shows, the control is filled with the ground colour that
    // a local page names in <meta name="theme-color">; white otherwise.
    void groundUntilThePageShows_data()
    {
        // A URL, "meta:<colour>" for a local page naming it, or "head:<text>"
        // for a local page with that text in its head.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("ground");
        QTest::newRow("shipped start page") << "qrc:/pages/start.html" << "#f7dca8";
        QTest::newRow("shipped advertising page") << "qrc:/pages/advert.html" << "#c04000";
        QTest::newRow("local page naming its colour") << "meta:#123456" << "#123456";
        QTest::newRow("local page naming none") << "meta:" << "#ffffff";
        QTest::newRow("local page naming no colour") << "meta:tidak" << "#ffffff";
        QTest::newRow("words in capitals, spaces around them")
            << "head:<META\tNAME = \"Theme-Color\"\n  CONTENT= \"#ABCDEF\">" << "#abcdef";
        QTest::newRow("colour in the second meta tag")
            << "head:<meta name=\"viewport\" content=\"width=385\"><meta name=\"theme-color\" content=\"#0a0b0c\">"
            << "#0a0b0c";
        QTest::newRow("content before name") << "head:<meta content=\"#123456\" name=\"theme-color\">" << "#ffffff";
        QTest::newRow("no space before content") << "head:<meta name=\"theme-color\"content=\"#123456\">" << "#ffffff";
        QTest::newRow("colour never closed") << "head:<meta name=\"theme-color\" content=\"#123456>" << "#ffffff";
        QTest::newRow("remote page") << "http://127.0.0.1:9/" << "#ffffff";
    }

    void groundUntilThePageShows()
    {
        QFETCH(QString, page);
        QFETCH(QString, ground);
        if (page.startsWith("meta:") || page.startsWith("head:")) {
            const QString path = env->dataFile("page.html");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray text = page.mid(5).toUtf8();
            const QByteArray head = page.startsWith("head:") || text.isEmpty()
                ? text : "<meta name=\"theme-color\" content=\"" + text + "\">";
            file.write("<!DOCTYPE html><html><head><title>Uji</title>" + head + "</head><body>Halo</body></html>");
            page = QUrl::fromLocalFile(path).toString();
        }
        QCOMPARE(WebBrowser::groundColourOf(page).name(), ground);
        settings::setOverride(settings::Key::StartPageUrl, page);
        openi& w = windows::get<openi>();
        QCOMPARE(w.wb->groundColour().name(), ground);
        const QImage box = w.wb->grab().toImage();
        QCOMPARE(box.pixelColor(box.width() / 2, box.height() / 2).name(), ground);
    }
};

QTEST_MAIN(TestWebView)
#include "tst_net_webview.moc"
