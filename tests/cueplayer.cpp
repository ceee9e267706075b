// A process that plays sound cues when told, for the tests that hold up or
// end a whole process while it plays (tst_net_soundcard):
//
//   cueplayer FILE...
//
// Opens a sound player for each file, prints "ready", then takes lines on
// its standard input: "play N" plays file N from its start, "quit" ends
// the process the way the program ends (returning from main). Each command
// is answered with "done" once it has returned.
#include "platform/sound/soundplayer.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    sound::setBackend(sound::Backend::Real);
    std::vector<std::unique_ptr<SoundPlayer>> players;
    for (const QString& file : app.arguments().mid(1)) {
        auto& player = players.emplace_back(std::make_unique<SoundPlayer>(QStringLiteral("cue")));
        player->setFileName(file);
        player->setCommand(QStringLiteral("open"));
        player->setCommand(QStringLiteral("prev"));
    }
    std::puts("ready");
    std::fflush(stdout);

    QByteArray input;
    QSocketNotifier stdinReady(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinReady, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        input.append(chunk, got);
        for (qsizetype end; (end = input.indexOf('\n')) >= 0; input.remove(0, end + 1)) {
            const QByteArray line = input.left(end).trimmed();
            if (line == "quit") {
                QCoreApplication::quit();
            } else if (line.startsWith("play ")) {
                const size_t n = line.mid(5).toUInt();
                if (n < players.size()) {
                    players[n]->setCommand(QStringLiteral("prev"));
                    players[n]->setCommand(QStringLiteral("play"));
                }
            }
            std::puts("done");
            std::fflush(stdout);
        }
    });
    return app.exec();
}
