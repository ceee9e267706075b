// The sound module's engine (platform/sound/soundengine.h): the process's
// one sound output, a PulseAudio playback stream fed by a thread of its
// own, which mixes every sound that plays (the WAV cues and the MIDI
// synthesizer, mixer.h). The calling thread only hands it commands, so no
// call waits for the sound server, the synthesizer or the output thread,
// however busy the machine is.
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
#include "platform/sound/soundengine.h"

#include "platform/sound/engine/enginelog.h"
#include "platform/sound/engine/mixer.h"
#include "platform/sound/engine/soundfile.h"

#include <QCoreApplication>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace sound {

namespace {

using namespace std::chrono_literals;

constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, kOutputRate, 2};
constexpr int kFrameBytes = 4;
// The server holds this much sound ahead of what it plays: the output's
// thread can be held up for nearly as long without a hole in the sound.
constexpr auto kBuffered = 400ms;
// The server asks for more sound in steps of this, and keeps its own
// latency to about as much.
constexpr auto kStep = 10ms;
// A command after a quiet spell takes effect this far ahead of what the
// server is about to play; one that keeps its spacing to the one before it
// may take effect as soon as kSoonest ahead.
constexpr auto kAhead = 10ms;
constexpr auto kSoonest = 2ms;
// A stream that has run dry loses about a step of what it is given first
// (the server's buffers start again); that much silence goes first.
constexpr auto kLeadIn = 20ms;
constexpr auto kRetryEvery = 500ms;
// A server that takes this long to answer a connection, or to ask for more
// sound while some plays, is taken for hung: it is left and tried again.
constexpr auto kAnswerLimit = 3s;
// Sound is written over what the server holds only while the server has
// asked for sound this recently; else it waits for the server's next word.
constexpr auto kFresh = 100ms;
// A stream without sound for this long is closed (it would keep the sound
// card awake); the next sound opens a new one.
constexpr auto kIdleClose = 10s;
// How long the end of the process waits for the thread.
constexpr auto kEndLimit = 1s;
constexpr auto kDefaultWaitLimit = 60s;

uint32_t bytesIn(Clock::duration d)
{
    return uint32_t(framesIn(d) * kFrameBytes);
}

QString withReason(const char* text, int error)
{
    return QString::fromLatin1(text).arg(QString::fromLocal8Bit(pa_strerror(error)));
}

class Output {
public:
    static Output& instance();

    // Hands a change of the mailbox to the thread; nothing once finished.
    template<typename Change>
    void post(Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            change(m_mailbox);
        }
        wake();
    }

    void askToPrepare()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            m_prepare = true;
        }
        wake();
    }

    Voice newVoice() { return m_nextVoice++; }
    void setWaitLimit(std::chrono::milliseconds limit)
    {
        m_waitLimit = limit.count();
        wake();
    }

    void finish();

private:
    enum class Link { Off, Connecting, Ready };

    Output();

    // Any thread may wake the main loop; one wake-up at a time is enough
    // until the thread has taken what waits (take()). The main loop drops
    // a wake-up that comes before its next pass has begun, so the thread
    // looks again once it has begun (pass()).
    void wake()
    {
        if (m_loop && !m_waiting.exchange(true))
            pa_mainloop_wakeup(m_loop);
    }

    void run();
    void pass();
    bool take(Clock::time_point now);
    void dropStale(Clock::time_point now);
    void tendLink(Clock::time_point now);
    void connect(Clock::time_point now);
    void openStream();
    void drop(Clock::time_point now, const QString& why);
    void feed(Clock::time_point now);
    bool rewrite(Position from, Clock::time_point now);
    bool write(int64_t offset);
    Position readEstimate(Clock::time_point now);
    int timeoutUsec(Clock::time_point now) const;
    bool wanted() const { return m_wanted || m_mixer.playing(); }
    Clock::duration waitLimit() const { return std::chrono::milliseconds(m_waitLimit.load()); }

    static void contextChanged(pa_context* context, void* self);
    static void streamChanged(pa_stream* stream, void* self);
    static void asked(pa_stream*, size_t, void* self);
    static void heard(pa_stream*, void* self);
    static void ranDry(pa_stream*, void* self);
    static void answered(pa_stream*, int success, void* self);

    // Shared with the user-interface thread.
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    Mailbox m_mailbox;
    bool m_prepare = false;
    bool m_quit = false;
    bool m_done = false;
    std::atomic<bool> m_waiting{false};   // something waits for the thread
    std::atomic<Voice> m_nextVoice{1};
    std::atomic<long long> m_waitLimit{std::chrono::milliseconds(kDefaultWaitLimit).count()};
    // Made before the thread starts, so that any thread can wake it.
    pa_mainloop* const m_loop;

    // The output thread's own.
    Mixer m_mixer;
    pa_mainloop_api* m_api = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    Link m_link = Link::Off;
    bool m_contextReady = false;
    bool m_streamReady = false;
    std::optional<QString> m_failure;    // the server connection failed, why
    bool m_wanted = false;               // connect ahead of the first sound
    bool m_ranDry = true;                // the server has played all it held
    enum class Asking { No, Waiting, Answered } m_asking = Asking::No;   // is the server there?
    std::optional<Position> m_redo;      // mix again from here once the server asks
    int64_t m_writeIndex = 0;            // the stream's write index: bytes written, as the server counts them
    Clock::time_point m_nextAttempt{};
    Clock::time_point m_deadline{};
    Clock::time_point m_lastHeard{};
    Clock::time_point m_lastSounding{};
    Clock::time_point m_lastWritten = Clock::now();
    struct Moment {
        Position at = 0;
        Clock::time_point when{};
    };
    std::optional<Moment> m_readGuess;   // the server's last report of where it reads
    std::vector<float> m_mix;
    std::vector<int16_t> m_pcm;
    std::thread m_thread;
};

