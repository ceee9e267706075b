#include "common/paths.h"
#include "common/settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using settings::Key;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sources_data();
    void sources();
    void defaults();
    void lobbyServer_data();
    void lobbyServer();
    void dataFolder();
    void dataFile_data();
    void dataFile();

private:
    void writeUserFile(const QByteArray& content);

    QTemporaryDir dir_;
    QString userFile_;
};

namespace {

// Warnings logged while a test runs.
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
    else
        previousHandler(type, context, text);
}

const char* const kEnvironment[] = {
    "MIRELAK_LOBBY_SERVER", "MIRELAK_LOBBY_USER", "MIRELAK_LOBBY_PASSWORD",
    "MIRELAK_START_PAGE_URL", "MIRELAK_ADVERT_PAGE_URL", "MIRELAK_DATA_FOLDER",
};

} // namespace

void TestSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(dir_.isValid());
    userFile_ = dir_.filePath("user.ini");
    qputenv("MIRELAK_SETTINGS", QFile::encodeName(userFile_));
}

void TestSettings::init()
{
    for (const char* name : kEnvironment)
        qunsetenv(name);
    QFile::remove(userFile_);
    settings::clearOverrides();
}

void TestSettings::cleanup()
{
    settings::clearOverrides();
}

void TestSettings::writeUserFile(const QByteArray& content)
{
    QFile file(userFile_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Which source a value comes from: test override > environment > user file >
// built-in default; an empty value anywhere falls through.
void TestSettings::sources_data()
{
    QTest::addColumn<QByteArray>("fileLine");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("expected");

    QTest::newRow("file") << QByteArray("LobbyServer=files.example:21") << QByteArray()
                          << QString() << "files.example:21";
    QTest::newRow("environment beats file")
        << QByteArray("LobbyServer=files.example:21") << QByteArray("env.example")
        << QString() << "env.example";
    QTest::newRow("override beats environment")
        << QByteArray("LobbyServer=files.example:21") << QByteArray("env.example")
        << "test.example" << "test.example";
    QTest::newRow("empty environment falls through")
        << QByteArray("LobbyServer=files.example:21") << QByteArray("") << QString()
        << "files.example:21";
    QTest::newRow("empty file value falls through")
        << QByteArray("LobbyServer=") << QByteArray() << QString() << "127.0.0.1:2121";
    QTest::newRow("unquoted commas kept")
        << QByteArray("LobbyServer=a,b") << QByteArray() << QString() << "a,b";
}

void TestSettings::sources()
{
    QFETCH(QByteArray, fileLine);
    QFETCH(QByteArray, environment);
    QFETCH(QString, override);
    QFETCH(QString, expected);

    writeUserFile("[General]\n" + fileLine + "\n");
    if (!environment.isNull())
        qputenv("MIRELAK_LOBBY_SERVER", environment);
    if (!override.isNull())
        settings::setOverride(Key::LobbyServer, override);
    QCOMPARE(settings::value(Key::LobbyServer), expected);
}

void TestSettings::defaults()
{
    QCOMPARE(settings::value(Key::LobbyServer), QStringLiteral("127.0.0.1:2121"));
    QCOMPARE(settings::value(Key::LobbyUser), QStringLiteral("mirelak"));
    QCOMPARE(settings::value(Key::StartPageUrl), QStringLiteral("qrc:/pages/start.html"));
    QCOMPARE(settings::value(Key::AdvertPageUrl), QStringLiteral("qrc:/pages/advert.html"));
    QVERIFY(settings::value(Key::DataFolder).endsWith(QStringLiteral("/mirelak")));

    writeUserFile("[General]\nLobbyPassword=\"secret;with,marks\"\n");
    qputenv("MIRELAK_LOBBY_USER", "ani");
    QCOMPARE(settings::value(Key::LobbyPassword), QStringLiteral("secret;with,marks"));
    QCOMPARE(settings::value(Key::LobbyUser), QStringLiteral("ani"));
}

// The lobby server setting: host[:port], or the URL ftp://host[:port] with
// or without a closing "/". Any other form is refused: no server is used,
// and one log line at start names the setting and the value, never a
// password.
void TestSettings::lobbyServer_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("server");   // null: refused
    QTest::addColumn<QString>("logged");   // the value as the log line shows it

    QTest::newRow("host:port") << "127.0.0.1:2121" << "127.0.0.1:2121" << QString();
    QTest::newRow("host alone") << "files.example" << "files.example" << QString();
    QTest::newRow("IPv6 in brackets") << "[::1]:2121" << "[::1]:2121" << QString();
    QTest::newRow("URL") << "ftp://127.0.0.1:2121" << "127.0.0.1:2121" << QString();
    QTest::newRow("URL with a slash") << "ftp://127.0.0.1:2121/" << "127.0.0.1:2121" << QString();
    QTest::newRow("URL without port") << "ftp://files.example" << "files.example" << QString();
    QTest::newRow("URL in capitals") << "FTP://Files.Example:21/" << "Files.Example:21" << QString();

    QTest::newRow("other scheme") << "http://files.example" << QString() << "http://files.example";
    QTest::newRow("URL with a path") << "ftp://files.example/lobby" << QString() << "ftp://files.example/lobby";
    QTest::newRow("URL alone") << "ftp://" << QString() << "ftp://";
    QTest::newRow("URL with a query") << "ftp://files.example?a" << QString() << "ftp://files.example?a";
    QTest::newRow("slash without URL") << "files.example/" << QString() << "files.example/";
    QTest::newRow("empty port") << "files.example:" << QString() << "files.example:";
    QTest::newRow("port 0") << "files.example:0" << QString() << "files.example:0";
    QTest::newRow("port too large") << "files.example:65536" << QString() << "files.example:65536";
    QTest::newRow("two ports") << "files.example:21:22" << QString() << "files.example:21:22";
    QTest::newRow("space") << "files example" << QString() << "files example";
    QTest::newRow("IPv6 without brackets") << "::1" << QString() << "::1";
    QTest::newRow("user and password in the URL")
        << "ftp://ani:secret@files.example" << QString() << "ftp://***@files.example";
    QTest::newRow("user and password without URL")
        << "ani:secret@files.example:21" << QString() << "***@files.example:21";
    QTest::newRow("the lobby password in it") << "secret.example/" << QString() << "***.example/";
}

void TestSettings::lobbyServer()
{
    QFETCH(QString, value);
    QFETCH(QString, server);
    QFETCH(QString, logged);
    settings::setOverride(Key::LobbyServer, value);
    settings::setOverride(Key::LobbyPassword, QStringLiteral("secret"));

    QCOMPARE(settings::lobbyServerOf(value), server.isNull() ? std::nullopt : std::optional<QString>(server));
    QCOMPARE(settings::lobbyServer(), settings::lobbyServerOf(value));

    warnings.clear();
    previousHandler = qInstallMessageHandler(recordMessage);
    settings::logUnusableValues();
    qInstallMessageHandler(previousHandler);
    if (server.isNull()) {
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(QStringLiteral("LobbyServer refused: ") + logged + QLatin1Char(' ')),
                 qPrintable(warnings.first()));
        QVERIFY(!warnings.first().contains(QStringLiteral("secret")));
    } else {
        QCOMPARE(warnings, QStringList());
    }
}

