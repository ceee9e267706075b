#pragma once
// The mix of every sound the output plays, as a timeline of frames that is
// written ahead and can be written again. The output keeps a deep buffer at
// the sound server, so that a stall of its thread leaves no hole in a sound;
// a command that changes what sounds is therefore mixed in again from a
// moment just ahead of what the server is playing, and that mix is written
// over what the server holds.
//
// Commands reach the mixer through a Mailbox: every voice's commands since
// the output last looked, run together, so that what waits is bounded by
// the number of voices however many commands come. Plain code that knows
// nothing of a sound server; the output's thread owns both.
#include "platform/sound/engine/soundfile.h"
#include "platform/sound/soundengine.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct _fluid_player_t;
namespace midisynth {
class Synth;
}

namespace sound {

using Position = std::int64_t;   // a frame of the output's timeline
using Clock = std::chrono::steady_clock;

// The frames a stretch of time takes on the timeline.
inline Position framesIn(Clock::duration d)
{
    return Position(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) * kOutputRate / 1000000;
}

enum class Transport { Rewind, Play, Stop };

// What was asked of one voice since the output last looked: its making,
// its transport commands and its removal. Commands taken together take
// effect at one moment, so a run of them comes down to whether the voice
// was rewound and which of Play and Stop came after that.
struct Asked {
    std::shared_ptr<const Frames> wave;   // made as a sound
    std::optional<QByteArray> song;       // made as a song (a MIDI file)
    bool rewound = false;
    std::optional<Transport> last;        // Play or Stop, after any rewind
    Clock::time_point playAskedAt{};
    bool removed = false;
};

class Mailbox {
public:
    void addWave(Voice voice, std::shared_ptr<const Frames> frames);
    void addSong(Voice voice, const QByteArray& midiFile);
    void transport(Voice voice, Transport command, Clock::time_point now);
    void remove(Voice voice);

    // Everything asked since the last take, by voice.
    std::map<Voice, Asked> take();
    size_t size() const { return m_asked.size(); }

private:
    std::map<Voice, Asked> m_asked;
};

class Mixer {
public:
    // The synthesizer's sound is kept this long, to be mixed in again.
    static constexpr Position kKept = kOutputRate;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Where the mix has come to: the next frame mixNext() gives.
    Position end() const { return m_end; }
    // The earliest moment commands can still take effect at.
    Position earliest() const { return std::max(m_lastAt, m_end - kKept); }

    // Takes the commands as if they came at the moment `at` (clamped to
    // earliest()..end()). True when that changed what sounds from `at` to
    // end(): mixAgain() gives it as it now stands. Sounds asked to play
    // keep the spacing they were asked with: the first asked plays from
    // `at`, each later one as long after it as it was asked after it.
    bool apply(std::map<Voice, Asked> asked, Position at);
    // The frames from `from` (the moment of the last apply()) to end(),
    // as they now stand.
    void mixAgain(Position from, std::vector<float>& out);
    // The next `frames` frames; end() moves on by as many.
    void mixNext(int frames, std::vector<float>& out);
    // Takes the mix back to `to` (no earlier than earliest()): what was
    // mixed from there on never sounded and is mixed again next.
    void takeBack(Position to);

    // Something to mix from end() on.
    bool sounding() const;
    // A voice is playing or waits to: a sound, or a song once the
    // synthesizer is ready.
    bool playing() const;
    // A song plays as soon as the synthesizer has loaded its sound font.
    bool waitsForSynth() const;
    // Gives the songs that were made before the synthesizer was ready
    // their players.
    void makePlayers();
    // Stops every voice whose play was asked before `cutoff`.
    void dropAskedBefore(Clock::time_point cutoff);

private:
    struct Wave {
        std::shared_ptr<const Frames> frames;
        // At the moment `from` the sound stood at frame `frame`; if playing,
        // it moves on with the timeline to its end.
        Position from = 0;
        Position frame = 0;
        bool playing = false;
        Clock::time_point askedAt{};
        Position length() const { return Position(frames->size() / 2); }
        Position frameAt(Position at) const { return playing ? std::min(length(), frame + at - from) : frame; }
    };
    struct Song {
        QByteArray midi;
        _fluid_player_t* player = nullptr;   // made once the synthesizer is ready
        bool playing = false;
        bool started = false;                // played since it was last rewound
        Clock::time_point askedAt{};
    };

    bool applyToWave(Wave& wave, const Asked& asked, Position at);
    bool applyToSong(Song& song, const Asked& asked);
    void cutSynth();
    bool songSounding() const;
    void mixWaves(Position from, Position to, float* out) const;
    void renderSynth(Position from, int frames);

    Position m_end = 0;
    Position m_lastAt = 0;
    std::map<Voice, Wave> m_waves;
    std::map<Voice, Song> m_songs;
    std::unique_ptr<midisynth::Synth> m_synth;
    std::vector<float> m_synthKept;   // the synthesizer's frames, by position modulo kKept
    bool m_synthCut = false;          // its frames from the last apply() on are to be made anew
};

} // namespace sound
