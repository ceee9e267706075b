#pragma once
// platform/text: text and the small files of the data folder: this
// rich-text box and its RTF reader and writer (rtf.h), the Windows-1252
// code page of the peer link and the files (cp1252.h), and reading and
// writing data folder files without following links (datafile.h). The box
// lives on the user-interface thread; the rest are plain functions with no
// thread of their own.

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// A box that holds a text and loads and saves it as a rich-text (RTF) file.
// It starts hidden, as a plain store of its text; shown, it displays the text
// in an editor that fills it, and the user's edits become its text.
//
// The text is kept exactly as set (a line break is CR LF); the editor's
// line breaks are written back as CR LF.
//
// Files are named by drive-root paths ("C:/velt", "C:\velt") that
// paths::dataFile() maps into the data folder. Load and save return 0 or an
// error number with the Visual Basic meaning:
//   52 "Bad file name or number": the path names no file of the data folder;
//   75 "Path/File access error":  the file does not exist (load), or it
//                                 cannot be opened, or it is no regular file
//                                 (a symbolic link, a folder, a FIFO, a
//                                 device, a socket), which is refused
//                                 without being opened or replaced;
//   70 "Permission denied":       the file or its folder may not be read/written;
//   61 "Disk full":               writing the file failed;
//   57 "Device I/O error":        reading the file failed;
//    7 "Out of memory":           the file is too large for a text box.
// A file that does not begin with "{\rtf" is read as plain text: UTF-8 when
// it is valid UTF-8, Windows-1252 otherwise.
class RichTextBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int BadFileName = 52;
    static constexpr int PathFileAccessError = 75;
    static constexpr int PermissionDenied = 70;
    static constexpr int DiskFull = 61;
    static constexpr int DeviceIoError = 57;
    static constexpr int OutOfMemory = 7;

    explicit RichTextBox(QWidget* parent = nullptr, const QString& initialText = {});

    QString text() const;
    void setText(const QString& text);

    // Replaces the text with the file's; on failure the text stays as it was.
    int loadFile(const QString& programPath);
    // Writes the text as an RTF document, replacing the file in one step (a
    // temporary file beside it is renamed over it), so a failed save leaves
    // the old file whole. A refused path writes nothing. Files are read and
    // written as platform/text/datafile.h says: never through a link.
    int saveFile(const QString& programPath);
    // The error text of the last load or save; empty when it succeeded.
    QString lastError() const;

signals:
    // The text changed, by setText(), a load or an edit of the user.
    void textChanged();

private:
    int fail(int error, const QString& programPath);
    void showText();
    void takeEditedText();

    QString text_;
    QString lastError_;
    QPlainTextEdit* editor_;
    bool showing_ = false; // the editor is being given the text
};
