/*
 * Implements the match rules as plain functions. dispatch routes an arrived buffer to the window's
 * MessageActions, and outcomeCheck runs the pattern list from outcomeTests over the cell states
 * and rewrites the scored cells. outcomeBanner gives each outcome its banner text, and
 * typewriterTick advances a bubble by one character per call.
 */
#include "match/rules.h"

#include "common/numtext.h"

namespace {

bool startsWith(const QString& buffer, const QString& prefix)
{
    // Case-sensitive; a shorter text never matches.
    return buffer.size() >= prefix.size() && buffer.startsWith(prefix, Qt::CaseSensitive);
}

} // namespace

void dispatch(Role role, const QString& buffer, MessageActions& actions)
{
    // No branch returns early, so one buffer can fire several actions. "$12" calls totalMsg with
    // "12".
    if (startsWith(buffer, kTotalPrefix))
        actions.totalMsg(buffer.mid(1));
    // Only the join window treats an exact "X" as a restart.
    if (role == Role::Join && buffer == kRestartMsg)
        actions.restartMsg();
    if (startsWith(buffer, QStringLiteral("msg")))
        actions.chatMsg();
    // A NameMsg starts with the sender's mark: the opponent's mark here.
    if (startsWith(buffer, opponentMark(role)))
        actions.nameMsg(buffer.mid(1));
    for (int cell = 0; cell < 9; ++cell)
        if (buffer == QLatin1String(kCellNames[cell]))
            actions.cellMsg(cell);
}

const std::vector<PatternTest>& outcomeTests()
{
    // The list is built once, on the first call. The PatternTest pointers that outcomeCheck
    // returns point into this static vector, so they stay valid.
    static const std::vector<PatternTest> tests = [] {
        enum { A1, A2, A3, B1, B2, B3, C1, C2, C3 };
        const std::vector<std::vector<int>> lines = {
            {A1, A2, A3}, {B1, B2, B3}, {C1, C2, C3},   // columns
            {A1, B1, C1}, {A2, B2, C2}, {A3, B3, C3},   // rows
            {A1, B2, C3}, {A3, B2, C1}};                // diagonals
        std::vector<PatternTest> all;
        for (const QString& mark : {kMarkX, kMarkO}) {
            // The plus is centred on B2. It is pushed before the eight lines of the same mark, so
            // it is tested first.
            all.push_back({mark, true, {A2, B2, C2, B3, B1}});
            for (const auto& line : lines)
                all.push_back({mark, false, line});
        }
        return all;
    }();
    return tests;
}

Outcome outcomeKind(Role role, const PatternTest& test)
{
    const bool own = test.mark == ownMark(role);
    if (test.plus)
        return own ? Outcome::OwnTriple : Outcome::OpponentTriple;
    return own ? Outcome::OwnLine : Outcome::OpponentLine;
}

std::vector<Scored> outcomeCheck(Role role, std::array<QString, 9>& states)
{
    std::vector<Scored> scored;
    for (const PatternTest& test : outcomeTests()) {
        bool holds = true;
        for (int cell : test.cells)
            holds = holds && states[cell] == test.mark;
        if (!holds)
            continue;
        // Cells are rewritten before the next test reads them, so later tests in this tick see the
        // scored marks.
        for (int cell : test.cells)
            states[cell] = scoredMark(test.mark);
        scored.push_back({outcomeKind(role, test), &test});
    }
    return scored;
}

QString outcomeBanner(Outcome kind, const QString& opponentName)
{
    switch (kind) {
    case Outcome::OwnTriple: return QStringLiteral("Anda Menang! Bonus!! +Triple Score");
    case Outcome::OwnLine: return QStringLiteral("Anda Menang!");
    case Outcome::OpponentTriple: return opponentName + QStringLiteral(" Melakukan +Triple Score");
    case Outcome::OpponentLine: return QStringLiteral("Anda Kalah!");
    }
    return {};
}

TypewriterStep typewriterTick(const QString& counter, const QString& source)
{
    const double count = textToNumber(counter) + 1;
    const bool finished = count >= source.size();
    // Counter "2" over "hello" gives count 3 and shows "hel". Counter "4" gives 5, finished, with
    // all five characters shown.
    const qsizetype shown = count >= source.size() ? source.size() : qsizetype(count);
    return {numberToText(count), finished, source.left(shown)};
}
