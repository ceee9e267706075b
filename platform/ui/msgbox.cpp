/*
 * Shows message boxes, or, while recording is on, keeps each one instead of showing it. Recording
 * starts on when MIRELAK_MSGBOX is "record", read once on first use. Each recorded box goes into
 * two lists, as "title: prompt" text and as a whole Box, which are appended and cleared together.
 */
#include "platform/ui/msgbox.h"

#include <QMessageBox>
#include <QPushButton>

namespace msgbox {
namespace {

bool& recording()
{
    // Read once, on the first call; after that only setRecording changes it.
    static bool on = qEnvironmentVariable("MIRELAK_MSGBOX") == QLatin1String("record");
    return on;
}

QStringList& log()
{
    static QStringList entries;
    return entries;
}

QMessageBox* makeBox(const QString& prompt, Icon icon, const QString& title)
{
    auto* box = new QMessageBox;
    // The box deletes itself once closed, so neither caller keeps or frees the pointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title.isEmpty() ? programTitle() : title);
    box->setText(prompt);
    // A plain OK button, whatever icons the style gives dialog buttons.
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    switch (icon) {
    case Icon::None: break;
    case Icon::Critical: box->setIcon(QMessageBox::Critical); break;
    case Icon::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case Icon::Information: box->setIcon(QMessageBox::Information); break;
    }
    return box;
}

QList<Box>& boxes()
{
    static QList<Box> entries;
    return entries;
}

// Returns true when the box was kept, telling the caller not to show it.
bool record(const QString& prompt, Icon icon, const QString& title, bool modal)
{
    if (!recording())
        return false;
    const QString shownTitle = title.isEmpty() ? programTitle() : title;
    log().append(shownTitle + QLatin1String(": ") + prompt);
    boxes().append({prompt, icon, shownTitle, modal});
    return true;
}

} // namespace

QString programTitle() { return QStringLiteral("Mirelak Online"); }

void MsgBox(const QString& prompt, Icon icon, const QString& title)
{
    if (record(prompt, icon, title, true))
        return;
    // exec waits in its own event loop until the box closes.
    makeBox(prompt, icon, title)->exec();
}

void notify(const QString& prompt, Icon icon, const QString& title)
{
    if (record(prompt, icon, title, false))
        return;
    // open returns at once, so the caller's timer tick or socket event goes on.
    makeBox(prompt, icon, title)->open();
}

void setRecording(bool on) { recording() = on; }
const QStringList& recorded() { return log(); }
const QList<Box>& recordedBoxes() { return boxes(); }
void clearRecorded()
{
    log().clear();
    boxes().clear();
}

} // namespace msgbox
