// Preloaded into the PulseAudio server of a test sound card (SoundCard with
// Server::Busy). The server's main thread takes in what clients write and
// hands it on to the sink's thread; here it is held up once, for 100 ms,
// right after it has handed on the first sound it took in, as it may be on
// a busy machine. The sink's thread goes on playing what it was given.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

extern "C" void pa_asyncmsgq_post(void* queue, void* object, int code, const void* userdata, int64_t offset,
                                  const void* chunk, void (*freeCb)(void*))
{
    using Post = void (*)(void*, void*, int, const void*, int64_t, const void*, void (*)(void*));
    static const auto real = reinterpret_cast<Post>(dlsym(RTLD_NEXT, "pa_asyncmsgq_post"));
    real(queue, object, code, userdata, offset, chunk, freeCb);
    static std::atomic<bool> held{false};
    if (chunk && gettid() == getpid() && !held.exchange(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
