#pragma once
// Picture-skinned buttons: a transparent caption label over a stretched
// bitmap that shows one of the picture store's skins. A press on the caption
// shows the pressed skin, a move over it the hover skin, and a move over the
// window's bare background returns every bitmap of the window to normal.
// There is no mouse-up handling: a pressed bitmap stays pressed until the
// next move.
#include <QList>

class Form;
class Label;
class Picture;
class QPixmap;

enum class SkinEvent { Press, MoveOverCaption, MoveOverBackground };

// The store picture (IM.T1, T2 or T3) that an event shows.
const QPixmap& skinFor(SkinEvent event);

struct SkinnedButton {
    Label* caption;
    Picture* bitmap;
};

// Wires the skin handlers of a window's buttons; the window and the labels
// get mouse tracking so that moves without a button held reach them.
void installSkin(Form& window, const QList<SkinnedButton>& buttons);
