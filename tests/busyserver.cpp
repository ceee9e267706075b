// Preloaded into the PulseAudio server of a test sound card (SoundCard with
// Server::Busy or Server::LateNotice) to hold up the server's main thread
// once, as a busy machine may. The sink's thread goes on playing what it
// was given meanwhile.
//
//   MIRELAK_HOLD=first-sound     for 100 ms, right after it has handed on
//                                the first sound it took in from a client
//   MIRELAK_HOLD=underflow       for 300 ms, right before it tells a client
//                                that its stream ran out of sound (so the
//                                client may write more before it hears so)
//
// Each hold is told on standard error ("busyserver: held ...").
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

bool holds(const char* what)
{
    const char* hold = std::getenv("MIRELAK_HOLD");
    return hold && std::strcmp(hold, what) == 0;
}

void holdOnce(std::chrono::milliseconds time, const char* what)
{
    static std::atomic<bool> held{false};
    if (held.exchange(true))
        return;
    std::this_thread::sleep_for(time);
    std::fprintf(stderr, "busyserver: held %s for %lld ms\n", what, static_cast<long long>(time.count()));
}

template <typename F>
F* next(const char* name)
{
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

// The native protocol's command that tells a client its stream ran out.
constexpr uint32_t kCommandUnderflow = 63;

} // namespace

extern "C" void pa_asyncmsgq_post(void* queue, void* object, int code, const void* userdata, int64_t offset,
                                  const void* chunk, void (*freeCb)(void*))
{
    using Post = void(void*, void*, int, const void*, int64_t, const void*, void (*)(void*));
    static Post* const real = next<Post>("pa_asyncmsgq_post");
    real(queue, object, code, userdata, offset, chunk, freeCb);
    if (chunk && gettid() == getpid() && holds("first-sound"))
        holdOnce(std::chrono::milliseconds(100), "the first sound");
}

extern "C" void pa_pstream_send_tagstruct_with_creds(void* stream, void* tagstruct, const void* creds)
{
    using Send = void(void*, void*, const void*);
    using Data = const uint8_t*(void*, size_t*);
    static Send* const real = next<Send>("pa_pstream_send_tagstruct_with_creds");
    static Data* const data = next<Data>("pa_tagstruct_data");
    if (holds("underflow") && data) {
        // A command starts with its number: 'L' and a 32-bit value, big-endian.
        size_t length = 0;
        const uint8_t* bytes = data(tagstruct, &length);
        if (length >= 5 && bytes[0] == 'L') {
            const uint32_t command = uint32_t(bytes[1]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 8 | bytes[4];
            if (command == kCommandUnderflow)
                holdOnce(std::chrono::milliseconds(300), "the underflow notice");
        }
    }
    real(stream, tagstruct, creds);
}
