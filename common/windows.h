#pragma once
// One global instance per window class, made and loaded on first use, as the
// windows of the program expect of each other: any code may reach any window
// by its class and so load it.
#include "platform/ui/form.h"

#include <QCoreApplication>
#include <functional>

namespace windows {

template <class W>
W*& slot()
{
    static W* instance = nullptr;
    return instance;
}

// The window's one instance; made and loaded (hidden) if it is not loaded.
// A load that fails (throws) leaves no window behind: the half-made one is
// discarded and the failure goes on to the caller.
template <class W>
W& get()
{
    W*& instance = slot<W>();
    if (!instance) {
        instance = new W;
        instance->setForget([] { slot<W>() = nullptr; });
        try {
            instance->Form_Load();
        } catch (...) {
            W* failed = instance;
            instance = nullptr;
            failed->setForget({});
            delete failed;
            throw;
        }
    }
    return *instance;
}

template <class W>
bool loaded()
{
    return slot<W>() != nullptr;
}

// Unloads the window if it is loaded.
template <class W>
void unload()
{
    if (W* instance = slot<W>())
        instance->unload();
}

// "Keluar": ends the program at once. The event loop stops and no window runs
// a closing step of its own (a quit would close every window first). Tests
// put a recorder in its place.
inline std::function<void()> endProgram = [] { QCoreApplication::exit(0); };

} // namespace windows
