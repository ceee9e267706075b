#pragma once
// Message boxes. Tests switch on recording: nothing is shown, every message
// is kept for the test to read.
#include <QString>
#include <QList>
#include <QStringList>

namespace msgbox {

enum class Icon { None, Critical, Exclamation, Information };

// The program's title, shown by a box given no title.
QString programTitle();

// A modal box with an OK button; returns when the player closes it.
void MsgBox(const QString& prompt, Icon icon = Icon::None, const QString& title = {});

// A box that does not wait: for problems noticed inside timer ticks and
// socket events, which must go on running.
void notify(const QString& prompt, Icon icon = Icon::Exclamation, const QString& title = {});

// One recorded box, whole: every box has an OK button alone.
struct Box {
    QString prompt;
    Icon icon;
    QString title;   // as shown: the program's title when none was given
    bool modal;      // MsgBox (waits) rather than notify
};

void setRecording(bool on);   // on by default when MIRELAK_MSGBOX=record
// Recorded boxes as "title: prompt" texts, and whole.
const QStringList& recorded();
const QList<Box>& recordedBoxes();
void clearRecorded();

} // namespace msgbox
