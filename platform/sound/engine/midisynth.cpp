/*
 * Wraps one fluidsynth synthesizer. The constructor makes its settings and synth, then starts a
 * thread that loads the first usable sound font and sets exactly one of ready or failed. If the
 * synth cannot be made, it sets failed and starts no thread. Every other method checks ready()
 * first, so nothing touches the synth while the font loads. State's destructor joins that thread
 * before it deletes the synth and settings.
 */
#include "platform/sound/engine/midisynth.h"

#include "platform/sound/engine/enginelog.h"

#include <QFileInfo>
#include <QString>

#include <fluidsynth.h>

#include <atomic>
#include <thread>
#include <vector>

namespace midisynth {

namespace {

// These are tried in order, and the first that exists and loads is used.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
};

// Errors are passed on once each; fluidsynth's warnings and chatter are not.
void logError(int, const char* message, void*)
{
    sound::enginelog::warnOnce(QStringLiteral("fluidsynth: %1").arg(QString::fromLocal8Bit(message)));
}

// These log functions are process-wide in fluidsynth, so each Synth sets them again, to the same
// effect.
void quietFluidsynth()
{
    fluid_set_log_function(FLUID_PANIC, logError, nullptr);
    fluid_set_log_function(FLUID_ERR, logError, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

} // namespace

struct Synth::State {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Written by the loader thread and read by the output thread, hence atomic.
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::thread loader;
    // Scratch buffers for mixInto, reused so that each render allocates only when it needs more
    // frames.
    std::vector<float> left, right;

    ~State()
    {
        // The loader uses synth, so the join comes before the delete. Destroying a Synth mid-load
        // waits here until the load ends.
        if (loader.joinable())
            loader.join();
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

Synth::Synth(int sampleRate) : m_state(std::make_unique<State>())
{
    quietFluidsynth();
    State& s = *m_state;
    s.settings = new_fluid_settings();
    if (s.settings) {
        fluid_settings_setnum(s.settings, "synth.sample-rate", sampleRate);
        // The players move on with the frames rendered, so a song whose
        // output is late starts late instead of losing its first notes.
        fluid_settings_setstr(s.settings, "player.timing-source", "sample");
        s.synth = new_fluid_synth(s.settings);
    }
    if (!s.synth) {
        sound::enginelog::warnOnce(QStringLiteral("No MIDI synthesizer; MIDI files stay silent"));
        s.failed = true;
        return;
    }
    // Loading the font takes a while and holds the synthesizer meanwhile.
    sound::enginelog::debug(QStringLiteral("MIDI synthesizer made; its sound font loads"));
    // The capture of s by reference stays valid because State lives on the heap and its destructor
    // joins the thread.
    s.loader = std::thread([&s] {
        for (const char* path : kSoundFonts) {
            if (QFileInfo::exists(QString::fromLocal8Bit(path)) && fluid_synth_sfload(s.synth, path, 1) != FLUID_FAILED) {
                s.ready = true;
                return;
            }
        }
        sound::enginelog::warnOnce(QStringLiteral("No General MIDI sound font found; MIDI files stay silent"));
        s.failed = true;
    });
}

Synth::~Synth() = default;

bool Synth::ready() const
{
    return m_state->ready;
}

bool Synth::failed() const
{
    return m_state->failed;
}

fluid_player_t* Synth::newPlayer(const QByteArray& midiFile)
{
    if (!ready())
        return nullptr;
    fluid_player_t* player = new_fluid_player(m_state->synth);
    if (player)
        fluid_player_add_mem(player, midiFile.constData(), size_t(midiFile.size()));
    return player;
}

void Synth::removePlayer(fluid_player_t* player)
{
    if (!player)
        return;
    delete_fluid_player(player);
    // A channel of -1 means all channels.
    fluid_synth_all_notes_off(m_state->synth, -1);
}

void Synth::silence()
{
    // Unlike removePlayer's notes-off, this cuts every release too.
    if (ready())
        fluid_synth_all_sounds_off(m_state->synth, -1);
}

void Synth::reset()
{
    if (ready())
        fluid_synth_system_reset(m_state->synth);
}

bool Synth::sounding() const
{
    return ready() && fluid_synth_get_active_voice_count(m_state->synth) > 0;
}

void Synth::mixInto(float* stereo, int frames)
{
    if (!ready())
        return;
    State& s = *m_state;
    // For example, with frames = 256, each buffer holds 256 zeroed floats. Left frames are then
    // added into even indices of stereo and right frames into odd ones.
    s.left.assign(size_t(frames), 0.0f);
    s.right.assign(size_t(frames), 0.0f);
    fluid_synth_write_float(s.synth, frames, s.left.data(), 0, 1, s.right.data(), 0, 1);
    for (int i = 0; i < frames; ++i) {
        stereo[2 * i] += s.left[size_t(i)];
        stereo[2 * i + 1] += s.right[size_t(i)];
    }
}

} // namespace midisynth
