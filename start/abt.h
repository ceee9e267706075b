#pragma once
// The about window: a credits picture and a short piece of music that plays
// once. Any click on it closes it, and the music ends with it.
#include "platform/ui/form.h"

class Label;
class Picture;
class SoundPlayer;

class ABt : public Form {
    Q_OBJECT
public:
    ABt();

    void Form_Load() override;

    // ---- controls, front to back ----
    SoundPlayer* AB;   // the music, hidden
    Label* Label1;     // below the client area, never seen
    Picture* Image1;   // the credits picture
    Picture* Image2;   // behind Image1 where it lies in the client area

    // ---- handlers ----
    void Form_Click();
    void Image1_Click();
    void Image2_Click();
};
