#pragma once
// Reading and writing the small files of the data folder (common/paths.h)
// without ever going through a symbolic link and without ever waiting on a
// file that is no plain file. A link at a file's path could point anywhere,
// out of the data folder too; it is refused like a FIFO, a device, a socket
// or a folder: nothing is read or written through it, and it stays as it is.
#include <QByteArray>
#include <QString>

namespace datafile {

enum class Problem {
    None,
    Missing,            // no file of that name (read)
    Unusable,           // no plain file: a link, FIFO, device, socket, folder;
                        // or the folder cannot hold the file
    PermissionDenied,   // the file or its folder may not be read / written
    ReadFailed,
    WriteFailed,        // writing failed (a full disk, say)
    TooLarge,           // more than the reader's limit
};

struct Content {
    Problem problem = Problem::None;
    QByteArray bytes;
};

// The whole file, when it is a plain file of at most maxSize bytes. The file
// is opened with O_NOFOLLOW and without waiting, and what was opened is
// checked again, so a link or a FIFO put in its place meanwhile is refused.
Content read(const QString& path, qint64 maxSize);

// Replaces the file with the bytes in one step: they go to a new file beside
// it, which is then renamed over it, so a failed write leaves the old file
// whole. A path that holds anything but a plain file is refused. The new
// file is made with O_EXCL and the rename replaces the name itself, so even
// a link planted after the check is replaced, never written through.
Problem write(const QString& path, const QByteArray& bytes);

// Copies the plain file at `from` to `to`, as read() opens one and write()
// replaces one, whatever its size.
Problem copy(const QString& from, const QString& to);

} // namespace datafile
