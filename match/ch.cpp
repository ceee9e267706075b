/*
 * Builds the one chat-history window: a background picture over the whole form, an unused picture,
 * and the history box, raised above them and focused. appendLine grows the history and chatHistory
 * returns the registry's instance.
 */
#include "match/ch.h"

#include "common/windows.h"
#include "platform/ui/controls.h"
#include "platform/text/richtextbox.h"
#include "platform/ui/twips.h"

CH::CH() : Form(5280, 5535, QStringLiteral("Chat History"))
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Image2 = new Picture(this, twipsRect(0, 0, 5280, 5535));
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPicture(shippedPicture("ch_bg"));
    Image1 = new Picture(this, twipsRect(1080, 360, 855, 375));
    Image1->setObjectName(QStringLiteral("Image1"));
    Cx = new RichTextBox(this);
    Cx->setObjectName(QStringLiteral("Cx"));
    Cx->setGeometry(twipsRect(120, 960, 5055, 4455));
    Cx->show();
    Cx->raise();
    Cx->setFocus();
}

void CH::appendLine(const QString& line)
{
    // The whole text is read and set again for each line, so each line costs as much as the
    // history is long.
    Cx->setText(Cx->text() + line);
}

CH& chatHistory() { return windows::get<CH>(); }
