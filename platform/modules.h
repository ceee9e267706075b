#pragma once
// Our shared modules: parts of the program that use large libraries the
// program does not link itself (libcurl and its dependencies, say), each a
// library of our own, libmirelak-<name>.so, loaded when first needed. The
// program's start then maps none of those libraries.
//
// A module exports one entry point, a function with C linkage that the
// module and its users declare alike (in a header both include); it
// typically returns a new object behind an interface class with virtual
// functions, so nothing else of the module is looked up by name. The module
// links Qt and the libraries it needs, never mirelak_core.
//
// Where a module is looked for: beside the executable (paths::programFolder:
// the build folder, where the modules are built beside the program, or
// wherever the program is installed with them); and, for a program that
// lives elsewhere in the build tree (the tests, the tools), where the modules
// were built. A program outside the build tree looks beside itself only: a
// copy of it without its modules finds none. No environment variable counts.
//
// Build a module with mirelak_add_module() in CMakeLists.txt. Use one like
// this (the transfer worker's thread loads platform/net/transfer/ so):
//
//     // in a header that the module and the program include:
//     using MakeThing = Thing*(int setting);     // Thing: an interface class
//     // in the module, its one visible symbol:
//     extern "C" Q_DECL_EXPORT Thing* mirelak_thing(int setting) { ... }
//     // in the program, on the thread that first needs it:
//     const auto loaded = modules::load<MakeThing>("thing", "mirelak_thing");
//     if (!loaded.entry)
//         ... tell loaded.failure the way the program tells a missing service
//     std::unique_ptr<Thing> thing(loaded.entry(42));
#include <QString>
#include <QStringList>

namespace modules {

// A module's entry point, or why there is none.
struct Entry {
    void* address = nullptr;
    QString failure;   // empty when address is set
};

// Loads the module (on the first call for it) and finds its entry point.
// Every later call for the module gets the same answer without a second
// try; a module once loaded stays loaded to the end of the process. Any
// thread may call it; while one thread loads a module, another that asks
// for the same one waits for it (one for another module does not). The
// failure says why, for the log: "libmirelak-<name>.so not found (looked for
// <places>)", "<file> does not load: <the dynamic loader's reason>" or
// "<file> has no entry point <entryPoint>". Nothing is logged here.
Entry load(const char* name, const char* entryPoint);

// The same, the entry point as the function type the module declares.
template <typename Function>
struct Loaded {
    Function* entry = nullptr;
    QString failure;
};
template <typename Function>
Loaded<Function> load(const char* name, const char* entryPoint)
{
    const Entry found = load(name, entryPoint);
    return {reinterpret_cast<Function*>(found.address), found.failure};
}

// The module's file name: libmirelak-<name>.so.
QString fileName(const char* name);

// The files where the module is looked for, in order (see above).
QStringList places(const char* name);

} // namespace modules