// The output is never destroyed, since its thread may be left running at
// the end of the process; the keeper stops the thread there when the
// application object did not.
struct Keeper {
    Output* output = nullptr;
    ~Keeper()
    {
        if (output)
            output->finish();
    }
};

Keeper& keeper()
{
    static Keeper k;
    return k;
}

void finishAtAppEnd()
{
    Output::instance().finish();
}

Output& Output::instance()
{
    static Output* made = [] {
        auto* o = new Output;
        keeper().output = o;
        if (QCoreApplication::instance())
            qAddPostRoutine(finishAtAppEnd);
        return o;
    }();
    return *made;
}

Output::Output() : m_loop(pa_mainloop_new())
{
    if (!m_loop) {
        enginelog::warnOnce(QStringLiteral("No sound output (out of memory); sounds stay silent"));
        m_quit = m_done = true;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

void Output::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return;
        m_quit = true;
    }
    enginelog::quietFromNow();
    wake();
    std::unique_lock lock(m_mutex);
    const bool done = m_doneCv.wait_for(lock, kEndLimit, [this] { return m_done; });
    lock.unlock();
    if (done)
        m_thread.join();
    else
        m_thread.detach();
}

void Output::run()
{
    m_api = pa_mainloop_get_api(m_loop);
    while (true) {
        const auto now = Clock::now();
        if (!take(now))
            break;
        dropStale(now);
        tendLink(now);
        feed(now);
        pass();
    }
    drop(Clock::now(), {});
    // The main loop stays: another thread may still wake it.
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_doneCv.notify_all();
}

// One pass of the main loop: waits for the server, a command or the next
// time-out, and runs what came. Should the loop itself fail, the server is
// left and tried again after a pause, so that the thread neither ends
// (every later sound would be silent) nor spins.
void Output::pass()
{
    const bool prepared = pa_mainloop_prepare(m_loop, timeoutUsec(Clock::now())) >= 0;
    // Preparing dropped any wake-up given since the last take(): given
    // again, it ends the poll at once.
    if (prepared && m_waiting)
        pa_mainloop_wakeup(m_loop);
    if (prepared && pa_mainloop_poll(m_loop) >= 0 && pa_mainloop_dispatch(m_loop) >= 0)
        return;
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    drop(Clock::now(), QStringLiteral("Sound output's main loop failed (%1); sounds wait").arg(why));
    std::this_thread::sleep_for(kRetryEvery);
}

// Takes what the user-interface thread asked for; false once it is time
// to end.
bool Output::take(Clock::time_point now)
{
    std::map<Voice, Asked> asked;
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return false;
        m_waiting = false;
        asked = m_mailbox.take();
        if (std::exchange(m_prepare, false) && m_link != Link::Ready)
            m_wanted = true;
    }
    if (asked.empty())
        return true;
    // While the server holds sound, the commands take effect just ahead of
    // what it is about to play, each at the moment it was asked (mixer.h);
    // the sound from the first change on is written again. Without sound at
    // the server, they take effect where the mix has come to.
    Moments moments{m_mixer.end(), m_mixer.end()};
    if (m_link == Link::Ready && !m_ranDry) {
        const Position read = readEstimate(now);
        moments = {read + framesIn(kAhead), read + framesIn(kSoonest)};
    }
    const std::optional<Position> changed = m_mixer.apply(std::move(asked), moments);
    if (changed && m_link == Link::Ready)
        m_redo = std::min(m_redo.value_or(*changed), *changed);
    return true;
}

