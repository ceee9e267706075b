/*
 * Shows message boxes, or in recording mode only appends "title: prompt" lines to a process-wide
 * log. MsgBox waits for the box to close, while notify returns once it is shown. Both use the
 * program title when none is given.
 */
#include "platform/msgbox.h"

#include <QMessageBox>

namespace msgbox {
namespace {

bool& recording()
{
    // Read from the environment once, on first use; setRecording() overrides it afterwards.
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
    // The box has no parent, so it deletes itself when closed, whether exec() or open() showed it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title.isEmpty() ? programTitle() : title);
    box->setText(prompt);
    switch (icon) {
    case Icon::None: break;
    case Icon::Critical: box->setIcon(QMessageBox::Critical); break;
    case Icon::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case Icon::Information: box->setIcon(QMessageBox::Information); break;
    }
    return box;
}

bool record(const QString& prompt, const QString& title)
{
    if (!recording())
        return false;
    log().append((title.isEmpty() ? programTitle() : title) + QLatin1String(": ") + prompt);
    return true;
}

} // namespace

QString programTitle() { return QStringLiteral("Mirelak Online"); }

void MsgBox(const QString& prompt, Icon icon, const QString& title)
{
    if (record(prompt, title))
        return;
    // exec() runs a nested event loop until the box closes.
    makeBox(prompt, icon, title)->exec();
}

void notify(const QString& prompt, Icon icon, const QString& title)
{
    if (record(prompt, title))
        return;
    makeBox(prompt, icon, title)->open();
}

void setRecording(bool on) { recording() = on; }
const QStringList& recorded() { return log(); }
void clearRecorded() { log().clear(); }

} // namespace msgbox
