#include "platform/richtextbox.h"

#include "common/paths.h"
#include "platform/cp1252.h"
#include "platform/rtf.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kLargestFile = 16 * 1024 * 1024;

QString errorText(int error)
{
    switch (error) {
    case RichTextBox::BadFileName: return QStringLiteral("Bad file name or number");
    case RichTextBox::PathFileAccessError: return QStringLiteral("Path/File access error");
    case RichTextBox::PermissionDenied: return QStringLiteral("Permission denied");
    case RichTextBox::DiskFull: return QStringLiteral("Disk full");
    case RichTextBox::DeviceIoError: return QStringLiteral("Device I/O error");
    case RichTextBox::OutOfMemory: return QStringLiteral("Out of memory");
    }
    return QStringLiteral("Error %1").arg(error);
}

QString textOfFile(const QByteArray& content)
{
    if (content.startsWith("{\\rtf"))
        return rtf::plainText(content);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(content);
    return utf8.hasError() ? cp1252::decode(content) : text;
}

// Why a file could not be opened: a permission problem or another one.
int openError(const QString& file, bool writing)
{
    const QFileInfo info(file);
    if (info.isDir())
        return RichTextBox::PathFileAccessError;
    if (writing) {
        const QFileInfo folder(info.absolutePath());
        if (folder.isDir() && (!folder.isWritable() || (info.exists() && !info.isWritable())))
            return RichTextBox::PermissionDenied;
    } else if (info.exists() && !info.isReadable()) {
        return RichTextBox::PermissionDenied;
    }
    return RichTextBox::PathFileAccessError;
}

// Only a regular file, or a link to one, is read or replaced. Opening a FIFO
// waits for a writer, and a device may act on being opened, so a FIFO, a
// device, a socket or a folder is an unusable path.
bool isUnusable(const QString& file)
{
    struct stat info;
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Opens an existing file for reading without ever waiting: the kind of file
// is checked before the open and again on what was opened, so a FIFO put in
// its place meanwhile is refused as well. Returns 0 or the error number.
int openForReading(QFile& file, const QString& path)
{
    if (isUnusable(path))
        return RichTextBox::PathFileAccessError;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return openError(path, false);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return RichTextBox::PathFileAccessError;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RichTextBox::PathFileAccessError;
    }
    return 0;
}

} // namespace

RichTextBox::RichTextBox(QWidget* parent, const QString& initialText)
    : QWidget(parent), text_(initialText), editor_(new QPlainTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);
    connect(editor_, &QPlainTextEdit::textChanged, this, &RichTextBox::takeEditedText);
    // The box takes the focus in its window's tab order, and Tab moves on.
    setFocusProxy(editor_);
    editor_->setTabChangesFocus(true);
    showText();
    hide();
}

QString RichTextBox::text() const
{
    return text_;
}

void RichTextBox::setText(const QString& text)
{
    text_ = text;
    showText();
    emit textChanged();
}

int RichTextBox::loadFile(const QString& programPath)
{
    const std::optional<QString> path = paths::dataFile(programPath);
    if (!path)
        return fail(BadFileName, programPath);
    if (!QFileInfo::exists(*path))
        return fail(PathFileAccessError, programPath);
    QFile file;
    if (const int error = openForReading(file, *path))
        return fail(error, programPath);
    if (file.size() > kLargestFile)
        return fail(OutOfMemory, programPath);
    const QByteArray content = file.read(kLargestFile + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(DeviceIoError, programPath);
    if (content.size() > kLargestFile)
        return fail(OutOfMemory, programPath);
    lastError_.clear();
    setText(textOfFile(content));
    return 0;
}

int RichTextBox::saveFile(const QString& programPath)
{
    const std::optional<QString> path = paths::dataFile(programPath);
    if (!path)
        return fail(BadFileName, programPath);
    if (isUnusable(*path))
        return fail(PathFileAccessError, programPath);
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(openError(*path, true), programPath);
    const QByteArray content = rtf::document(text_);
    if (file.write(content) != content.size() || !file.commit())
        return fail(file.error() == QFileDevice::PermissionsError ? PermissionDenied : DiskFull,
                    programPath);
    lastError_.clear();
    return 0;
}

QString RichTextBox::lastError() const
{
    return lastError_;
}

int RichTextBox::fail(int error, const QString& programPath)
{
    lastError_ = errorText(error) + QStringLiteral(": ") + programPath;
    return error;
}

// The editor shows each line break (CR LF, or a lone CR or LF) as one.
void RichTextBox::showText()
{
    QString shown = text_;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    showing_ = true;
    editor_->setPlainText(shown);
    editor_->moveCursor(QTextCursor::End);
    showing_ = false;
}

void RichTextBox::takeEditedText()
{
    if (showing_)
        return;
    QString edited = editor_->toPlainText();
    edited.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text_ = edited;
    emit textChanged();
}