// The data folder comes from the setting (environment or override) and is
// created when first asked for.
void TestSettings::dataFolder()
{
    const QString fromEnvironment = dir_.filePath("env/data");
    qputenv("MIRELAK_DATA_FOLDER", QFile::encodeName(fromEnvironment));
    QCOMPARE(paths::dataFolder(), fromEnvironment);
    QVERIFY(QFileInfo(fromEnvironment).isDir());

    const QString fromOverride = dir_.filePath("override/data");
    settings::setOverride(Key::DataFolder, fromOverride + "/");
    QCOMPARE(paths::dataFolder(), fromOverride);
    QCOMPARE(paths::dataFile("C:/velt"), std::optional<QString>(fromOverride + "/velt"));
}

void TestSettings::dataFile_data()
{
    QTest::addColumn<QString>("programPath");
    QTest::addColumn<QString>("name"); // null: refused

    QTest::newRow("slash") << "C:/velt" << "velt";
    QTest::newRow("backslash") << "C:\\velt" << "velt";
    QTest::newRow("lower-case drive") << "c:/velt" << "velt";
    QTest::newRow("player address file") << "C:/-Budi" << "-Budi";
    QTest::newRow("lobby entry file") << "C:\\192.168.1.5" << "192.168.1.5";
    QTest::newRow("spaces and dots") << "C:/ a b. " << " a b. ";
    QTest::newRow("three dots") << "C:/..." << "...";
    QTest::newRow("non-ASCII") << QStringLiteral("C:/-Señor") << QStringLiteral("-Señor");
    QTest::newRow("255 bytes") << "C:/" + QString(255, 'n') << QString(255, 'n');

    QTest::newRow("empty") << "" << QString();
    QTest::newRow("root only") << "C:/" << QString();
    QTest::newRow("no root") << "velt" << QString();
    QTest::newRow("absolute unix path") << "/etc/passwd" << QString();
    QTest::newRow("other drive") << "D:/velt" << QString();
    QTest::newRow("drive without root") << "C:velt" << QString();
    QTest::newRow("dot") << "C:/." << QString();
    QTest::newRow("dot dot") << "C:\\.." << QString();
    QTest::newRow("sub folder") << "C:/a/velt" << QString();
    QTest::newRow("climbing with backslash") << "C:\\..\\velt" << QString();
    QTest::newRow("double root") << "C://velt" << QString();
    QTest::newRow("NUL") << QStringLiteral("C:/ve") + QChar(0) + "lt" << QString();
    QTest::newRow("line break") << "C:/velt\n" << QString();
    QTest::newRow("DEL") << "C:/velt\x7f" << QString();
    QTest::newRow("256 bytes") << "C:/" + QString(256, 'n') << QString();
    QTest::newRow("255 characters, more bytes") << "C:/" + QString(255, QChar(0xE9)) << QString();
    QTest::newRow("lone surrogate") << "C:/a" + QString(QChar(0xD800)) << QString();
}

void TestSettings::dataFile()
{
    QFETCH(QString, programPath);
    QFETCH(QString, name);
    settings::setOverride(Key::DataFolder, dir_.filePath("data"));

    const std::optional<QString> file = paths::dataFile(programPath);
    if (name.isNull())
        QCOMPARE(file, std::nullopt);
    else
        QCOMPARE(file, std::optional<QString>(dir_.filePath("data") + "/" + name));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
