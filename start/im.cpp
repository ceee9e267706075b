#include "start/im.h"

#include "common/windows.h"

#include <cstring>

namespace {
QPixmap load(const char* name)
{
    return QPixmap(QStringLiteral(":/pictures/%1.png").arg(QLatin1String(name)));
}
} // namespace

IM::IM()
    : Form(1500, 1500, QStringLiteral("IM")),
      X(load("X")), O(load("O")), N(load("N")), X2(load("X2")), O2(load("O2")),
      T1(load("T1")), T2(load("T2")), T3(load("T3")), T4(load("T4"))
{
}

const QPixmap& IM::cellPicture(const char* name) const
{
    if (!std::strcmp(name, "X")) return X;
    if (!std::strcmp(name, "O")) return O;
    if (!std::strcmp(name, "X2")) return X2;
    if (!std::strcmp(name, "O2")) return O2;
    return N;
}

IM& pictureStore() { return windows::get<IM>(); }