// Sounds that waited too long for a server are not played any more.
void Output::dropStale(Clock::time_point now)
{
    if (now - m_lastWritten >= waitLimit() && m_mixer.dropAskedBefore(now - waitLimit()))
        enginelog::debug(QStringLiteral("Sounds that waited too long for a server dropped"));
}

void Output::tendLink(Clock::time_point now)
{
    // A failure is met at once, also one of a step taken just now.
    const auto meetFailure = [&] {
        if (m_failure)
            drop(now, *std::exchange(m_failure, std::nullopt));
    };
    meetFailure();
    switch (m_link) {
    case Link::Off:
        if (wanted() && now >= m_nextAttempt)
            connect(now);
        break;
    case Link::Connecting:
        if (m_contextReady && !m_stream)
            openStream();
        if (m_streamReady) {
            enginelog::debug(QStringLiteral("Sound server connected"));
            m_link = Link::Ready;
            m_wanted = false;
            m_ranDry = true;
            m_writeIndex = 0;
            m_readGuess.reset();
            m_lastHeard = m_lastSounding = now;
        } else if (now >= m_deadline) {
            drop(now, QStringLiteral("Sound server does not answer; sounds wait for one"));
        }
        break;
    case Link::Ready:
        if (m_mixer.sounding() || m_redo) {
            m_lastSounding = now;
            if (now - m_lastHeard >= kAnswerLimit)
                drop(now, QStringLiteral("Sound server does not answer; sounds wait for one"));
        } else if (now - m_lastSounding >= kIdleClose) {
            drop(now, {});
        }
        break;
    }
    meetFailure();
}

void Output::connect(Clock::time_point now)
{
    enginelog::debug(QStringLiteral("Connecting to the sound server"));
    m_link = Link::Connecting;
    m_deadline = now + kAnswerLimit;
    m_context = pa_context_new(m_api, "Mirelak Online");
    if (!m_context) {
        m_failure = QStringLiteral("No sound server (out of memory); sounds wait for one");
        return;
    }
    pa_context_set_state_callback(m_context, contextChanged, this);
    // A server that is not running is not started from here: that would
    // wait for it in this thread.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        m_failure = withReason("No sound server (%1); sounds wait for one", pa_context_errno(m_context));
}

void Output::openStream()
{
    m_stream = pa_stream_new(m_context, "Mirelak Online", &kSpec, nullptr);
    if (!m_stream) {
        m_failure = withReason("No sound server (%1); sounds wait for one", pa_context_errno(m_context));
        return;
    }
    pa_stream_set_state_callback(m_stream, streamChanged, this);
    pa_stream_set_write_callback(m_stream, asked, this);
    pa_stream_set_latency_update_callback(m_stream, heard, this);
    pa_stream_set_underflow_callback(m_stream, ranDry, this);
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = bytesIn(kBuffered);
    buffer.prebuf = bytesIn(kStep);
    buffer.minreq = bytesIn(kStep);
    buffer.fragsize = uint32_t(-1);
    // Early requests: the server asks for sound every step and keeps only
    // a step in its own buffers, so what is written over what it holds is
    // heard at once.
    const auto flags = pa_stream_flags_t(PA_STREAM_EARLY_REQUESTS | PA_STREAM_INTERPOLATE_TIMING
                                         | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(m_stream, nullptr, &buffer, flags, nullptr, nullptr) < 0)
        m_failure = withReason("No sound server (%1); sounds wait for one", pa_context_errno(m_context));
}

// Leaves the server: nothing here waits for it. A sound it held and had
// not played yet is lost with it; a change it was never given goes to the
// next server.
void Output::drop(Clock::time_point now, const QString& why)
{
    if (m_link != Link::Off)
        enginelog::debug(why.isEmpty() ? QStringLiteral("Sound server left") : QStringLiteral("Sound server left: ") + why);
    if (!why.isEmpty()) {
        enginelog::warnOnce(why);
        // The connection asked for ahead of the first sound was tried; only a
        // sound that waits is worth trying again for.
        m_wanted = false;
    }
    if (m_redo)
        m_mixer.takeBack(*m_redo);
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
        if (m_streamReady)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_link = Link::Off;
    m_contextReady = m_streamReady = false;
    m_redo.reset();
    m_ranDry = true;
    m_asking = Asking::No;
    m_nextAttempt = why.isEmpty() ? now : now + kRetryEvery;
}

