/*
 * Sets up a private sound server for tests and records what it plays. The constructor starts a
 * PulseAudio server on a socket in a temporary folder, then a parec client on its null sink's
 * monitor, and keeps appending parec's raw 16-bit stereo output to one buffer. Frame positions in
 * that buffer are four bytes each; mark() and the analysis methods measure from them. pause(),
 * resume() and the client watcher send signals to, or talk to, that same server. plugIn() and
 * unplug() only add or remove a link to its socket in the given runtime folder.
 */
#include "support/soundcard.h"

#include "support/testenv.h"

#include "platform/sound/engine/soundfile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>

SoundCard::SoundCard(const QString& runtimeDir, Server server) : m_runtime(runtimeDir)
{
    m_socket = m_folder.filePath(QStringLiteral("server"));
    // The server and the recorder share this environment, so both see the same runtime folder and
    // temporary home. Removing PULSE_SERVER keeps the clients on the socket given to them.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("HOME"), m_folder.path());
    env.remove(QStringLiteral("PULSE_SERVER"));
    QProcessEnvironment serverEnv = env;
    QString logLevel = QStringLiteral("error");
    // Only the server gets the preloaded library named by MIRELAK_BUSYSERVER and a debug log.
    // serverRanDry() and serverHeld() read that log.
    if (server != Server::Prompt) {
        serverEnv.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MIRELAK_BUSYSERVER));
        serverEnv.insert(QStringLiteral("MIRELAK_HOLD"),
                         server == Server::Busy ? QStringLiteral("first-sound") : QStringLiteral("underflow"));
        logLevel = QStringLiteral("debug");
        m_serverLog = m_folder.filePath(QStringLiteral("server.log"));
    }
    m_server.setProcessEnvironment(serverEnv);
    // Its chatter (a known, harmless complaint about shared memory) is
    // dropped, unless its log is kept.
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_serverLog.isEmpty() ? QProcess::nullDevice() : m_serverLog);
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disallow-exit"), QStringLiteral("--log-level=") + logLevel,
                    QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket,
                    QStringLiteral("--load=module-null-sink sink_name=rec"),
                    QStringLiteral("--load=module-always-sink")});
    // If the server does not start or its socket never appears, construction stops here and
    // recording() stays false.
    if (!m_server.waitForStarted(kPatience) || !QTest::qWaitFor([this] { return QFile::exists(m_socket); }, kPatience))
        return;
    m_recorder.setProcessEnvironment(env);
    m_recorder.start(QStringLiteral("parec"),
                     {QStringLiteral("--server=unix:") + m_socket, QStringLiteral("-d"), QStringLiteral("rec.monitor"),
                      QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                      QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10")});
    QObject::connect(&m_recorder, &QProcess::readyReadStandardOutput, &m_recorder,
                     [this] { m_raw += m_recorder.readAllStandardOutput(); });
    // Recording counts as begun only once parec's first bytes have arrived, not when parec starts.
    m_recording = QTest::qWaitFor([this] { return !m_raw.isEmpty(); }, kPatience);
}

SoundCard::~SoundCard()
{
    // The link is removed first, so nothing new finds the server while it is shutting down.
    unplug();
    // A stopped server must be continued, or it cannot act on the terminate signal below.
    if (m_paused.isValid())
        ::kill(pid_t(m_server.processId()), SIGCONT);
    // Clients are ended before the server they talk to. Any process that ignores termination for
    // 10 s is killed.
    for (QProcess* p : {&m_watcher, &m_recorder, &m_server}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(10000))
            p->kill();
        p->waitForFinished();
    }
}

void SoundCard::pause()
{
    // A valid m_paused marks the server as stopped and also times the stop. A second pause() is
    // ignored, so the first start time is kept.
    if (m_server.processId() > 0 && !m_paused.isValid()) {
        ::kill(pid_t(m_server.processId()), SIGSTOP);
        m_paused.start();
    }
}

void SoundCard::resume()
{
    if (!m_paused.isValid())
        return;
    const qsizetype from = mark();
    const qint64 stood = m_paused.elapsed();
    m_paused.invalidate();
    ::kill(pid_t(m_server.processId()), SIGCONT);
    // Waits until the audio recorded since resuming covers the time the server stood. For example,
    // a 500 ms stop waits for 22050 frames, since 22050 × 1000 / 44100 = 500.
    QTest::qWaitFor([&] { return (mark() - from) * 1000 / kRate >= stood; }, kPatience);
}

int SoundCard::serverRanDry() const
{
    QFile log(m_serverLog);
    // Prompt servers keep no log, so m_serverLog is empty, the open fails, and the result is -1.
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return int(log.readAll().count("Implicit underrun"));
}

