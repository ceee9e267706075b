#include "platform/sound/engine/mixer.h"

#include "platform/sound/engine/midisynth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace sound {

void Mailbox::addWave(Voice voice, std::shared_ptr<const Frames> frames)
{
    m_asked[voice].wave = std::move(frames);
}

void Mailbox::addSong(Voice voice, const QByteArray& midiFile)
{
    m_asked[voice].song = midiFile;
}

void Mailbox::transport(Voice voice, Transport command, Clock::time_point now)
{
    Command& given = m_asked[voice].command;
    if (given.removed)
        return;
    given.askedAt = now;
    if (command == Transport::Rewind) {
        given.rewound = true;
        given.last.reset();
        return;
    }
    given.last = command;
}

void Mailbox::remove(Voice voice, Clock::time_point now)
{
    // A voice made and removed between two looks never reaches the mixer.
    if (auto made = m_asked.find(voice); made != m_asked.end() && (made->second.wave || made->second.song)) {
        m_asked.erase(made);
        return;
    }
    Asked removed;
    removed.command.removed = true;
    removed.command.askedAt = now;
    m_asked[voice] = removed;
}

std::map<Voice, Asked> Mailbox::take()
{
    return std::exchange(m_asked, {});
}

namespace {

// A song's sound that is cut dies away over this many frames (5 ms).
constexpr Position kFade = kOutputRate / 200;

// Before anything: where a sound's making puts it (stopped at its start).
constexpr Position kBeforeAll = std::numeric_limits<Position>::min();

size_t slot(Position at)
{
    return size_t(at % Mixer::kKept) * 2;
}

} // namespace

const Mixer::Segment& Mixer::Wave::at(Position moment) const
{
    auto after = std::upper_bound(segments.begin(), segments.end(), moment,
                                  [](Position m, const Segment& s) { return m < s.from; });
    return after == segments.begin() ? segments.front() : *std::prev(after);
}

bool Mixer::Wave::soundsFrom(Position moment) const
{
    const Position length = this->length();
    if (const Segment& now = at(moment); now.playing && now.frameAt(moment, length) < length)
        return true;
    return std::any_of(segments.begin(), segments.end(), [&](const Segment& s) {
        return s.from > moment && s.playing && s.frame < length;
    });
}

bool Mixer::Song::ready() const
{
    return synth && synth->ready();
}

// Something to render: it plays, its notes die away, or a play waits.
bool Mixer::Song::soundsFrom() const
{
    if (!ready())
        return false;
    return playing || synth->sounding()
           || std::any_of(changes.begin(), changes.end(), [](const Change& c) { return c.command.last == Transport::Play; });
}

bool Mixer::Song::waitsForSynth() const
{
    if (!synth || ready() || synth->failed())
        return false;
    return playing || std::any_of(changes.begin(), changes.end(), [](const Change& c) { return c.command.last == Transport::Play; });
}

Mixer::Mixer() = default;

Mixer::~Mixer()
{
    for (auto& [voice, song] : m_songs) {
        if (song.synth)
            song.synth->removePlayer(song.player);
    }
}

Position Mixer::earliest() const
{
    // A song's kept frames reach back kKept from where it has rendered to.
    Position latest = m_end;
    for (const auto& [voice, song] : m_songs)
        latest = std::max(latest, song.made);
    return std::max({Position(0), latest - kKept, m_letGo});
}

std::optional<Position> Mixer::apply(std::map<Voice, Asked> asked, Moments moments)
{
    moments.soonest = std::clamp(moments.soonest, earliest(), m_end);
    moments.at = std::clamp(moments.at, moments.soonest, m_end);
    forgetGone();   // a new song may take the synthesizer of one that has gone

    std::vector<std::pair<Voice, const Command*>> commands;
    for (auto& [voice, a] : asked) {
        if (a.wave)
            m_waves[voice] = Wave{std::move(a.wave), {Segment{kBeforeAll}}, std::nullopt};
        if (a.song)
            m_songs.insert_or_assign(voice, makeSong(*a.song));
        if (a.command.given())
            commands.emplace_back(voice, &a.command);
    }
    std::stable_sort(commands.begin(), commands.end(),
                     [](const auto& x, const auto& y) { return x.second->askedAt < y.second->askedAt; });

    std::optional<Position> changed;
    for (const auto& [voice, command] : commands) {
        const Position at = place(command->askedAt, moments);
        bool changes = false;
        if (auto wave = m_waves.find(voice); wave != m_waves.end())
            changes = applyToWave(wave->second, *command, at);
        else if (auto song = m_songs.find(voice); song != m_songs.end())
            changes = applyToSong(song->second, *command, at);
        if (changes && at < m_end)
            changed = std::min(changed.value_or(at), at);
    }
    forgetGone();
    return changed;
}

