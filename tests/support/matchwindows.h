#pragma once
// Helpers for tests that drive the match windows.
#include "common/windows.h"
#include "match/ch.h"
#include "match/matchwindow.h"
#include "platform/ui/controls.h"
#include "platform/text/richtextbox.h"
#include "platform/net/socket.h"
#include "start/im.h"

#include <QTest>

inline void unloadMatchWindows()
{
    windows::unload<host>();
    windows::unload<Join>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The state box and the cell picture of a named cell.
inline TextBox* stateOf(MatchWindow& w, const char* cell) { return w.cellState[cellIndex(cell)]; }
inline Picture* cellOf(MatchWindow& w, const char* cell) { return w.cell[cellIndex(cell)]; }

// The store picture that a cell shows, by name, or "none"/"other".
inline QString shownPicture(const QPixmap& shown)
{
    const IM& store = pictureStore();
    const std::pair<const QPixmap*, const char*> pictures[] = {
        {&store.X, "X"}, {&store.O, "O"}, {&store.N, "N"}, {&store.X2, "X2"}, {&store.O2, "O2"}};
    if (shown.isNull())
        return QStringLiteral("none");
    for (auto [picture, name] : pictures)
        if (picture->cacheKey() == shown.cacheKey())
            return QString::fromLatin1(name);
    return QStringLiteral("other");
}

// The nine cell states as "A1,A2,...,C3", and written from that form.
inline QString boardOf(MatchWindow& w)
{
    QStringList states;
    for (TextBox* s : w.cellState)
        states << s->text();
    return states.join(QLatin1Char(','));
}

inline void setBoard(MatchWindow& w, const QString& layout)
{
    const QStringList parts = layout.split(QLatin1Char(','));
    for (int i = 0; i < 9; ++i)
        w.cellState[i]->setText(parts.value(i));
}

inline bool allCellsEnabled(MatchWindow& w, bool enabled)
{
    for (Picture* c : w.cell)
        if (c->isEnabled() != enabled)
            return false;
    return true;
}

// Loads a host and a join window in this process and waits until the join
// window is connected and the opening exchange is over.
inline void connectPair(const QString& hostName = QStringLiteral("Hana"),
                        const QString& joinName = QStringLiteral("Joko"))
{
    host& h = windows::get<host>();
    h.Oname->setCaption(hostName);
    h.show();
    Join& j = windows::get<Join>();
    j.Xname->setCaption(joinName);
    j.show();
    QTRY_VERIFY_WITH_TIMEOUT(!h.trans->isVisible(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(h.Xname->caption(), joinName, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(j.Oname->caption(), hostName, 5000);
}
