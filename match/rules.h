#pragma once
// The rules of a match as plain functions: the board renderer's picture
// choice, the message dispatch, the outcome check and the typewriter. The
// match windows wire them to their controls.
#include "common/cells.h"

#include <QString>
#include <array>
#include <vector>

// ---- board renderer -------------------------------------------------------

// The five cell states and the store picture drawn for each, in the order
// the renderer tests them.
struct StatePicture {
    const char* state;
    const char* picture;   // name in the picture store
};
inline constexpr std::array<StatePicture, 5> kStatePictures = {
    {{"X", "X"}, {"O", "O"}, {"", "N"}, {"X2", "X2"}, {"O2", "O2"}}};

// ---- peer messages ----------------------------------------------------------

inline const QString kChatPrefix = QStringLiteral("msg: ");
inline const QString kTotalPrefix = QStringLiteral("$");
inline const QString kRestartMsg = QStringLiteral("X");

// What a window does with an arrived message, one action per message kind.
class MessageActions {
public:
    virtual ~MessageActions() = default;
    virtual void totalMsg(const QString& rest) = 0;
    virtual void restartMsg() = 0;             // join only
    virtual void chatMsg() = 0;
    virtual void nameMsg(const QString& rest) = 0;
    virtual void cellMsg(int cell) = 0;
};

// Runs the window's tests over buffer in their fixed order. Every test runs,
// each on the current content of buffer (no early exit).
void dispatch(Role role, const QString& buffer, MessageActions& actions);

// ---- outcome check ------------------------------------------------------------

enum class Outcome { OwnLine, OwnTriple, OpponentLine, OpponentTriple };

struct PatternTest {
    QString mark;
    bool plus;
    std::vector<int> cells;   // read and write order
};

// The eighteen tests in check order: the "X" plus and lines, then the "O" ones.
const std::vector<PatternTest>& outcomeTests();

Outcome outcomeKind(Role role, const PatternTest& test);

struct Scored {
    Outcome kind;
    const PatternTest* test;
};

// One tick of the outcome check over the nine cell states: each test reads
// the cells afresh; a holding test turns its cells into scored marks at once.
// Returns the scored patterns in check order.
std::vector<Scored> outcomeCheck(Role role, std::array<QString, 9>& states);

// Banner text of an outcome; opponentName is read for OpponentTriple only.
QString outcomeBanner(Outcome kind, const QString& opponentName);

// ---- typewriter ---------------------------------------------------------------

struct TypewriterStep {
    QString counter;   // new counter text
    bool finished;     // typing ends in this tick
    QString shown;     // what the bubble label shows
};

// One 50 ms tick: counter + 1, finished once it reaches the source length,
// and the first counter characters of the source.
TypewriterStep typewriterTick(const QString& counter, const QString& source);
