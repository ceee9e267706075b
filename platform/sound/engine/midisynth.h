#pragma once
// The software synthesizer (fluidsynth) that renders the process's MIDI
// files into the sound output. It is used on the sound output's thread
// only (platform/sound/engine/mixer.h); nothing on the user-interface thread
// touches it. Its General MIDI sound font loads on a thread of its own, so
// the output goes on mixing the other sounds meanwhile.
#include <QByteArray>

#include <memory>

struct _fluid_player_t;

namespace midisynth {

class Synth {
public:
    // Starts loading the sound font; renders at the given rate.
    explicit Synth(int sampleRate);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // True once the sound font has loaded; false while it loads and for
    // good when there is none (then MIDI files stay silent, with a warning).
    bool ready() const;
    // True when it will never be ready.
    bool failed() const;

    // A player of one MIDI file, stopped at its start (only when ready).
    _fluid_player_t* newPlayer(const QByteArray& midiFile);
    // Removes a player and lets the notes it left sounding die away.
    void removePlayer(_fluid_player_t* player);

    // Every note falls silent at once, its release cut.
    void silence();
    // Silent, and every channel as a new synthesizer's (for another song).
    void reset();

    // Something to render: a player playing or notes still sounding.
    bool sounding() const;
    // Renders the next frames, adding them into interleaved stereo.
    void mixInto(float* stereo, int frames);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace midisynth