void Output::contextChanged(pa_context* context, void* self)
{
    auto* o = static_cast<Output*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        o->m_contextReady = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        o->m_failure = withReason(o->m_link == Link::Ready ? "Sound server lost (%1); sounds wait for it"
                                                            : "No sound server (%1); sounds wait for one",
                                  pa_context_errno(context));
        break;
    default:
        break;
    }
}

void Output::streamChanged(pa_stream* stream, void* self)
{
    auto* o = static_cast<Output*>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        o->m_streamReady = true;
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        o->m_failure = withReason("Sound server lost (%1); sounds wait for it",
                                  pa_context_errno(pa_stream_get_context(stream)));
        break;
    default:
        break;
    }
}

void Output::asked(pa_stream*, size_t, void* self)
{
    static_cast<Output*>(self)->m_lastHeard = Clock::now();
}

void Output::heard(pa_stream*, void* self)
{
    static_cast<Output*>(self)->m_lastHeard = Clock::now();
}

// The server ran out of sound. A notice that comes after more sound was
// written (the thread was held up, and wrote before it read the notice)
// tells of a stream that flows again: only a stream that has had nothing
// since runs dry.
void Output::ranDry(pa_stream* stream, void* self)
{
    auto* o = static_cast<Output*>(self);
    const int64_t at = pa_stream_get_underflow_index(stream);
    if (at < 0 || at >= o->m_writeIndex)
        o->m_ranDry = true;
    o->m_lastHeard = Clock::now();
}

void Output::answered(pa_stream* stream, int success, void* self)
{
    auto* o = static_cast<Output*>(self);
    if (!success) {
        o->m_failure = withReason("Sound server lost (%1); sounds wait for it",
                                  pa_context_errno(pa_stream_get_context(stream)));
        return;
    }
    o->m_asking = Asking::Answered;
    o->m_lastHeard = Clock::now();
}

void Output::feed(Clock::time_point now)
{
    if (m_link != Link::Ready)
        return;
    // A server that has run dry has played all it was given: the change
    // comes too late for that, and the mix goes on from its end.
    if (m_redo && m_ranDry)
        m_redo.reset();
    if (m_redo && now - m_lastHeard < kFresh && rewrite(*m_redo, now))
        m_redo.reset();
    if (!m_mixer.sounding())
        return;
    const size_t writable = pa_stream_writable_size(m_stream);
    if (writable == size_t(-1) || writable < size_t(kFrameBytes))
        return;
    if (m_ranDry) {
        // Sound goes to a server that has run dry only once it has answered
        // now: a server that hangs would play it whenever it goes on.
        if (m_asking != Asking::Answered) {
            if (m_asking == Asking::No) {
                m_asking = Asking::Waiting;
                if (pa_operation* update = pa_stream_update_timing_info(m_stream, answered, this))
                    pa_operation_unref(update);
                else
                    m_failure = withReason("Sound server lost (%1); sounds wait for it", pa_context_errno(m_context));
            }
            return;
        }
        m_asking = Asking::No;
    }
    const Position from = m_mixer.end();
    m_mixer.mixNext(int(writable / kFrameBytes), m_mix);
    // A stream that starts again gets its lead-in in the same write as the
    // sound after it. Written on its own, the lead-in reaches the server as
    // a message of its own, and a busy server can play it out before it
    // takes in the sound: it then rewinds to start the late sound at once,
    // and whatever taps its sink (a recording of it) loses the sound's
    // first few ms.
    if (m_ranDry)
        m_mix.insert(m_mix.begin(), size_t(framesIn(kLeadIn)) * 2, 0.0f);
    if (!write(0)) {
        m_mixer.takeBack(from);   // for the next server
        return;
    }
    m_ranDry = false;
    m_lastWritten = now;
}

// Writes what sounds from `from` on over what the server holds. The write
// goes back from the end of what was written, so the timeline stays exact:
// a sound that goes on is not moved. Should the server have read part of
// it already, it reads that part again, as long as it has not played it.
// False when the write failed (the change is then taken back with the
// server, drop()).
bool Output::rewrite(Position from, Clock::time_point now)
{
    m_mixer.mixAgain(from, m_mix);
    if (m_mix.empty())
        return true;
    if (!write(-int64_t(m_mix.size() / 2) * kFrameBytes))
        return false;
    m_lastWritten = now;
    return true;
}