bool SoundCard::serverHeld() const
{
    QFile log(m_serverLog);
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("busyserver: held");
}

void SoundCard::watchClients()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    env.insert(QStringLiteral("HOME"), m_folder.path());
    m_watcher.setProcessEnvironment(env);
    QObject::connect(&m_watcher, &QProcess::readyReadStandardOutput, &m_watcher,
                     [this] { m_events += m_watcher.readAllStandardOutput(); });
    m_watcher.start(QStringLiteral("pactl"), {QStringLiteral("--server=unix:") + m_socket, QStringLiteral("subscribe")});
    m_watcher.waitForStarted(kPatience);
    // It watches once it sees a client of ours come and go.
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setStandardOutputFile(QProcess::nullDevice());
    (void)QTest::qWaitFor([&] {
        probe.start(QStringLiteral("pactl"), {QStringLiteral("--server=unix:") + m_socket, QStringLiteral("info")});
        probe.waitForFinished(kPatience);
        return QTest::qWaitFor([this] { return clientsLeft() > 0; }, 200);
    }, kPatience);
    // The probe's events are dropped, so the counts start from zero.
    m_events.clear();
}

int SoundCard::clientsCame() const
{
    return int(m_events.count("Event 'new' on client"));
}

int SoundCard::clientsLeft() const
{
    return int(m_events.count("Event 'remove' on client"));
}

QString SoundCard::native() const
{
    return m_runtime + QStringLiteral("/pulse/native");
}

bool SoundCard::plugIn()
{
    QDir().mkpath(m_runtime + QStringLiteral("/pulse"));
    // The program's usual socket place becomes a symbolic link to this server's socket.
    return QFile::link(m_socket, native());
}

void SoundCard::unplug()
{
    QFile::remove(native());
}

std::pair<int, int> SoundCard::loudAndQuietSince(qsizetype mark) const
{
    const auto* samples = reinterpret_cast<const qint16*>(m_raw.constData());
    const qsizetype frames = m_raw.size() / 4;
    int loud = 0, quiet = 0;
    // Blocks are kBlock = 441 frames, and an incomplete last block is skipped. Each loud block
    // resets quiet, so quiet counts only the silent blocks that end the recording.
    for (qsizetype start = mark; start + kBlock <= frames; start += kBlock) {
        int peak = 0;
        for (qsizetype i = start * 2; i < (start + kBlock) * 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        if (peak >= kThreshold) {
            ++loud;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return {loud, quiet};
}

qsizetype SoundCard::firstLoud(qsizetype from) const
{
    const auto* samples = reinterpret_cast<const qint16*>(m_raw.constData());
    // The loop runs over single samples, two per frame; i / 2 turns the first loud sample into its
    // frame. A negative from is clamped to 0.
    for (qsizetype i = std::max<qsizetype>(0, from) * 2; i < m_raw.size() / 2; ++i)
        if (std::abs(int(samples[i])) >= kThreshold)
            return i / 2;
    return -1;
}

qsizetype SoundCard::loudSpanSince(qsizetype mark) const
{
    const auto* samples = reinterpret_cast<const qint16*>(m_raw.constData());
    const qsizetype first = firstLoud(mark);
    if (first < 0)
        return 0;
    qsizetype last = first;
    for (qsizetype i = first * 2; i < m_raw.size() / 2; ++i)
        if (std::abs(int(samples[i])) >= kThreshold)
            last = i / 2;
    return last - first + 1;
}

qsizetype SoundCard::loudSpanOf(const QString& file)
{
    QString problem;
    const auto frames = sound::decode(file, &problem);
    if (!frames)
        return -1;
    qsizetype first = -1, last = -1;
    for (size_t i = 0; i < frames->size(); ++i) {
        // Decoded floats are scaled to 16-bit range so the recording's threshold applies. Pairs of
        // samples are counted as one frame, as in the recording.
        if (std::abs((*frames)[i]) * 32767 >= kThreshold) {
            if (first < 0)
                first = qsizetype(i / 2);
            last = qsizetype(i / 2);
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

std::vector<float> SoundCard::left(qsizetype from, qsizetype count) const
{
    const auto* samples = reinterpret_cast<const qint16*>(m_raw.constData());
    std::vector<float> out;
    // The range is clamped to the frames recorded. Only even samples, the left channel, are taken.
    for (qsizetype i = std::max<qsizetype>(0, from); i < std::min(from + count, m_raw.size() / 4); ++i)
        out.push_back(samples[2 * i] / 32767.0f);
    return out;
}
