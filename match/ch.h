#pragma once
// The chat-history window: one for the whole run; host windows append a line
// per chat message, the "Chat History" buttons show it.
#include "platform/ui/form.h"

class Picture;
class RichTextBox;

class CH : public Form {
    Q_OBJECT
public:
    CH();

    Picture* Image2;    // background
    RichTextBox* Cx;    // the history
    Picture* Image1;    // unused image

    // Adds one history line at the end of the history.
    void appendLine(const QString& line);
};

// The history window's instance, loaded hidden on first use.
CH& chatHistory();
