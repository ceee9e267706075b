#include "platform/modules.h"
#include "platform/sound/soundplayer.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// A fifth of a second of a 440 Hz tone: 16-bit mono PCM at 8000 Hz.
QByteArray tinyWave()
{
    constexpr int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate / 5; ++i) {
        const auto value = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    return "RIFF" + le32(36 + samples.size()) + "WAVE"
        + "fmt " + le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16)
        + "data" + le32(samples.size()) + samples;
}

// One track: a piano C4 for one beat.
QByteArray tinyMidi()
{
    const char bytes[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 15,
        0x00, char(0xC0), 0x00,               // program: piano
        0x00, char(0x90), 0x3C, 0x64,         // note on
        0x60, char(0x80), 0x3C, 0x40,         // a beat later: note off
        0x00, char(0xFF), 0x2F, 0x00,         // end of track
    };
    return QByteArray(bytes, sizeof bytes);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QStringList recordedLines()
{
    QStringList lines;
    for (const sound::Record& r : sound::recorded())
        lines << r.player + u'|' + r.command + u'|' + r.fileName;
    return lines;
}

// A player's report about the file (not, say, Qt's own about its URL).
QRegularExpression mentioning(const QString& path)
{
    return QRegularExpression(QStringLiteral(": ") + QRegularExpression::escape(QDir::toNativeSeparators(path)) + u'$');
}

} // namespace

