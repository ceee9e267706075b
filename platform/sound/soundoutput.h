#pragma once
// The process's one sound output: a PulseAudio playback stream fed by a
// thread of its own, which mixes every sound that plays (the WAV cues and
// the MIDI synthesizer, platform/sound/mixer.h). The user-interface thread
// only hands it commands, so no call here waits for the sound server, the
// synthesizer or the output thread, however busy the machine is.
//
// The thread talks to the server with PulseAudio's asynchronous API on a
// main loop of its own, so nothing there waits on the server either: a
// server that does not answer a connection within a few seconds, or stops
// taking sound while some plays, is left and tried again later, and the
// thread keeps taking commands all the while.
//
// The server holds a deep buffer of what is to play, so that a thread held
// up by a busy machine leaves no hole in a sound; a command that changes
// what sounds is mixed in again from just ahead of what the server is
// playing and written over what it holds, so a new sound starts at once.
//
// A sound that is asked for plays, late rather than never: while no sound
// server can be reached (none running yet, one that went away, or one that
// hangs) the output tries again every half second and the sound waits. A
// sound that has waited for a minute is dropped, so a server that comes
// back much later does not bring a burst of stale sounds.
//
// At the end of the process (when the application object goes, else when
// the static objects do) the thread is stopped; the end waits for it at
// most a second, and nothing is logged from it after that.
#include "platform/sound/soundfile.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace sound::output {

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

// How long a sound may wait for a server before it is dropped (a minute);
// tests shorten it.
void setWaitLimit(std::chrono::milliseconds limit);

// Stops the output's thread (see above); later commands do nothing.
void finish();

} // namespace sound::output