// The moment a command asked at `askedAt` takes effect at. A command
// asked on its own takes effect at `at` and ties the moments of asking to
// the timeline; each command asked soon after it as long after it as it was
// asked after it, as long as that moment is still to come (not before
// `soonest`) and not unduly far ahead (see kTogether). No command takes
// effect before one that was placed before it.
Position Mixer::place(Clock::time_point askedAt, Moments moments)
{
    std::optional<Position> spaced;
    if (m_anchor && askedAt - m_lastAsked <= kTogether)
        spaced = m_anchor->at + framesIn(askedAt - m_anchor->when);
    if (!spaced || *spaced < moments.soonest || *spaced > moments.at + kMostAhead) {
        m_anchor = Anchor{moments.at, askedAt};
        spaced = moments.at;
    }
    m_lastAsked = std::max(m_lastAsked, askedAt);
    m_lastPlaced = std::max(m_lastPlaced, *spaced);
    return m_lastPlaced;
}

bool Mixer::applyToWave(Wave& wave, const Command& asked, Position at)
{
    const Position length = wave.length();
    const Segment now = wave.at(at);
    const Position before = now.frameAt(at, length);
    const bool wasPlaying = now.playing && before < length;
    Segment next{at, asked.rewound ? 0 : before, false, now.askedAt};
    if (asked.removed) {
        wave.removedAt = at;
    } else if (asked.last == Transport::Play) {
        next.playing = next.frame < length;
        next.askedAt = asked.askedAt;
    }
    // What was to change from `at` on gives way to the command (a stop of
    // a sound that waited too long, say): the mix from `at` on is made anew.
    const auto overtaken = std::erase_if(wave.segments, [at](const Segment& s) { return s.from != kBeforeAll && s.from >= at; });
    wave.segments.push_back(next);
    return overtaken > 0 || ((wasPlaying || next.playing) && !(wasPlaying && next.playing && next.frame == before));
}

bool Mixer::applyToSong(Song& song, const Command& asked, Position at)
{
    if (at >= song.made) {
        // Carried out when the song has rendered up to it.
        song.changes.push_back({at, asked});
        return false;
    }
    // Among what the song has rendered already: what it rendered from `at`
    // on is made anew when the command changes what sounds.
    const bool plays = asked.removed ? false
                       : asked.last  ? *asked.last == Transport::Play
                                     : !asked.rewound && song.playing;
    const bool startsOver = asked.rewound && song.started;
    const bool changes = song.ready()
                         && (song.playing != plays || (plays && startsOver) || (asked.removed && song.synth->sounding()));
    // Carried out first: a player removed after the cut would leave a note
    // of it sounding.
    carryOut(song, asked, at);
    if (changes)
        cut(song, at);
    return changes;
}

void Mixer::carryOut(Song& song, const Command& asked, Position at)
{
    if (asked.removed) {
        if (song.synth)
            song.synth->removePlayer(song.player);
        song.player = nullptr;
        song.playing = false;
        song.removedAt = at;
        return;
    }
    if (asked.rewound) {
        // A fluidsynth player does not start over from its end, so a song
        // that has played is rewound with a fresh player.
        if (song.started && song.player) {
            song.synth->removePlayer(song.player);
            song.player = song.synth->newPlayer(song.midi);
        }
        song.playing = song.started = false;
    }
    if (asked.last == Transport::Play) {
        song.playing = song.started = true;
        song.askedAt = asked.askedAt;
        if (song.player)
            fluid_player_play(song.player);
    } else if (asked.last == Transport::Stop) {
        song.playing = false;
        if (song.player)
            fluid_player_stop(song.player);
    }
}