// Writes the mix `offset` bytes from the end of what was written; false,
// with the server to be left, when that fails.
bool Output::write(int64_t offset)
{
    m_pcm.resize(m_mix.size());
    for (size_t i = 0; i < m_mix.size(); ++i)
        m_pcm[i] = int16_t(std::clamp(m_mix[i] * 32767.0f, -32768.0f, 32767.0f));
    const size_t bytes = m_pcm.size() * sizeof(int16_t);
    if (pa_stream_write(m_stream, m_pcm.data(), bytes, nullptr, offset, PA_SEEK_RELATIVE) < 0) {
        m_failure = withReason("Sound server lost (%1); sounds wait for it", pa_context_errno(m_context));
        return false;
    }
    m_writeIndex += offset + int64_t(bytes);
    return true;
}

// Where on the timeline the server is about to read: what it holds is the
// stream's latency less its sink's. Without a report from the server yet,
// the last estimate tells, moved on with the time since.
Position Output::readEstimate(Clock::time_point now)
{
    if (m_ranDry)
        return m_mixer.end();
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) == 0) {
        const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
        const int64_t sink = timing ? int64_t(timing->sink_usec) : 0;
        const int64_t held = negative ? 0 : std::max<int64_t>(0, int64_t(latency) - sink);
        m_readGuess = Moment{m_mixer.end() - framesIn(std::chrono::microseconds(held)), now};
        return m_readGuess->at;
    }
    if (!m_readGuess)
        return m_mixer.end();
    return std::min(m_mixer.end(), m_readGuess->at + framesIn(now - m_readGuess->when));
}

// How long the main loop may sleep when nothing comes from the server or
// the user-interface thread.
int Output::timeoutUsec(Clock::time_point now) const
{
    std::optional<Clock::duration> wait;
    auto upTo = [&](Clock::duration d) {
        if (!wait || d < *wait)
            wait = d;
    };
    switch (m_link) {
    case Link::Off:
        if (wanted())
            upTo(m_nextAttempt - now);
        break;
    case Link::Connecting:
        upTo(m_deadline - now);
        break;
    case Link::Ready:
        if (m_mixer.sounding() || m_redo)
            upTo(m_lastHeard + kAnswerLimit - now);
        else
            upTo(m_lastSounding + kIdleClose - now);
        break;
    }
    if (m_redo)
        upTo(kFresh);
    if (m_failure)
        upTo(0ms);
    if (m_mixer.waitsForSynth())
        upTo(20ms);
    if (m_mixer.playing() && m_link != Link::Ready)
        upTo(250ms);
    if (!wait)
        return -1;
    return int(std::clamp<long long>(std::chrono::duration_cast<std::chrono::microseconds>(*wait).count(), 0,
                                     std::chrono::microseconds(10s).count()));
}

// The engine the module hands out: the output, reached from any thread.
class OutputEngine final : public Engine {
public:
    Voice addWave(const QString& fileName, QString* problem) override
    {
        auto frames = decodeOnce(fileName, problem);
        if (!frames)
            return 0;
        Output& o = Output::instance();
        const Voice voice = o.newVoice();
        o.post([&](Mailbox& m) { m.addWave(voice, std::move(frames)); });
        return voice;
    }

    Voice addSong(const QByteArray& midiFile) override
    {
        Output& o = Output::instance();
        const Voice voice = o.newVoice();
        o.post([&](Mailbox& m) { m.addSong(voice, midiFile); });
        return voice;
    }

    void rewind(Voice voice) override { transport(voice, Transport::Rewind); }
    void play(Voice voice) override { transport(voice, Transport::Play); }
    void stop(Voice voice) override { transport(voice, Transport::Stop); }

    void remove(Voice voice) override
    {
        const auto now = Clock::now();
        Output::instance().post([=](Mailbox& m) { m.remove(voice, now); });
    }

    void prepare() override { Output::instance().askToPrepare(); }
    void setWaitLimit(std::chrono::milliseconds limit) override { Output::instance().setWaitLimit(limit); }
    void finish() override { Output::instance().finish(); }

private:
    static void transport(Voice voice, Transport command)
    {
        const auto now = Clock::now();
        Output::instance().post([=](Mailbox& m) { m.transport(voice, command, now); });
    }
};

} // namespace
} // namespace sound

extern "C" Q_DECL_EXPORT sound::Engine* mirelak_sound_engine(const sound::Log& log)
{
    static sound::OutputEngine* const engine = [&] {
        sound::enginelog::use(log);
        return new sound::OutputEngine;
    }();
    return engine;
}
