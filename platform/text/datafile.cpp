#include "platform/text/datafile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace datafile {
namespace {

Problem problemOf(int error, Problem otherwise)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Problem::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        return Problem::WriteFailed;
    default:
        return otherwise;
    }
}

// What lies at the path: the path itself, never a link's target.
struct Entry {
    bool exists = false;
    bool plainFile = false;
    mode_t mode = 0;
    int error = 0;   // errno of a failed lstat other than "no such file"
};

Entry entryAt(const QByteArray& path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return {false, false, 0, errno == ENOENT ? 0 : errno};
    return {true, S_ISREG(info.st_mode), info.st_mode, 0};
}

bool writeAll(int fd, const char* at, qint64 left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

// Opens a plain file for reading, never through a link and without
// waiting; what was opened is checked again, so a link or a FIFO put in
// its place meanwhile is refused. The descriptor is the caller's.
Problem openPlainFile(const QString& path, int& fd)
{
    const QByteArray name = QFile::encodeName(path);
    const Entry entry = entryAt(name);
    if (!entry.exists)
        return entry.error == 0 || entry.error == ENOTDIR ? Problem::Missing
                                                         : problemOf(entry.error, Problem::Unusable);
    if (!entry.plainFile)
        return Problem::Unusable;
    fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Problem::Missing : problemOf(errno, Problem::Unusable);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fd = -1;
        return Problem::Unusable;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return Problem::None;
}

// Replaces the file at the path with a new one that fill() writes; see
// write(). fill() returns false with errno set when it fails.
Problem replaceWith(const QString& path, const std::function<bool(int)>& fill)
{
    const QByteArray name = QFile::encodeName(path);
    const Entry entry = entryAt(name);
    if (entry.error != 0)
        return problemOf(entry.error, Problem::Unusable);
    if (entry.exists && !entry.plainFile)
        return Problem::Unusable;
    if (entry.exists && ::access(name.constData(), W_OK) != 0)
        return problemOf(errno, Problem::Unusable);

    // A fresh name beside the file; O_EXCL makes a new file or fails, and
    // never follows a link.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder + "/.mirelak-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                    + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return problemOf(errno, Problem::Unusable);
    }
    if (fd < 0)
        return Problem::Unusable;
    // A replaced file keeps its permissions.
    int error = 0;
    if ((entry.exists && ::fchmod(fd, entry.mode & 07777) != 0) || !fill(fd) || ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return problemOf(error, Problem::WriteFailed);
    }
    if (::rename(temporary.constData(), name.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return problemOf(error, Problem::Unusable);
    }
    return Problem::None;
}
} // namespace

Content read(const QString& path, qint64 maxSize)
{
    int fd = -1;
    if (const Problem problem = openPlainFile(path, fd); problem != Problem::None)
        return {problem, {}};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {Problem::Unusable, {}};
    }
    if (file.size() > maxSize)
        return {Problem::TooLarge, {}};
    Content content;
    content.bytes = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError)
        return {Problem::ReadFailed, {}};
    if (content.bytes.size() > maxSize)
        return {Problem::TooLarge, {}};
    return content;
}

Problem write(const QString& path, const QByteArray& bytes)
{
    return replaceWith(path, [&bytes](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); });
}

Problem copy(const QString& from, const QString& to)
{
    int source = -1;
    if (const Problem problem = openPlainFile(from, source); problem != Problem::None)
        return problem;
    const Problem problem = replaceWith(to, [source](int fd) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(source, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n == 0;
            if (!writeAll(fd, chunk, n))
                return false;
        }
    });
    ::close(source);
    return problem;
}

} // namespace datafile
