// Which Qt platform the program asks for, from the environment it is given.
#include "platform/ui/qtplatform.h"

#include <QTest>
#include <optional>

class TestQtPlatform : public QObject {
    Q_OBJECT
private slots:
    // The rows show the rule: the X11-first list is chosen only when DISPLAY is non-empty and
    // QT_QPA_PLATFORM is unset or empty; an empty string means no choice.
    void choice_data()
    {
        // Each environment as "NAME=value" entries; the platform asked for.
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("platform");
        // A semicolon list, which Qt tries in order: xcb first, wayland if that fails.
        const QString x11 = QStringLiteral("xcb;wayland");
        const QStringList wayland{"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"};
        QTest::newRow("Wayland desktop with XWayland") << (wayland + QStringList{"DISPLAY=:0"}) << x11;
        QTest::newRow("Wayland desktop, no X server") << wayland << QString();
        // An empty DISPLAY counts as no X server.
        QTest::newRow("Wayland desktop, empty DISPLAY") << (wayland + QStringList{"DISPLAY="}) << QString();
        QTest::newRow("X11 desktop") << QStringList{"XDG_SESSION_TYPE=x11", "DISPLAY=:0"} << x11;
        QTest::newRow("no desktop") << QStringList{} << QString();
        QTest::newRow("player names Wayland")
            << (wayland + QStringList{"DISPLAY=:0", "QT_QPA_PLATFORM=wayland"}) << QString();
        QTest::newRow("player names X11, no X server")
            << (wayland + QStringList{"QT_QPA_PLATFORM=xcb"}) << QString();
        QTest::newRow("player names offscreen")
            << QStringList{"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"} << QString();
        // Set but empty counts as unnamed, as the X11-first result shows.
        QTest::newRow("empty QT_QPA_PLATFORM names none")
            << (wayland + QStringList{"DISPLAY=:0", "QT_QPA_PLATFORM="}) << x11;
    }

    void choice()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, platform);
        QProcessEnvironment given;
        // Splitting at the first '=' only keeps an empty value, so "DISPLAY=" gives DISPLAY set to
        // an empty string.
        for (const QString& entry : environment)
            given.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        QCOMPARE(qtPlatformFor(given), platform);
    }

    // The choice lands in the process's own environment, where Qt and the
    // programs started later read it; a platform already named stays.
    void applied()
    {
        const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
        // The optional tells an unset DISPLAY from an empty one, so the end restores whichever it
        // was.
        const std::optional<QByteArray> display = qEnvironmentVariableIsSet("DISPLAY")
            ? std::optional(qgetenv("DISPLAY")) : std::nullopt;
        qputenv("DISPLAY", ":0");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Named already, offscreen stays as it is.
        chooseQtPlatform();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
        qunsetenv("QT_QPA_PLATFORM");
        // Unset now, with DISPLAY at :0, it gets the X11-first list.
        chooseQtPlatform();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb;wayland"));
        qputenv("QT_QPA_PLATFORM", saved);
        if (display)
            qputenv("DISPLAY", *display);
        else
            qunsetenv("DISPLAY");
    }
};

// No GUI application is needed, since the tests only read and write environments.
QTEST_GUILESS_MAIN(TestQtPlatform)
#include "tst_qtplatform.moc"