// What the song rendered from `at` on dies away over kFade frames and is
// rendered anew from there.
void Mixer::cut(Song& song, Position at)
{
    for (Position p = at; p < song.made; ++p) {
        const float keep = p < at + kFade ? 1.0f - float(p - at) / float(kFade) : 0.0f;
        song.kept[slot(p)] *= keep;
        song.kept[slot(p) + 1] *= keep;
    }
    song.fadeUntil = std::min(at + kFade, song.made);
    song.heardUntil = std::min(song.heardUntil, song.fadeUntil);
    song.made = at;
    if (song.synth)
        song.synth->silence();
}

// Renders the song up to `to`, carrying out each change at its moment.
void Mixer::render(Song& song, Position to)
{
    while (song.made < to) {
        if (!song.changes.empty() && song.changes.front().at <= song.made) {
            carryOut(song, song.changes.front().command, song.made);
            song.changes.pop_front();
            continue;
        }
        Position until = std::min(to, song.made + kKept);
        if (!song.changes.empty())
            until = std::min(until, song.changes.front().at);
        renderFrames(song, until);
    }
    // A song that has played to its end no longer plays.
    if (song.playing && song.player && fluid_player_get_status(song.player) == FLUID_PLAYER_DONE)
        song.playing = false;
}

void Mixer::renderFrames(Song& song, Position until)
{
    // A song made before its synthesizer was ready gets its player now.
    if (song.ready() && !song.player && !song.removedAt) {
        song.player = song.synth->newPlayer(song.midi);
        if (song.player && song.playing)
            fluid_player_play(song.player);
    }
    for (Position p = std::max(song.made, song.fadeUntil); p < until; ++p)
        song.kept[slot(p)] = song.kept[slot(p) + 1] = 0.0f;
    if (song.ready() && (song.playing || song.synth->sounding())) {
        const int frames = int(until - song.made);
        static thread_local std::vector<float> made;
        made.assign(size_t(frames) * 2, 0.0f);
        song.synth->mixInto(made.data(), frames);
        for (int i = 0; i < frames; ++i) {
            const size_t kept = slot(song.made + i);
            song.kept[kept] += made[size_t(i) * 2];
            song.kept[kept + 1] += made[size_t(i) * 2 + 1];
        }
        song.heardUntil = until;
    }
    song.made = until;
}

void Mixer::mixInto(Position from, Position to, float* out)
{
    for (const auto& [voice, wave] : m_waves) {
        const Position length = wave.length();
        for (size_t i = 0; i < wave.segments.size(); ++i) {
            const Segment& s = wave.segments[i];
            if (!s.playing)
                continue;
            const Position start = std::max(from, s.from);
            const Position stop = i + 1 < wave.segments.size() ? std::min(to, wave.segments[i + 1].from) : to;
            // From its own moment on: never a frame before the sound's first.
            const Position first = s.frame + (start - s.from);
            const Position count = std::min(stop - start, length - first);
            if (count <= 0)
                continue;
            const float* source = wave.frames->data() + first * 2;
            float* target = out + (start - from) * 2;
            for (Position f = 0; f < count * 2; ++f)
                target[f] += source[f];
        }
    }
    for (const auto& [voice, song] : m_songs) {
        for (Position p = from; p < std::min(to, song.heardUntil); ++p) {
            out[(p - from) * 2] += song.kept[slot(p)];
            out[(p - from) * 2 + 1] += song.kept[slot(p) + 1];
        }
    }
}

void Mixer::mixAgain(Position from, std::vector<float>& out)
{
    from = std::clamp(from, earliest(), m_end);
    for (auto& [voice, song] : m_songs)
        render(song, m_end);
    out.assign(size_t(m_end - from) * 2, 0.0f);
    mixInto(from, m_end, out.data());
    forgetGone();
}