class TstSoundPlayer : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        sound::setBackend(sound::Backend::Record);
        sound::clearRecorded();
    }

    void parsesCommandNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("command");   // -1: no command
        const int none = -1;
        QTest::newRow("open") << "open" << int(sound::Command::Open);
        QTest::newRow("Open") << "Open" << int(sound::Command::Open);
        QTest::newRow("prev") << "prev" << int(sound::Command::Prev);
        QTest::newRow("Prev") << "Prev" << int(sound::Command::Prev);
        QTest::newRow("play") << "play" << int(sound::Command::Play);
        QTest::newRow("Play") << "Play" << int(sound::Command::Play);
        QTest::newRow("Stop") << "Stop" << int(sound::Command::Stop);
        QTest::newRow("close") << "close" << int(sound::Command::Close);
        QTest::newRow("all capitals") << "OPEN" << none;
        QTest::newRow("inner capital") << "oPen" << none;
        QTest::newRow("padded") << " play" << none;
        QTest::newRow("trailing space") << "play " << none;
        QTest::newRow("other name") << "rewind" << none;
        QTest::newRow("empty") << "" << none;
    }

    void parsesCommandNames()
    {
        QFETCH(QString, name);
        QFETCH(int, command);
        const std::optional<sound::Command> parsed = sound::parseCommand(name);
        QCOMPARE(parsed ? int(*parsed) : -1, command);
    }

    // Every command is noted as given, with the file name of that moment,
    // across players; unknown names too. Nothing is noted under Real.
    void recordsCommandsInOrder()
    {
        SoundPlayer win(QStringLiteral("WIN"));
        SoundPlayer ab(QStringLiteral("AB"));
        QCOMPARE(win.name(), QStringLiteral("WIN"));
        win.setCommand(QStringLiteral("prev"));
        win.setFileName(QStringLiteral("/nowhere/WIN.wav"));
        ab.setFileName(QStringLiteral("/nowhere/AB.MID"));
        QTest::ignoreMessage(QtWarningMsg, mentioning(QStringLiteral("/nowhere/WIN.wav")));
        win.setCommand(QStringLiteral("open"));
        QTest::ignoreMessage(QtWarningMsg, mentioning(QStringLiteral("/nowhere/AB.MID")));
        ab.setCommand(QStringLiteral("Open"));
        ab.setCommand(QStringLiteral("Prev"));
        win.setCommand(QStringLiteral("prev"));
        ab.setCommand(QStringLiteral("Play"));
        win.setFileName(QStringLiteral("/nowhere/lose.wav"));
        win.setCommand(QStringLiteral("play"));
        win.setCommand(QStringLiteral("OPEN"));

        QCOMPARE(recordedLines(), QStringList({
            "WIN|prev|",
            "WIN|open|/nowhere/WIN.wav",
            "AB|Open|/nowhere/AB.MID",
            "AB|Prev|/nowhere/AB.MID",
            "WIN|prev|/nowhere/WIN.wav",
            "AB|Play|/nowhere/AB.MID",
            "WIN|play|/nowhere/lose.wav",
            "WIN|OPEN|/nowhere/lose.wav",
        }));

        sound::setBackend(sound::Backend::Real);
        win.setCommand(QStringLiteral("prev"));
        QCOMPARE(sound::recorded().size(), 8);
        sound::clearRecorded();
        QVERIFY(sound::recorded().isEmpty());
    }

    // Record still opens: the file must exist under exactly the given name.
    void recordOpenFindsExactNameOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("opens");
        QTest::newRow("exact name") << "MeC.WAV" << "open" << true;
        QTest::newRow("capital command") << "MeC.WAV" << "Open" << true;
        QTest::newRow("all-capital command") << "MeC.WAV" << "OPEN" << false;
        QTest::newRow("extension case differs") << "MeC.wav" << "open" << false;
        QTest::newRow("name case differs") << "MEC.WAV" << "open" << false;
        QTest::newRow("a folder") << "sub" << "open" << false;
    }

    void recordOpenFindsExactNameOnly()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("MeC.WAV")), tinyWave());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        const QString path = dir.filePath(name);
        if (!opens && sound::parseCommand(command))
            QTest::ignoreMessage(QtWarningMsg, mentioning(path));

        SoundPlayer player(QStringLiteral("MeC"));
        player.setFileName(path);
        player.setCommand(command);
        QCOMPARE(player.isOpen(), opens);
        QCOMPARE(recordedLines(), QStringList("MeC|" + command + u'|' + path));

        player.setCommand(QStringLiteral("close"));
        QVERIFY(!player.isOpen());
    }

    // The real back end, whatever the file and whether or not a sound server
    // can be reached: every command is taken, nothing crashes, and a file
    // that cannot be played is reported once however often it is used.
    // (That no command waits for the sound server is shown against a real
    // one in tst_net_soundcard; how long the commands take is measured by
    // bench/bench-sound.sh.)
    void realPlayerTakesEveryCommand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");   // null: no file
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("warns");
        QTest::newRow("wave") << "MeC.WAV" << tinyWave() << true << false;
        QTest::newRow("midi") << "AB.MID" << tinyMidi() << true << false;
        QTest::newRow("lower-case midi suffix") << "tune.mid" << tinyMidi() << true << false;
        QTest::newRow("missing wave") << "WIN.wav" << QByteArray() << false << true;
        QTest::newRow("missing midi") << "AB.MID" << QByteArray() << false << true;
        QTest::newRow("undecodable wave") << "lose.wav" << QByteArray("no sound here") << false << true;
        QTest::newRow("not a midi file") << "AB.MID" << tinyWave() << false << true;
    }

    void realPlayerTakesEveryCommand()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, opens);
        QFETCH(bool, warns);
        sound::setBackend(sound::Backend::Real);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (!content.isNull())
            writeFile(path, content);
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, mentioning(path));
        QTest::failOnWarning(mentioning(path));

        auto player = std::make_unique<SoundPlayer>(QStringLiteral("AB"));
        player->setFileName(path);
        auto give = [&](const char* command) { player->setCommand(QString::fromLatin1(command)); };
        give("open");
        QCOMPARE(player->isOpen(), opens);
        for (const char* command : {"prev", "play", "prev", "play", "Play", "Prev", "Play"})
            give(command);
        // Let the sound start and run, then start it over and reopen it.
        QTest::qWait(300);
        for (const char* command : {"prev", "play", "stop", "play", "prev", "play"})
            give(command);
        give("open");
        QCOMPARE(player->isOpen(), opens);
        give("prev");
        give("play");
        QTest::qWait(50);
        player.reset();
        QVERIFY(sound::recorded().isEmpty());
    }

    // Without the sound module (a copy of this program outside the build
    // tree, where no module lies) the players take every command and stay
    // silent; that is logged once, as a missing sound server is.
    void playersWithoutTheSoundModule()
    {
        if (modules::places("sound").size() > 1) {   // inside the build tree
            QCOMPARE(runTestOutsideTheBuildTree("playersWithoutTheSoundModule"), 0);
            return;
        }
        sound::setBackend(sound::Backend::Real);
        const QString place = modules::places("sound").first();
        QVERIFY2(!QFile::exists(place), qPrintable(place));
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("MeC.WAV")), tinyWave());
        writeFile(dir.filePath(QStringLiteral("AB.MID")), tinyMidi());
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("No sound server (libmirelak-sound.so not found (looked for %1)); "
                                                       "sounds stay silent")
                                            .arg(place)));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        for (const char* name : {"MeC.WAV", "AB.MID", "MeC.WAV"}) {
            SoundPlayer player(QStringLiteral("cue"));
            player.setFileName(dir.filePath(QString::fromLatin1(name)));
            for (const char* command : {"open", "prev", "play", "stop", "Play"})
                player.setCommand(QString::fromLatin1(command));
            QVERIFY(player.isOpen());
        }
    }
};

QTEST_MAIN(TstSoundPlayer)
#include "tst_soundplayer.moc"
