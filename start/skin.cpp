/*
 * Maps each skin event to one of the store's three button pictures, T1 to T3. It wires presses and
 * moves on each caption, and moves over the window background, to set those pictures on the
 * bitmaps.
 */
#include "start/skin.h"

#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "start/im.h"

const QPixmap& skinFor(SkinEvent event)
{
    // The store is read afresh on every event.
    const IM& store = pictureStore();
    switch (event) {
    case SkinEvent::Press: return store.T3;
    case SkinEvent::MoveOverCaption: return store.T2;
    case SkinEvent::MoveOverBackground: break;
    }
    // MoveOverBackground leaves the switch here, so it gets the normal skin T1.
    return store.T1;
}

void installSkin(Form& window, const QList<SkinnedButton>& buttons)
{
    window.setMouseTracking(true);
    for (const SkinnedButton& button : buttons) {
        Picture* bitmap = button.bitmap;
        button.caption->setMouseTracking(true);
        QObject::connect(button.caption, &Label::MouseDown, bitmap,
                         [bitmap] { bitmap->setPicture(skinFor(SkinEvent::Press)); });
        QObject::connect(button.caption, &Label::MouseMove, bitmap,
                         [bitmap] { bitmap->setPicture(skinFor(SkinEvent::MoveOverCaption)); });
    }
    // The button list is copied into the handler, so it outlives the caller's list; any background
    // move resets every bitmap of this window.
    QObject::connect(&window, &Form::MouseMove, &window, [buttons] {
        for (const SkinnedButton& button : buttons)
            button.bitmap->setPicture(skinFor(SkinEvent::MoveOverBackground));
    });
}
