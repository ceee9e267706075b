#pragma once
// The process's one sound output: a PulseAudio playback stream fed by a
// thread of its own, which mixes every sound that plays (the WAV cues and
// the MIDI synthesizer). The user-interface thread only hands it commands,
// so no call here waits for the sound server, the synthesizer or the
// output thread, however busy the machine is.
//
// A sound that is asked for plays, late rather than never: while no sound
// server can be reached (none running yet, or one that went away) the
// output tries again every half second and the sound waits. A sound still
// waiting after a minute is dropped, so a server that comes back much later
// does not bring a burst of stale sounds.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace sound {

constexpr int kOutputRate = 44100;

// Sound ready to mix: interleaved stereo frames at kOutputRate, -1..1.
using Frames = std::vector<float>;

// Reads a sound file whole (WAV, or another format libsndfile reads) and
// converts it to Frames. Null, with the reason in `problem`, when the file
// cannot be read as sound.
std::shared_ptr<const Frames> decode(const QString& fileName, QString* problem);

namespace output {

using Voice = unsigned long long;

// A sound to play: stopped at its start until told otherwise.
Voice addWave(std::shared_ptr<const Frames> frames);
// A MIDI file on the synthesizer: stopped at its start until told otherwise.
Voice addSong(const QByteArray& midiFile);

// Back to the start; a sounding voice falls silent.
void rewind(Voice voice);
// Plays on from where it stands; at its end it does nothing until rewound.
void play(Voice voice);
// Halts where it stands.
void stop(Voice voice);
// Forgets it; it falls silent.
void remove(Voice voice);

// Connects to the sound server ahead of the first sound, if it can.
void prepare();

} // namespace output
} // namespace sound
