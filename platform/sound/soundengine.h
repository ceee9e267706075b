#pragma once
// What passes between the sound player control (platform/sound/soundplayer.h)
// and the sound module, libmirelak-sound.so (platform/sound/engine/), the one
// part of the program that uses PulseAudio, libsndfile and fluidsynth. The
// module is loaded by the thread that first opens a sound (platform/modules.h);
// the program itself links none of those libraries.
//
// The engine is the process's one sound output: a thread of its own mixes
// every sound that plays into one PulseAudio stream. Its calls only hand
// over commands: none waits for the sound server, the synthesizer or the
// output's thread (see platform/sound/engine/output.cpp).
#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <chrono>

namespace sound {

using Voice = unsigned long long;

class Engine {
public:
    virtual ~Engine() = default;

    // A sound file (WAV, or another format libsndfile reads) as a sound to
    // play, stopped at its start. A file is read once per process, as long
    // as it keeps its size and time of change. 0, with the reason in
    // `problem`, when it cannot be read as sound.
    virtual Voice addWave(const QString& fileName, QString* problem) = 0;
    // A MIDI file on the synthesizer, stopped at its start.
    virtual Voice addSong(const QByteArray& midiFile) = 0;

    // Back to the start; a sounding voice falls silent.
    virtual void rewind(Voice voice) = 0;
    // Plays on from where it stands; at its end it does nothing until rewound.
    virtual void play(Voice voice) = 0;
    // Halts where it stands.
    virtual void stop(Voice voice) = 0;
    // Forgets it; it falls silent.
    virtual void remove(Voice voice) = 0;

    // Connects to the sound server ahead of the first sound, if it can.
    virtual void prepare() = 0;
    // How long a sound may wait for a server before it is dropped (a
    // minute); tests shorten it.
    virtual void setWaitLimit(std::chrono::milliseconds limit) = 0;
    // Stops the output's thread; later commands do nothing. (It stops by
    // itself when the application object goes.)
    virtual void finish() = 0;
};

// How the engine reports: through the program's sound log (soundlog.h).
struct Log {
    void (*warnOnce)(const QString& text) = nullptr;
    const QLoggingCategory& (*category)() = nullptr;
};

// The module's entry point: the process's one engine, the same at each call
// (the log of the first call counts).
using MakeEngine = Engine*(const Log& log);
inline constexpr char engineModule[] = "sound";
inline constexpr char engineEntryPoint[] = "mirelak_sound_engine";

} // namespace sound
