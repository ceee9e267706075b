#include "platform/sound/soundoutput.h"

#include "platform/sound/midisynth.h"
#include "platform/sound/soundlog.h"

#include <QDir>
#include <QFile>

#include <fluidsynth.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace sound {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// libsndfile reads the file through Qt, so any name Qt opens works.
sf_count_t qtLength(void* file) { return static_cast<QFile*>(file)->size(); }
sf_count_t qtSeek(sf_count_t offset, int whence, void* data)
{
    auto* file = static_cast<QFile*>(data);
    const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    return file->seek(base + offset) ? file->pos() : -1;
}
sf_count_t qtRead(void* buffer, sf_count_t count, void* file)
{
    return static_cast<QFile*>(file)->read(static_cast<char*>(buffer), count);
}
sf_count_t qtWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t qtTell(void* file) { return static_cast<QFile*>(file)->pos(); }

} // namespace

std::shared_ptr<const Frames> decode(const QString& fileName, QString* problem)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return nullptr;
    }
    SF_VIRTUAL_IO io{qtLength, qtSeek, qtRead, qtWrite, qtTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        *problem = QString::fromLocal8Bit(sf_strerror(nullptr));
        return nullptr;
    }
    std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t frames = sf_readf_float(sf, samples.data(), info.frames);
    sf_close(sf);
    if (frames <= 0 || info.channels < 1 || info.samplerate < 1) {
        *problem = QStringLiteral("no sound in the file");
        return nullptr;
    }
    // To stereo at the output's rate: mono on both sides, further channels
    // left out, the rate converted by linear interpolation.
    const int channels = info.channels;
    auto at = [&](sf_count_t frame, int side) {
        return samples[size_t(frame) * size_t(channels) + size_t(channels > 1 ? side : 0)];
    };
    const double step = double(info.samplerate) / kOutputRate;
    const auto count = sf_count_t(double(frames) / step);
    auto out = std::make_shared<Frames>(size_t(count) * 2);
    for (sf_count_t i = 0; i < count; ++i) {
        const double source = double(i) * step;
        const auto first = sf_count_t(source);
        const sf_count_t second = std::min(first + 1, frames - 1);
        const auto weight = float(source - double(first));
        for (int side = 0; side < 2; ++side)
            (*out)[size_t(i) * 2 + size_t(side)] = at(first, side) * (1 - weight) + at(second, side) * weight;
    }
    return out;
}

namespace output {

namespace {

// Each write hands the server 10 ms; the server keeps about 50 ms ahead.
constexpr int kChunkFrames = kOutputRate / 100;
constexpr pa_usec_t kLatencyUsec = 50 * 1000;
// Silence written after the last sound, so that all of it is played (the
// server starts a stream only once it holds its pre-buffer).
constexpr int kTailChunks = 20;
constexpr int kLeadInChunks = 2;
constexpr auto kRetryEvery = 500ms;
constexpr auto kPendingLimit = 60s;
// A stream without sound for this long is closed (it would keep the sound
// card awake); the next sound opens a new one.
constexpr auto kIdleClose = 10s;

enum class Kind { AddWave, AddSong, Rewind, Play, Stop, Remove, Prepare, Quit };

struct Command {
    Kind kind;
    Voice voice = 0;
    std::shared_ptr<const Frames> frames = {};
    QByteArray midi = {};
};

struct WaveVoice {
    std::shared_ptr<const Frames> frames;
    size_t frame = 0;
    bool playing = false;
    bool atEnd() const { return frame * 2 >= frames->size(); }
};

struct SongVoice {
    QByteArray midi;
    fluid_player_t* player = nullptr;   // made once the synthesizer is ready
    bool playing = false;
    bool started = false;               // played since it was last rewound
};

class Output {
public:
    static Output& instance();

    void post(Command command)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(command));
        }
        m_wake.notify_one();
    }

    Voice newVoice() { return m_nextVoice++; }

    // Ends the thread at the end of the process; a thread still stuck in
    // the sound server's connection is left to the process's end.
    void finish()
    {
        post({Kind::Quit});
        std::unique_lock lock(m_mutex);
        if (m_doneCv.wait_for(lock, 10s, [this] { return m_done; }))
            m_thread.join();
        else
            m_thread.detach();
    }

private:
    Output() : m_thread([this] { run(); }) {}

    void run();
    void apply(const Command& command);
    void rewind(SongVoice& song);
    void makePlayers();
    bool waveSounding() const;
    bool songSounding() const;
    bool songWaitsForSynth() const;
    bool needsOutput() const;
    void dropPending();
    bool connect();
    void disconnect(bool drain);
    bool write(const std::vector<qint16>& chunk);
    void mix();

    // Shared with the user-interface thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_doneCv;
    std::vector<Command> m_queue;
    bool m_done = false;
    std::atomic<Voice> m_nextVoice{1};

    // The output thread's own.
    std::map<Voice, WaveVoice> m_waves;
    std::map<Voice, SongVoice> m_songs;
    std::unique_ptr<midisynth::Synth> m_synth;
    pa_simple* m_stream = nullptr;
    bool m_wantStream = false;
    Clock::time_point m_nextAttempt{};
    std::optional<Clock::time_point> m_waitingSince;
    Clock::time_point m_lastSound{};
    int m_tail = 0;
    std::vector<float> m_mix;
    std::vector<qint16> m_unsent;   // the next chunk for the server
    std::thread m_thread;
};

