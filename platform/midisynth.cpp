#include "platform/midisynth.h"

#include "platform/soundlog.h"

#include <QFileInfo>

#include <fluidsynth.h>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace midisynth {

namespace {

const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

// Set while the process ends: from then on the synthesizer's threads report
// nothing.
std::atomic<bool> g_closing{false};

// Set while audio outputs are tried: their failures are summed up in one
// warning instead.
std::atomic<bool> g_trying{false};

class Engine;

// The engine once it is made, and the songs that use it. It is never
// removed while a song exists.
Engine* g_engine = nullptr;
std::atomic<int> g_songs{0};

// Errors are passed on once each; fluidsynth's warnings and chatter are not.
void logError(int, const char* message, void*)
{
    if (!g_closing.load() && !g_trying.load())
        sound::warnOnce(QStringLiteral("fluidsynth: %1").arg(QString::fromLocal8Bit(message)));
}

void quietFluidsynth()
{
    fluid_set_log_function(FLUID_PANIC, logError, nullptr);
    fluid_set_log_function(FLUID_ERR, logError, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

// ALSA prints a screenful to stderr for every device it fails to open (a
// machine without a sound card). fluidsynth reports the failure in one line,
// so ALSA's own report is dropped. ALSA is looked up at run time because it
// is only there as fluidsynth's back end.
extern "C" void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa()
{
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(dropAlsaMessage);
}

// The shared synthesizer with its sound font and audio output. The audio
// thread renders under the engine's lock; songs are made, changed and
// removed under it too, since fluidsynth's players must not change while it
// renders.
class Engine {
public:
    // Made on first use; nullptr when fluidsynth cannot make a synthesizer.
    static Engine* instance();

    // The lock for the user-interface thread. An output that renders back to
    // back (filling its buffer, or a device without pacing) would otherwise
    // keep it waiting: the audio thread steps aside while it is wanted.
    void lock()
    {
        ++m_wanted;
        m_mutex.lock();
        --m_wanted;
    }
    void unlock() { m_mutex.unlock(); }

    fluid_synth_t* synth() const { return m_synth; }

private:
    Engine(fluid_settings_t* settings, fluid_synth_t* synth);
    void startOutput();
    fluid_audio_driver_t* openOutput();
    static int render(void* data, int len, int nfx, float* fx[], int nout, float* out[]);

    // Owns the engine for the rest of the process.
    struct Keeper {
        Keeper();
        ~Keeper();
        Keeper(const Keeper&) = delete;
        Keeper& operator=(const Keeper&) = delete;
        Engine* engine = nullptr;
    };

    fluid_settings_t* m_settings;
    fluid_synth_t* m_synth;
    fluid_audio_driver_t* m_driver = nullptr;
    std::mutex m_mutex;
    std::atomic<int> m_wanted{0};
    std::thread m_starter;
    std::atomic<bool> m_started{false};
};

Engine* Engine::instance()
{
    static Keeper keeper;
    return keeper.engine;
}

Engine::Keeper::Keeper()
{
    quietFluidsynth();
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings)
        return;
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth) {
        delete_fluid_settings(settings);
        return;
    }
    engine = new Engine(settings, synth);
    g_engine = engine;
}

Engine::Engine(fluid_settings_t* settings, fluid_synth_t* synth)
    : m_settings(settings), m_synth(synth)
{
    m_starter = std::thread([this] { startOutput(); });
}

// Loading the sound font and opening a sound device may take a while (or
// fail); the songs meanwhile wait silently, since the players only move on
// while the output renders.
void Engine::startOutput()
{
    bool haveFont = false;
    for (const char* path : kSoundFonts) {
        if (QFileInfo::exists(QString::fromLocal8Bit(path))
            && fluid_synth_sfload(m_synth, path, 1) != FLUID_FAILED) {
            haveFont = true;
            break;
        }
    }
    if (!haveFont) {
        if (!g_closing.load())
            sound::warnOnce(QStringLiteral("No General MIDI sound font found; MIDI files stay silent"));
    } else {
        m_driver = openOutput();
    }
    m_started.store(true);
}

// fluidsynth's own choice of output first (ALSA on Debian), then PulseAudio,
// which a desktop may offer without a bridge from ALSA.
fluid_audio_driver_t* Engine::openOutput()
{
    quietAlsa();
    g_trying.store(true);
    fluid_audio_driver_t* driver = new_fluid_audio_driver2(m_settings, render, this);
    if (!driver && !fluid_settings_str_equal(m_settings, "audio.driver", "pulseaudio")
        && fluid_settings_setstr(m_settings, "audio.driver", "pulseaudio") == FLUID_OK)
        driver = new_fluid_audio_driver2(m_settings, render, this);
    g_trying.store(false);
    if (!driver && !g_closing.load())
        sound::warnOnce(QStringLiteral("No audio output for MIDI files; they stay silent"));
    return driver;
}

int Engine::render(void* data, int len, int nfx, float* fx[], int nout, float* out[])
{
    auto* engine = static_cast<Engine*>(data);
    while (engine->m_wanted.load() > 0)
        std::this_thread::yield();
    std::lock_guard lock(engine->m_mutex);
    if (!fx) {
        // An output without effect buffers: reverb and chorus go to the
        // main output.
        nfx = nout;
        fx = out;
    }
    return fluid_synth_process(engine->m_synth, len, nfx, fx, nout, out);
}

// At the end of the process the output is closed before the synthesizer.
// Should the output still be starting, or a song still exist, everything is
// left to the process's end instead.
Engine::Keeper::~Keeper()
{
    g_closing.store(true);
    if (!engine)
        return;
    if (!engine->m_started.load() || g_songs.load() > 0) {
        engine->m_starter.detach();
        return;
    }
    engine->m_starter.join();
    if (engine->m_driver)
        delete_fluid_audio_driver(engine->m_driver);
    delete_fluid_synth(engine->m_synth);
    delete_fluid_settings(engine->m_settings);
    delete engine;
    engine = nullptr;
    g_engine = nullptr;
}

fluid_player_t* newPlayer(fluid_synth_t* synth, const QByteArray& midiFile)
{
    fluid_player_t* player = new_fluid_player(synth);
    if (player)
        fluid_player_add_mem(player, midiFile.constData(), size_t(midiFile.size()));
    return player;
}

// Removes the player and lets the notes it left sounding die away.
void removePlayer(fluid_synth_t* synth, fluid_player_t* player)
{
    if (!player)
        return;
    delete_fluid_player(player);
    fluid_synth_all_notes_off(synth, -1);
}

} // namespace

bool looksLikeMidi(const QByteArray& data)
{
    return data.startsWith("MThd");
}

Song::Song(const QByteArray& midiFile) : m_data(midiFile)
{
    Engine* engine = Engine::instance();
    if (!engine)
        return;
    ++g_songs;
    std::lock_guard lock(*engine);
    m_player = newPlayer(engine->synth(), m_data);
}

Song::~Song()
{
    if (!g_engine)
        return;
    {
        std::lock_guard lock(*g_engine);
        removePlayer(g_engine->synth(), m_player);
    }
    --g_songs;
}

// A fluidsynth player cannot start over once it has reached its end, so a
// song that has played is rewound by putting a fresh player in its place.
void Song::rewind()
{
    if (!m_player || !m_started)
        return;
    std::lock_guard lock(*g_engine);
    removePlayer(g_engine->synth(), m_player);
    m_player = newPlayer(g_engine->synth(), m_data);
    m_started = false;
}

void Song::play()
{
    if (!m_player)
        return;
    std::lock_guard lock(*g_engine);
    fluid_player_play(m_player);
    m_started = true;
}

void Song::pause()
{
    if (!m_player)
        return;
    std::lock_guard lock(*g_engine);
    fluid_player_stop(m_player);
}

} // namespace midisynth
