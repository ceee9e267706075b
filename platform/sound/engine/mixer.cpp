#include "platform/sound/engine/mixer.h"

#include "platform/sound/engine/midisynth.h"

#include <fluidsynth.h>

#include <algorithm>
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
    Asked& asked = m_asked[voice];
    if (asked.removed)
        return;
    if (command == Transport::Rewind) {
        asked.rewound = true;
        asked.last.reset();
        return;
    }
    asked.last = command;
    if (command == Transport::Play)
        asked.playAskedAt = now;
}

void Mailbox::remove(Voice voice)
{
    // A voice made and removed between two looks never reaches the mixer.
    if (auto made = m_asked.find(voice); made != m_asked.end() && (made->second.wave || made->second.song)) {
        m_asked.erase(made);
        return;
    }
    Asked removed;
    removed.removed = true;
    m_asked[voice] = removed;
}

std::map<Voice, Asked> Mailbox::take()
{
    return std::exchange(m_asked, {});
}

namespace {

// A song's sound that is cut dies away over this many frames (5 ms).
constexpr Position kFade = kOutputRate / 200;

} // namespace

Mixer::Mixer() : m_synthKept(size_t(kKept) * 2, 0.0f) {}

Mixer::~Mixer()
{
    for (auto& [voice, song] : m_songs)
        m_synth->removePlayer(song.player);
}

bool Mixer::apply(std::map<Voice, Asked> asked, Position at)
{
    at = std::clamp(at, earliest(), m_end);
    m_lastAt = at;
    bool changed = false;

    for (auto& [voice, a] : asked) {
        if (a.wave)
            m_waves[voice] = Wave{a.wave, at};
        if (a.song) {
            if (!m_synth)
                m_synth = std::make_unique<midisynth::Synth>(kOutputRate);
            m_songs[voice] = Song{*a.song, m_synth->newPlayer(*a.song)};
        }
    }

    // A change to a song cuts what the synthesizer has made from `at` on;
    // it is made anew, with the change, by mixAgain().
    const bool songChanges = std::any_of(asked.begin(), asked.end(), [this](const auto& entry) {
        const auto song = m_songs.find(entry.first);
        return song != m_songs.end() && (song->second.playing || entry.second.last == Transport::Play);
    });
    if (songChanges && at < m_end && !m_synthCut) {
        m_synth->silence();
        m_synthCut = true;
        changed = true;
    }

    // Sounds asked to play together keep the spacing they were asked with:
    // the first takes effect at `at`, each later one as long after it as it
    // was asked after it (the output's thread may have been held up while
    // both were asked).
    std::optional<Clock::time_point> firstPlay;
    for (const auto& [voice, a] : asked) {
        if (a.last == Transport::Play && (!firstPlay || a.playAskedAt < *firstPlay))
            firstPlay = a.playAskedAt;
    }
    const auto atFor = [&](const Asked& a) { return a.last == Transport::Play ? at + framesIn(a.playAskedAt - *firstPlay) : at; };

    for (auto& [voice, a] : asked) {
        if (auto wave = m_waves.find(voice); wave != m_waves.end()) {
            changed |= applyToWave(wave->second, a, atFor(a));
            if (a.removed)
                m_waves.erase(wave);
        } else if (auto song = m_songs.find(voice); song != m_songs.end()) {
            changed |= applyToSong(song->second, a);
            if (a.removed)
                m_songs.erase(song);
        }
    }
    return changed;
}

bool Mixer::applyToWave(Wave& wave, const Asked& asked, Position at)
{
    const Position before = wave.frameAt(at);
    const bool wasPlaying = wave.playing && before < wave.length();
    if (asked.removed)
        return wasPlaying;
    if (!asked.rewound && !asked.last)
        return false;
    const Position frame = asked.rewound ? 0 : before;
    const bool playing = asked.last == Transport::Play && frame < wave.length();
    if (asked.last == Transport::Play)
        wave.askedAt = asked.playAskedAt;
    wave.from = at;
    wave.frame = frame;
    wave.playing = playing;
    return (wasPlaying || playing) && !(wasPlaying && playing && frame == before);
}

bool Mixer::applyToSong(Song& song, const Asked& asked)
{
    const bool wasPlaying = song.playing;
    if (asked.removed) {
        m_synth->removePlayer(song.player);
        song.player = nullptr;
        return wasPlaying;
    }
    if (asked.rewound) {
        // A fluidsynth player cannot start over once it has reached its end,
        // so a song that has played is rewound with a fresh player.
        if (song.started && song.player) {
            m_synth->removePlayer(song.player);
            song.player = m_synth->newPlayer(song.midi);
        }
        song.playing = false;
        song.started = false;
    }
    if (asked.last == Transport::Play) {
        song.playing = true;
        song.started = true;
        song.askedAt = asked.playAskedAt;
        if (song.player)
            fluid_player_play(song.player);
    } else if (asked.last == Transport::Stop) {
        song.playing = false;
        if (song.player)
            fluid_player_stop(song.player);
    }
    return wasPlaying || song.playing;
}