void Mixer::mixNext(int frames, std::vector<float>& out)
{
    const Position to = m_end + frames;
    for (auto& [voice, song] : m_songs)
        render(song, to);
    out.assign(size_t(frames) * 2, 0.0f);
    mixInto(m_end, to, out.data());
    m_end = to;
    // What no mix can reach any more is let go, for good: a mix taken back
    // later does not reach before it either.
    const Position before = m_letGo = earliest();
    for (auto& [voice, wave] : m_waves) {
        auto& s = wave.segments;
        const auto firstNeeded = std::upper_bound(s.begin(), s.end(), before,
                                                  [](Position m, const Segment& seg) { return m < seg.from; });
        if (firstNeeded - s.begin() > 1)
            s.erase(s.begin(), std::prev(firstNeeded));
    }
    forgetGone();
}

void Mixer::takeBack(Position to)
{
    m_end = std::clamp(to, earliest(), m_end);
}

// Voices removed before what any mix can reach. A removed song's
// synthesizer goes as soon as it has fallen silent, kept for the next song
// (it has loaded its sound font); what the song rendered stays until no mix
// can reach it.
void Mixer::forgetGone()
{
    const Position before = earliest();
    std::erase_if(m_waves, [&](const auto& w) { return w.second.removedAt && *w.second.removedAt <= before; });
    for (auto it = m_songs.begin(); it != m_songs.end();) {
        Song& song = it->second;
        if (!song.removedAt || !song.changes.empty()) {
            ++it;
            continue;
        }
        // One still loading its sound font waits for the load to end:
        // letting it go would wait for that here.
        const bool loading = song.synth && !song.synth->ready() && !song.synth->failed();
        if (song.synth && !loading && !song.synth->sounding()) {
            if (!m_spareSynth && !song.synth->failed()) {
                song.synth->reset();
                m_spareSynth = std::move(song.synth);
            }
            song.synth.reset();
        }
        if (!song.synth && *song.removedAt <= before && song.heardUntil <= before)
            it = m_songs.erase(it);
        else
            ++it;
    }
}

Mixer::Song Mixer::makeSong(const QByteArray& midi)
{
    Song song;
    song.midi = midi;
    song.synth = m_spareSynth ? std::move(m_spareSynth) : std::make_unique<midisynth::Synth>(kOutputRate);
    song.kept.assign(size_t(kKept) * 2, 0.0f);
    song.made = song.fadeUntil = song.heardUntil = m_end;
    return song;
}

bool Mixer::sounding() const
{
    return std::any_of(m_waves.begin(), m_waves.end(), [this](const auto& w) { return w.second.soundsFrom(m_end); })
           || std::any_of(m_songs.begin(), m_songs.end(), [](const auto& s) { return s.second.soundsFrom(); });
}

bool Mixer::playing() const
{
    return sounding() || waitsForSynth();
}

bool Mixer::waitsForSynth() const
{
    return std::any_of(m_songs.begin(), m_songs.end(), [](const auto& s) { return s.second.waitsForSynth(); });
}

bool Mixer::dropAskedBefore(Clock::time_point cutoff)
{
    bool dropped = false;
    for (auto& [voice, wave] : m_waves) {
        const Position length = wave.length();
        auto& s = wave.segments;
        for (Segment& later : s) {
            if (later.from > m_end && later.playing && later.frame < length && later.askedAt < cutoff) {
                later.playing = false;
                dropped = true;
            }
        }
        auto now = std::prev(std::upper_bound(s.begin(), s.end(), m_end,
                                              [](Position m, const Segment& seg) { return m < seg.from; }));
        if (!now->playing || now->frameAt(m_end, length) >= length || now->askedAt >= cutoff)
            continue;
        const Segment stopped{m_end, now->frameAt(m_end, length), false, now->askedAt};
        if (now->from == m_end)
            *now = stopped;
        else
            s.insert(std::next(now), stopped);
        dropped = true;
    }
    for (auto& [voice, song] : m_songs) {
        for (Change& change : song.changes) {
            if (change.command.last == Transport::Play && change.command.askedAt < cutoff) {
                change.command.last = Transport::Stop;
                dropped = true;
            }
        }
        if (song.playing && song.askedAt < cutoff) {
            song.playing = false;
            if (song.player)
                fluid_player_stop(song.player);
            dropped = true;
        }
    }
    return dropped;
}

} // namespace sound
