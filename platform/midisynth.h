#pragma once
// MIDI files played on one software synthesizer (fluidsynth) shared by the
// whole process. The synthesizer is made when the first song is; its sound
// font and its audio output are set up on a thread of their own, so no call
// here waits for a sound device. Without a sound font or a sound device the
// songs stay silent.
#include <QByteArray>

struct _fluid_player_t;

namespace midisynth {

// True when data starts like a Standard MIDI File.
bool looksLikeMidi(const QByteArray& data);

// One MIDI file on the shared synthesizer. The calls return at once (the
// first song made also makes the synthesizer, a matter of milliseconds).
class Song {
public:
    explicit Song(const QByteArray& midiFile);
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    // Back to the start; a sounding song falls silent.
    void rewind();
    // Plays on from the current position; after the end it does nothing
    // until rewound.
    void play();
    // Halts at the current position; play() goes on from there.
    void pause();

private:
    QByteArray m_data;
    _fluid_player_t* m_player = nullptr;
    bool m_started = false;   // played since it was last rewound
};

} // namespace midisynth
