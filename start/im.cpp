/*
 * Loads every picture the store holds once, when the store is made, and hands out cell pictures by
 * name.
 */
#include "start/im.h"

#include "common/windows.h"
#include "platform/ui/controls.h"

#include <cstring>

IM::IM()
    : Form(1500, 1500, QStringLiteral("IM")),
      X(shippedPicture("X")), O(shippedPicture("O")), N(shippedPicture("N")), X2(shippedPicture("X2")),
      O2(shippedPicture("O2")), T1(shippedPicture("T1")), T2(shippedPicture("T2")), T3(shippedPicture("T3")),
      T4(shippedPicture("T4"))
{
}

const QPixmap& IM::cellPicture(const char* name) const
{
    if (!std::strcmp(name, "X")) return X;
    if (!std::strcmp(name, "O")) return O;
    if (!std::strcmp(name, "X2")) return X2;
    if (!std::strcmp(name, "O2")) return O2;
    // Any other name falls back to N, including "N" itself and names not in the store.
    return N;
}

IM& pictureStore() { return windows::get<IM>(); }
