#include "platform/modules.h"

#include "common/paths.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace modules {
namespace {

// One module: loaded once, kept to the end of the process.
struct Slot {
    std::once_flag once;
    void* handle = nullptr;
    QString file;      // where it was loaded from
    QString failure;   // why it was not
};

Slot& slotOf(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Slot>> loaded;
    const std::lock_guard lock(mutex);
    std::unique_ptr<Slot>& slot = loaded[name];
    if (!slot)
        slot = std::make_unique<Slot>();
    return *slot;
}

// The first place that holds the module's file is the one loaded; a file
// there that does not load is a failure, never passed over for another.
void open(Slot& slot, const char* name)
{
    const QStringList files = places(name);
    for (const QString& file : files) {
        if (!QFileInfo::exists(file))
            continue;
        // Every symbol bound now: a module that does not fit the libraries
        // there are fails here, not at its first call.
        slot.handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (slot.handle) {
            slot.file = file;
        } else {
            slot.failure = QStringLiteral("%1 does not load: %2").arg(file, QString::fromLocal8Bit(dlerror()));
        }
        return;
    }
    slot.failure = QStringLiteral("%1 not found (looked for %2)").arg(fileName(name), files.join(u", "));
}

bool isInside(const QString& folder, const QString& tree)
{
    const QString a = QFileInfo(folder).canonicalFilePath();
    const QString b = QFileInfo(tree).canonicalFilePath();
    return !a.isEmpty() && !b.isEmpty() && a.startsWith(b + u'/');
}

} // namespace

QString fileName(const char* name)
{
    return QStringLiteral("libmirelak-%1.so").arg(QLatin1String(name));
}

QStringList places(const char* name)
{
    const QString program = paths::programFolder();
    QStringList files{program + u'/' + fileName(name)};
#ifdef MIRELAK_MODULE_BUILD_DIR
    const QString built = QStringLiteral(MIRELAK_MODULE_BUILD_DIR);
    if (isInside(program, built))
        files << built + u'/' + fileName(name);
#endif
    return files;
}

Entry load(const char* name, const char* entryPoint)
{
    Slot& slot = slotOf(name);
    std::call_once(slot.once, [&slot, name] { open(slot, name); });
    if (!slot.handle)
        return {nullptr, slot.failure};
    if (void* address = dlsym(slot.handle, entryPoint))
        return {address, {}};
    return {nullptr, QStringLiteral("%1 has no entry point %2").arg(slot.file, QLatin1String(entryPoint))};
}

} // namespace modules