// The output itself is never destroyed, since its thread may outlive the
// process's static objects when it is left in a hanging connection; the
// keeper ends the thread at the end of the process.
struct Keeper {
    Output* output = nullptr;
    ~Keeper()
    {
        if (output)
            output->finish();
    }
};

Keeper& keeper()
{
    static Keeper k;
    return k;
}

Output& Output::instance()
{
    static Output* made = [] {
        auto* o = new Output;
        keeper().output = o;
        return o;
    }();
    return *made;
}

void Output::run()
{
    bool quit = false;
    while (!quit) {
        std::vector<Command> commands;
        {
            std::unique_lock lock(m_mutex);
            if (m_queue.empty()) {
                if (!m_stream && (needsOutput() || m_wantStream))
                    m_wake.wait_until(lock, m_nextAttempt);   // the next try to connect
                else if (m_stream && needsOutput())
                    ;                                          // the write paces the loop
                else if (songWaitsForSynth())
                    m_wake.wait_for(lock, 20ms);
                else if (m_stream)
                    m_wake.wait_until(lock, m_lastSound + kIdleClose);
                else
                    m_wake.wait(lock);
            }
            commands.swap(m_queue);
        }
        for (const Command& command : commands) {
            if (command.kind == Kind::Quit)
                quit = true;
            else
                apply(command);
        }
        if (quit)
            break;
        makePlayers();

        if (!needsOutput()) {
            if (m_stream && Clock::now() - m_lastSound >= kIdleClose)
                disconnect(true);
            if (!m_wantStream || m_stream)
                continue;
        }
        if (!m_stream) {
            if (Clock::now() < m_nextAttempt)
                continue;
            const bool connected = connect();
            m_wantStream = false;
            if (!connected) {
                m_nextAttempt = Clock::now() + kRetryEvery;
                if (needsOutput()) {
                    if (!m_waitingSince)
                        m_waitingSince = Clock::now();
                    if (Clock::now() - *m_waitingSince >= kPendingLimit)
                        dropPending();
                }
                continue;
            }
            m_waitingSince.reset();
        }
        if (m_unsent.empty()) {
            if (!needsOutput())
                continue;
            const bool sounding = waveSounding() || songSounding();
            if (sounding && m_tail == 0) {
                // A stream that has run dry may lose the first milliseconds
                // it is given again: they are silence.
                m_unsent.assign(size_t(kChunkFrames) * 2 * kLeadInChunks, 0);
                m_tail = kTailChunks;
            } else {
                mix();
                if (sounding) {
                    m_tail = kTailChunks;
                    m_lastSound = Clock::now();
                } else {
                    --m_tail;
                }
            }
        }
        // A chunk the server did not take waits for the next server.
        if (write(m_unsent))
            m_unsent.clear();
    }
    disconnect(false);
    for (auto& [voice, song] : m_songs)
        m_synth->removePlayer(song.player);
    m_songs.clear();
    m_synth.reset();
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_doneCv.notify_all();
}

bool Output::needsOutput() const
{
    return waveSounding() || songSounding() || m_tail > 0 || !m_unsent.empty();
}

void Output::apply(const Command& command)
{
    switch (command.kind) {
    case Kind::AddWave:
        m_waves[command.voice] = {command.frames};
        return;
    case Kind::AddSong:
        if (!m_synth)
            m_synth = std::make_unique<midisynth::Synth>(kOutputRate);
        m_songs[command.voice] = {command.midi};
        return;
    case Kind::Prepare:
        m_wantStream = !m_stream;
        return;
    default:
        break;
    }
    if (auto wave = m_waves.find(command.voice); wave != m_waves.end()) {
        WaveVoice& w = wave->second;
        switch (command.kind) {
        case Kind::Rewind: w.frame = 0; w.playing = false; break;
        case Kind::Play: w.playing = !w.atEnd(); break;
        case Kind::Stop: w.playing = false; break;
        case Kind::Remove: m_waves.erase(wave); break;
        default: break;
        }
        return;
    }
    auto song = m_songs.find(command.voice);
    if (song == m_songs.end())
        return;
    SongVoice& s = song->second;
    switch (command.kind) {
    case Kind::Rewind:
        rewind(s);
        break;
    case Kind::Play:
        s.playing = true;
        s.started = true;
        if (s.player)
            fluid_player_play(s.player);
        break;
    case Kind::Stop:
        s.playing = false;
        if (s.player)
            fluid_player_stop(s.player);
        break;
    case Kind::Remove:
        m_synth->removePlayer(s.player);
        m_songs.erase(song);
        break;
    default:
        break;
    }
}

