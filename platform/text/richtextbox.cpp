/*
 * Implements the box. loadFile and saveFile map a program path through paths::dataFile, read or
 * write the file through datafile, and turn each datafile::Problem into a Visual Basic error
 * number that fail also records as the error text. The held text and the editor are kept in step
 * by showText and takeEditedText; showing_ keeps the editor's own change signal from overwriting
 * the text while the editor is being filled.
 */
#include "platform/text/richtextbox.h"

#include "common/paths.h"
#include "platform/text/cp1252.h"
#include "platform/text/datafile.h"
#include "platform/text/rtf.h"

#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// Files above 16 MiB (16,777,216 bytes) are refused as TooLarge and reported as Out of memory.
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
    // A number not listed above still gets a text: 99 gives "Error 99".
    return QStringLiteral("Error %1").arg(error);
}

QString textOfFile(const QByteArray& content)
{
    if (content.startsWith("{\\rtf"))
        return rtf::plainText(content);
    // Stateless decoding makes hasError report any invalid sequence, so a single bad byte makes
    // the whole file Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(content);
    return utf8.hasError() ? cp1252::decode(content) : text;
}

int errorNumber(datafile::Problem problem)
{
    switch (problem) {
    case datafile::Problem::None: return 0;
    case datafile::Problem::Missing: return RichTextBox::PathFileAccessError;
    case datafile::Problem::Unusable: return RichTextBox::PathFileAccessError;
    case datafile::Problem::PermissionDenied: return RichTextBox::PermissionDenied;
    case datafile::Problem::ReadFailed: return RichTextBox::DeviceIoError;
    case datafile::Problem::WriteFailed: return RichTextBox::DiskFull;
    case datafile::Problem::TooLarge: return RichTextBox::OutOfMemory;
    }
    return RichTextBox::PathFileAccessError;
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
    // The constructor calls showText rather than setText, so the initial text emits no
    // textChanged.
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
    const datafile::Content content = datafile::read(*path, kLargestFile);
    // Only None maps to 0, so any other problem fails and leaves the text untouched.
    if (const int error = errorNumber(content.problem))
        return fail(error, programPath);
    lastError_.clear();
    setText(textOfFile(content.bytes));
    return 0;
}

int RichTextBox::saveFile(const QString& programPath)
{
    const std::optional<QString> path = paths::dataFile(programPath);
    if (!path)
        return fail(BadFileName, programPath);
    // The document is built from text_, not from the editor, so each CR LF in the text becomes one
    // paragraph mark.
    if (const int error = errorNumber(datafile::write(*path, rtf::document(text_))))
        return fail(error, programPath);
    lastError_.clear();
    return 0;
}

QString RichTextBox::lastError() const
{
    return lastError_;
}

int RichTextBox::fail(int error, const QString& programPath)
{
    // For example, fail(75, "C:/velt") records "Path/File access error: C:/velt".
    lastError_ = errorText(error) + QStringLiteral(": ") + programPath;
    return error;
}

// The editor shows each line break (CR LF, or a lone CR or LF) as one.
void RichTextBox::showText()
{
    QString shown = text_;
    // CR LF must be replaced first; replacing lone CRs first would turn each CR LF into two
    // breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // setPlainText emits textChanged at once, on this thread; while showing_ is true,
    // takeEditedText ignores it, so text_ keeps its own line breaks.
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
    // Lone CRs or LFs in the text come back from an edit as CR LF: "a\rb" is shown as "a\nb" and,
    // once edited, becomes "a\r\nb".
    edited.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text_ = edited;
    emit textChanged();
}
