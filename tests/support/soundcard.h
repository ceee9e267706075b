#pragma once
// A sound card for tests and benchmarks: a PulseAudio server with a null
// sink, listening on a socket of its own, and a recording of everything its
// sink plays (parec on the sink's monitor, 16-bit stereo at 44100 Hz).
// plugIn() puts the server where the program looks for one
// ($XDG_RUNTIME_DIR/pulse/native of the runtime folder given), so a test
// chooses the moment a sound server appears.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

class SoundCard {
public:
    static constexpr int kRate = 44100;
    static constexpr int kBlock = kRate / 100;   // frames in 10 ms
    static constexpr int kThreshold = 100;       // a null sink gives exact zeros while nothing plays

    // A busy server is held up once, right after it has taken in the first
    // sound written to it; a late-notice one, right before it tells a
    // client its stream ran out of sound (see tests/busyserver.cpp). Both
    // keep a log.
    enum class Server { Prompt, Busy, LateNotice };

    explicit SoundCard(const QString& runtimeDir, Server server = Server::Prompt);
    ~SoundCard();
    SoundCard(const SoundCard&) = delete;
    SoundCard& operator=(const SoundCard&) = delete;

    // The server runs and its recording has begun.
    bool recording() const { return m_recording; }

    // The program finds this server from now on; unplug() hides it again.
    bool plugIn();
    void unplug();

    // The server stops where it stands, as a hung server does (SIGSTOP),
    // and goes on again. The recording gets nothing meanwhile. A null sink
    // that goes on catches up with the time it stood still, faster than a
    // sound plays; resume() returns once it has (the recording has caught
    // up), so that what plays next is heard as it would be on a sound card.
    void pause();
    void resume();

    // How often the server's sink ran out of a client's sound, and whether
    // the server was held up as asked (busy and late-notice servers only).
    int serverRanDry() const;
    bool serverHeld() const;

    // Counts the clients that connect to the server from now on, and those
    // that leave (the recorder is one that came before).
    void watchClients();
    int clientsCame() const;
    int clientsLeft() const;

    // Frames recorded so far: later sound came after this moment.
    qsizetype mark() const { return m_raw.size() / 4; }
    // Loud 10 ms blocks since the mark, and how many silent ones end the
    // recording.
    std::pair<int, int> loudAndQuietSince(qsizetype mark) const;
    // The first loud frame from `from` on, or -1.
    qsizetype firstLoud(qsizetype from) const;
    // Frames from the first loud frame after the mark to the last: a hole
    // inside a sound makes it longer than the sound.
    qsizetype loudSpanSince(qsizetype mark) const;
    // The same of a sound file, as played (-1 when it cannot be read).
    static qsizetype loudSpanOf(const QString& file);
    // The left channel from a frame on, as -1..1.
    std::vector<float> left(qsizetype from, qsizetype count) const;

private:
    QString native() const;

    QString m_runtime;
    QTemporaryDir m_folder;
    QString m_socket;
    QString m_serverLog;
    QProcess m_server, m_recorder, m_watcher;
    QByteArray m_raw, m_events;
    bool m_recording = false;
    QElapsedTimer m_paused;
};