// A fluidsynth player cannot start over once it has reached its end, so a
// song that has played is rewound by putting a fresh player in its place.
void Output::rewind(SongVoice& song)
{
    if (song.started && song.player) {
        m_synth->removePlayer(song.player);
        song.player = m_synth->newPlayer(song.midi);
    }
    song.playing = false;
    song.started = false;
}

// Songs given before the sound font had loaded get their players now.
void Output::makePlayers()
{
    if (!m_synth || !m_synth->ready())
        return;
    for (auto& [voice, song] : m_songs) {
        if (song.player)
            continue;
        song.player = m_synth->newPlayer(song.midi);
        if (song.player && song.playing)
            fluid_player_play(song.player);
    }
}

bool Output::waveSounding() const
{
    return std::any_of(m_waves.begin(), m_waves.end(), [](const auto& w) { return w.second.playing; });
}

bool Output::songSounding() const
{
    if (!m_synth || !m_synth->ready())
        return false;
    if (m_synth->sounding())
        return true;
    return std::any_of(m_songs.begin(), m_songs.end(), [](const auto& s) {
        return s.second.player && fluid_player_get_status(s.second.player) == FLUID_PLAYER_PLAYING;
    });
}

bool Output::songWaitsForSynth() const
{
    if (!m_synth || m_synth->ready() || m_synth->failed())
        return false;
    return std::any_of(m_songs.begin(), m_songs.end(), [](const auto& s) { return s.second.playing; });
}

// Sounds that waited too long for a server are not played any more.
void Output::dropPending()
{
    for (auto& [voice, wave] : m_waves)
        wave.playing = false;
    for (auto& [voice, song] : m_songs) {
        song.playing = false;
        if (song.player)
            fluid_player_stop(song.player);
    }
    m_tail = 0;
    m_unsent.clear();
    m_wantStream = false;
    m_waitingSince.reset();
}

bool Output::connect()
{
    static const pa_sample_spec spec{PA_SAMPLE_S16LE, kOutputRate, 2};
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kLatencyUsec, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int error = 0;
    m_stream = pa_simple_new(nullptr, "Mirelak Online", PA_STREAM_PLAYBACK, nullptr, "Mirelak Online",
                             &spec, nullptr, &attr, &error);
    if (!m_stream) {
        warnOnce(QStringLiteral("No sound server (%1); sounds wait for one").arg(QString::fromLocal8Bit(pa_strerror(error))));
        return false;
    }
    m_lastSound = Clock::now();
    return true;
}

void Output::disconnect(bool drain)
{
    if (!m_stream)
        return;
    int error = 0;
    if (drain)
        pa_simple_drain(m_stream, &error);
    pa_simple_free(m_stream);
    m_stream = nullptr;
}

bool Output::write(const std::vector<qint16>& chunk)
{
    int error = 0;
    if (m_stream && pa_simple_write(m_stream, chunk.data(), chunk.size() * sizeof(qint16), &error) == 0)
        return true;
    if (m_stream)
        warnOnce(QStringLiteral("Sound server lost (%1); sounds wait for it").arg(QString::fromLocal8Bit(pa_strerror(error))));
    disconnect(false);
    return false;
}

void Output::mix()
{
    std::vector<qint16>& chunk = m_unsent;
    chunk.resize(size_t(kChunkFrames) * 2);
    m_mix.assign(size_t(kChunkFrames) * 2, 0.0f);
    for (auto& [voice, w] : m_waves) {
        if (!w.playing)
            continue;
        const size_t frames = std::min(size_t(kChunkFrames), w.frames->size() / 2 - w.frame);
        const float* from = w.frames->data() + w.frame * 2;
        for (size_t i = 0; i < frames * 2; ++i)
            m_mix[i] += from[i];
        w.frame += frames;
        if (w.atEnd())
            w.playing = false;
    }
    if (songSounding())
        m_synth->mixInto(m_mix.data(), kChunkFrames);
    for (size_t i = 0; i < m_mix.size(); ++i)
        chunk[i] = qint16(std::clamp(m_mix[i] * 32767.0f, -32768.0f, 32767.0f));
}

} // namespace

Voice addWave(std::shared_ptr<const Frames> frames)
{
    Output& o = Output::instance();
    const Voice voice = o.newVoice();
    o.post({Kind::AddWave, voice, std::move(frames)});
    return voice;
}

Voice addSong(const QByteArray& midiFile)
{
    Output& o = Output::instance();
    const Voice voice = o.newVoice();
    o.post({Kind::AddSong, voice, {}, midiFile});
    return voice;
}

void rewind(Voice voice) { Output::instance().post({Kind::Rewind, voice}); }
void play(Voice voice) { Output::instance().post({Kind::Play, voice}); }
void stop(Voice voice) { Output::instance().post({Kind::Stop, voice}); }
void remove(Voice voice) { Output::instance().post({Kind::Remove, voice}); }
void prepare() { Output::instance().post({Kind::Prepare}); }

} // namespace output
} // namespace sound