void Mixer::mixWaves(Position from, Position to, float* out) const
{
    for (const auto& [voice, wave] : m_waves) {
        if (!wave.playing)
            continue;
        const Position start = std::max(from, wave.from);
        const Position first = wave.frame + (start - wave.from);
        const Position count = std::min(to - start, wave.length() - first);
        if (count <= 0)
            continue;
        const float* source = wave.frames->data() + first * 2;
        float* target = out + (start - from) * 2;
        for (Position i = 0; i < count * 2; ++i)
            target[i] += source[i];
    }
}

// Adds the synthesizer's next frames into what is kept from `from` on.
void Mixer::renderSynth(Position from, int frames)
{
    if (!m_synth || !m_synth->ready())
        return;
    static thread_local std::vector<float> made;
    made.assign(size_t(frames) * 2, 0.0f);
    m_synth->mixInto(made.data(), frames);
    for (int i = 0; i < frames; ++i) {
        const size_t kept = size_t((from + i) % kKept) * 2;
        m_synthKept[kept] += made[size_t(i) * 2];
        m_synthKept[kept + 1] += made[size_t(i) * 2 + 1];
    }
}

void Mixer::mixAgain(Position from, std::vector<float>& out)
{
    from = std::clamp(from, earliest(), m_end);
    const Position frames = m_end - from;
    out.assign(size_t(frames) * 2, 0.0f);
    mixWaves(from, m_end, out.data());
    if (m_synthCut) {
        for (Position i = 0; i < frames; ++i) {
            const size_t kept = size_t((from + i) % kKept) * 2;
            const float keep = i < kFade ? 1.0f - float(i) / float(kFade) : 0.0f;
            m_synthKept[kept] *= keep;
            m_synthKept[kept + 1] *= keep;
        }
        renderSynth(from, int(frames));
        m_synthCut = false;
    }
    for (Position i = 0; i < frames; ++i) {
        const size_t kept = size_t((from + i) % kKept) * 2;
        out[size_t(i) * 2] += m_synthKept[kept];
        out[size_t(i) * 2 + 1] += m_synthKept[kept + 1];
    }
}

void Mixer::mixNext(int frames, std::vector<float>& out)
{
    out.assign(size_t(frames) * 2, 0.0f);
    mixWaves(m_end, m_end + frames, out.data());
    for (int i = 0; i < frames; ++i) {
        const size_t kept = size_t((m_end + i) % kKept) * 2;
        m_synthKept[kept] = m_synthKept[kept + 1] = 0.0f;
    }
    if (songSounding())
        renderSynth(m_end, frames);
    for (int i = 0; i < frames; ++i) {
        const size_t kept = size_t((m_end + i) % kKept) * 2;
        out[size_t(i) * 2] += m_synthKept[kept];
        out[size_t(i) * 2 + 1] += m_synthKept[kept + 1];
    }
    m_end += frames;
}

void Mixer::takeBack(Position to)
{
    m_end = std::clamp(to, earliest(), m_end);
}

bool Mixer::songSounding() const
{
    if (!m_synth || !m_synth->ready())
        return false;
    if (m_synth->sounding())
        return true;
    return std::any_of(m_songs.begin(), m_songs.end(), [](const auto& s) {
        return s.second.player && fluid_player_get_status(s.second.player) == FLUID_PLAYER_PLAYING;
    });
}

bool Mixer::sounding() const
{
    const bool wave = std::any_of(m_waves.begin(), m_waves.end(), [this](const auto& w) {
        return w.second.playing && w.second.frameAt(m_end) < w.second.length();
    });
    return wave || songSounding();
}

bool Mixer::playing() const
{
    const bool song = std::any_of(m_songs.begin(), m_songs.end(), [](const auto& s) { return s.second.playing; });
    return song || sounding();
}

bool Mixer::waitsForSynth() const
{
    if (!m_synth || m_synth->ready() || m_synth->failed())
        return false;
    return std::any_of(m_songs.begin(), m_songs.end(), [](const auto& s) { return s.second.playing; });
}

void Mixer::makePlayers()
{
    if (!m_synth || !m_synth->ready())
        return;
    for (auto& [voice, song] : m_songs) {
        if (song.player)
            continue;
        song.player = m_synth->newPlayer(song.midi);
        if (song.player && song.playing)
            fluid_player_play(song.player);
    }
}

void Mixer::dropAskedBefore(Clock::time_point cutoff)
{
    for (auto& [voice, wave] : m_waves) {
        if (wave.playing && wave.askedAt < cutoff) {
            wave.frame = wave.frameAt(m_end);
            wave.from = m_end;
            wave.playing = false;
        }
    }
    for (auto& [voice, song] : m_songs) {
        if (song.playing && song.askedAt < cutoff) {
            song.playing = false;
            if (song.player)
                fluid_player_stop(song.player);
        }
    }
}

} // namespace sound
