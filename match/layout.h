/*
 * Two constant tables, one per role, hold every place, colour, caption and flag in which the host
 * and join windows differ. matchLayout picks one by role, and MatchWindow::buildControls reads it
 * once while building the controls. Nothing else branches on the role for these values, so a new
 * difference between the windows belongs in both tables.
 */
#pragma once
// Where the host and the join window differ: the one window layout reads
// these two tables. Places are Left, Top, Width, Height in twips; colours
// are the mark colours (X red, O blue) and the total colours.
#include "common/cells.h"

#include <QColor>
#include <QRect>

#include "platform/ui/twips.h"

struct Place {
    int left, top, width, height;
};

// Lets a Place go wherever the four-number twipsRect is used.
inline QRect twipsRect(const Place& p) { return twipsRect(p.left, p.top, p.width, p.height); }

struct MatchLayout {
    const char* caption;             // before the set-up replaces it
    const char* background;          // a shipped picture (shippedPicture)
    // The host starts behind the waiting overlay. The join window starts without it and shows it
    // only on a close or an outcome.
    bool overlayShown;               // trans and infox
    const char* bannerText;
    Place Oname, Xname;
    Qt::Alignment onameAlignment, xnameAlignment;
    // These object names differ by role (X and Label3 for the host, Label2 and Label5 for join)
    // because applyStacking finds the labels by these names; a renamed entry drops out of the
    // stacking order.
    const char* ownTotalCaptionName; // the "Total Menang:" over each total
    const char* opponentTotalCaptionName;
    Place ownTotalCaption, opponentTotalCaption;
    double totalCaptionSize;
    QColor ownTotalColour, opponentTotalColour;
    Place WRL, WRL2;
    Place Omsg, Xmsg;
    const char *OmsgPicture, *XmsgPicture;   // shipped pictures
    QColor MOUTColour;
    Place message;
    QColor messageColour;
    const char* messageCaption;
    bool messageShown;
    Place XO, OutM, TM, TM2, WR;
    // Box i sits at stateLeft + 240·column, stateTop + 240·row. For the host, i = 8 (column 2, row
    // 2) lands at 7080, 3840.
    int stateLeft, stateTop;         // state box of A1; the others 240 twips apart
    // The join window may chat at once; the host's Send is enabled when a peer connects.
    bool sendEnabled;
    // The interval Timer5 is made with: 10 for the host, 1 for join.
    int indicatorInterval;           // Timer5
};

inline const QColor kMarkBlue(0x00, 0x00, 0xFF);
inline const QColor kMarkRed(0xFF, 0x00, 0x00);
inline const QColor kTotalYellow(0xFF, 0xFF, 0x00);

// The host plays O: its own name, total and bubble (Omsg, bubble_left) are on the left, its own
// total in blue and the opponent's in yellow.
inline const MatchLayout kHostLayout{
    .caption = "Mirelak Online :: Host",
    .background = "host_bg",
    .overlayShown = true,
    .bannerText = "Menunggu Koneksi User Client",
    .Oname = {840, 480, 2295, 375},
    .Xname = {4200, 480, 2415, 375},
    .onameAlignment = Qt::AlignLeft,
    .xnameAlignment = Qt::AlignRight,
    .ownTotalCaptionName = "X",
    .opponentTotalCaptionName = "Label3",
    .ownTotalCaption = {120, 3240, 1815, 255},
    .opponentTotalCaption = {5640, 3240, 1815, 255},
    .totalCaptionSize = 9.75,
    .ownTotalColour = kMarkBlue,
    .opponentTotalColour = kTotalYellow,
    .WRL = {240, 3480, 1575, 495},
    .WRL2 = {5640, 3480, 1575, 495},
    .Omsg = {0, 720, 2085, 1650},
    .Xmsg = {5400, 720, 2085, 1650},
    .OmsgPicture = "bubble_left",
    .XmsgPicture = "bubble_right",
    .MOUTColour = kMarkBlue,
    .message = {5640, 1200, 1575, 975},
    .messageColour = kMarkRed,
    .messageCaption = "Player O Jalan lebih Awal...",
    .messageShown = false,
    .XO = {3360, 600, 255, 255},
    .OutM = {360, 1200, 1455, 855},
    .TM = {3600, 600, 615, 255},
    .TM2 = {3720, 840, 495, 255},
    .WR = {240, 3840, 1455, 495},
    .stateLeft = 6600,
    .stateTop = 3360,
    .sendEnabled = false,
    .indicatorInterval = 10,
};

// Mirrors the host: its own name (Xname) and its own bubble (Xmsg, bubble_left) are on the left,
// and the colours of the totals are swapped. Its caption, like the host's, is replaced in
// Form_Load.
inline const MatchLayout kJoinLayout{
    .caption = "Form1",
    .background = "join_bg",
    .overlayShown = false,
    .bannerText = "Kamu Kalah!",
    .Oname = {4320, 480, 2295, 375},
    .Xname = {840, 480, 2295, 375},
    .onameAlignment = Qt::AlignRight,
    .xnameAlignment = Qt::AlignLeft,
    .ownTotalCaptionName = "Label2",
    .opponentTotalCaptionName = "Label5",
    .ownTotalCaption = {120, 3240, 1815, 255},
    .opponentTotalCaption = {5520, 3240, 1815, 255},
    .totalCaptionSize = 8.25,
    .ownTotalColour = kTotalYellow,
    .opponentTotalColour = kMarkBlue,
    .WRL = {120, 3480, 1815, 495},
    .WRL2 = {5520, 3480, 1815, 615},
    .Omsg = {5400, 840, 2085, 1650},
    .Xmsg = {0, 720, 2085, 1650},
    .OmsgPicture = "bubble_right",
    .XmsgPicture = "bubble_left",
    .MOUTColour = kMarkRed,
    .message = {5640, 1320, 1575, 975},
    .messageColour = kMarkBlue,
    .messageCaption = "",
    .messageShown = true,
    .XO = {2760, 240, 1215, 255},
    .OutM = {5760, 2880, 1575, 975},
    .TM = {4680, 600, 495, 255},
    .TM2 = {6240, 840, 495, 255},
    .WR = {360, 3960, 1335, 495},
    .stateLeft = 1080,
    .stateTop = 2520,
    .sendEnabled = true,
    .indicatorInterval = 1,
};

// Any role other than Host gets the join table.
inline const MatchLayout& matchLayout(Role role)
{
    return role == Role::Host ? kHostLayout : kJoinLayout;
}
