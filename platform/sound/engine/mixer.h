#pragma once
// The mix of every sound the output plays, as a timeline of frames that is
// written ahead and can be written again. The output keeps a deep buffer at
// the sound server, so that a stall of its thread leaves no hole in a sound;
// a command that changes what sounds is therefore mixed in again from a
// moment just ahead of what the server is playing, and that mix is written
// over what the server holds.
//
// Every command takes effect at the moment of the timeline that matches
// when it was asked: a command asked d ms after another sounds d ms after
// it, however the output's thread happened to take the two (together, or
// one by one), as long as that moment is still to come at the server. Such
// a moment may lie beyond what has been mixed so far; the command then
// waits there, and takes effect as the mix reaches it.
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
#include <deque>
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

// The frames a stretch of time takes on the timeline, exact to the frame
// for any stretch (no product that overflows).
inline Position framesIn(Clock::duration d)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return Position(us / 1000000 * kOutputRate + us % 1000000 * kOutputRate / 1000000);
}

enum class Transport { Rewind, Play, Stop };

// A voice's transport commands and its removal, run together: commands
// taken together take effect at one moment, that of the last of them, so a
// run of them comes down to whether the voice was rewound and which of Play
// and Stop came after that.
struct Command {
    bool rewound = false;
    std::optional<Transport> last;        // Play or Stop, after any rewind
    bool removed = false;
    Clock::time_point askedAt{};          // when the last of them was asked
    bool given() const { return rewound || last || removed; }
};

// What was asked of one voice since the output last looked: its making and
// its commands.
struct Asked {
    std::shared_ptr<const Frames> wave;   // made as a sound
    std::optional<QByteArray> song;       // made as a song (a MIDI file)
    Command command;
};

class Mailbox {
public:
    void addWave(Voice voice, std::shared_ptr<const Frames> frames);
    void addSong(Voice voice, const QByteArray& midiFile);
    void transport(Voice voice, Transport command, Clock::time_point now);
    void remove(Voice voice, Clock::time_point now);

    // Everything asked since the last take, by voice.
    std::map<Voice, Asked> take();
    size_t size() const { return m_asked.size(); }

private:
    std::map<Voice, Asked> m_asked;
};

// Where on the timeline commands taken now can take effect. `at`: just
// ahead of what the server is about to play, where a command asked after a
// quiet spell takes effect; `soonest`: the earliest a command may take
// effect to keep its spacing to the one before (what the server has not
// begun to play yet, give or take). Both end() when no server holds sound.
struct Moments {
    Position at = 0;
    Position soonest = 0;
};

class Mixer {
public:
    // A song's sound is kept this long, to be mixed in again.
    static constexpr Position kKept = kOutputRate;
    // A command asked within kTogether of the one before it keeps its
    // spacing to it, as long as that puts it at most kMostAhead beyond `at`
    // (as far as the output's buffer reaches: the thread was held up for
    // no longer). Otherwise it takes effect at `at`, and the spacing of the
    // commands after it is counted from there: a cue asked on its own comes
    // as soon as it can, whatever happened to the ones long before it.
    static constexpr Clock::duration kTogether = std::chrono::milliseconds(100);
    static constexpr Position kMostAhead = kOutputRate * 2 / 5;

    Mixer();
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Where the mix has come to: the next frame mixNext() gives.
    Position end() const { return m_end; }
    // The earliest moment the mix can be made again from.
    Position earliest() const;

    // Takes the commands, each at the moment of the timeline it was asked
    // at (see Moments). The first moment before end() whose sound they
    // changed, if any: mixAgain() gives the mix from there as it now stands.
    std::optional<Position> apply(std::map<Voice, Asked> asked, Moments moments);
    // The frames from `from` to end(), as they now stand.
    void mixAgain(Position from, std::vector<float>& out);
    // The next `frames` frames; end() moves on by as many.
    void mixNext(int frames, std::vector<float>& out);
    // Takes the mix back to `to` (no earlier than earliest()): what was
    // mixed from there on never sounded and is mixed again next.
    void takeBack(Position to);

    // Something to mix from end() on, now or at a moment still to come.
    bool sounding() const;
    // Sounding, or a song that is to play once its synthesizer is ready.
    bool playing() const;
    // A song waits for its synthesizer to load its sound font.
    bool waitsForSynth() const;
    // Stops every voice whose play was asked before `cutoff`; true when
    // that silenced something still to sound.
    bool dropAskedBefore(Clock::time_point cutoff);

private:
    // From `from` on, a sound stands at `frame` and, if playing, moves on
    // with the timeline to its end.
    struct Segment {
        Position from = 0;
        Position frame = 0;
        bool playing = false;
        Clock::time_point askedAt{};   // of its play
        Position frameAt(Position at, Position length) const
        {
            return playing ? std::min(length, frame + (at - from)) : frame;
        }
    };
    struct Wave {
        std::shared_ptr<const Frames> frames;
        // From its making on, in the order of their moments; the first is
        // its making, stopped at its start.
        std::vector<Segment> segments;
        std::optional<Position> removedAt;
        Position length() const { return Position(frames->size() / 2); }
        const Segment& at(Position moment) const;
        bool soundsFrom(Position moment) const;
    };
    // A command to a song, at its moment.
    struct Change {
        Position at = 0;
        Command command;
    };
    // A song renders on a synthesizer of its own, so that a change to one
    // song cuts nothing of another; its sound is kept for kKept frames.
    struct Song {
        QByteArray midi;
        std::unique_ptr<midisynth::Synth> synth;
        _fluid_player_t* player = nullptr;   // made once the synthesizer is ready
        bool playing = false;                // as of `made`
        bool started = false;                // played since it was last rewound
        Clock::time_point askedAt{};         // of its play
        std::vector<float> kept;             // its frames, by position modulo kKept
        Position made = 0;                   // rendered up to here
        Position fadeUntil = 0;              // kept holds a cut's fade up to here
        Position heardUntil = 0;             // nothing but silence rendered from here on
        std::deque<Change> changes;          // at `made` or later, in order
        std::optional<Position> removedAt;
        bool ready() const;
        bool soundsFrom() const;
        bool waitsForSynth() const;
    };

    Position place(Clock::time_point askedAt, Moments moments);
    bool applyToWave(Wave& wave, const Command& command, Position at);
    bool applyToSong(Song& song, const Command& command, Position at);
    void carryOut(Song& song, const Command& command, Position at);
    void cut(Song& song, Position at);
    void render(Song& song, Position to);
    void renderFrames(Song& song, Position to);
    void mixInto(Position from, Position to, float* out);
    void forgetGone();
    Song makeSong(const QByteArray& midi);

    Position m_end = 0;
    // How moments of asking map to the timeline: the command asked at
    // `when` took effect at `at`.
    struct Anchor {
        Position at = 0;
        Clock::time_point when{};
    };
    std::optional<Anchor> m_anchor;
    Clock::time_point m_lastAsked{};
    Position m_lastPlaced = 0;
    // No mix reaches back before here: what lay before it is let go.
    Position m_letGo = 0;
    std::map<Voice, Wave> m_waves;
    std::map<Voice, Song> m_songs;
    // The synthesizer of a song that has gone, kept for the next song (it
    // has loaded its sound font).
    std::unique_ptr<midisynth::Synth> m_spareSynth;
};

} // namespace sound
