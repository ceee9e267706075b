#pragma once
// The picture store: a window that is never shown and only holds pictures
// that other windows read (cell pictures, button skins).
#include "platform/ui/form.h"

class IM : public Form {
    Q_OBJECT
public:
    IM();

    QPixmap X, O, N, X2, O2;   // cell pictures, also the turn indicator
    QPixmap T1, T2, T3, T4;    // button skins

    // A cell picture by its store name ("X", "O", "N", "X2", "O2").
    const QPixmap& cellPicture(const char* name) const;
};

// The store's one instance, loaded hidden on first use.
IM& pictureStore();
