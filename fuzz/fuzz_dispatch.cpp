// fuzz-sources: match/rules.cpp common/cells.cpp common/numtext.cpp platform/text/cp1252.cpp
// Arbitrary bytes from a peer, cut into arrivals, go through the message
// dispatch of both windows into a model of the window's state, between own
// clicks on the board; the outcome check and the typewriter then run over
// what the messages and the clicks left behind, so both marks' patterns,
// own and the opponent's, are reached.
#include "common/numtext.h"
#include "match/rules.h"
#include "platform/text/cp1252.h"

#include <cstdint>
#include <cstdlib>

namespace {

class WindowModel : public MessageActions {
public:
    explicit WindowModel(Role role) : role(role) {}

    void arrive(const QString& text)
    {
        buffer = text;
        dispatch(role, buffer, *this);
        afterEvent();
    }

    // The player clicks a cell: an empty one takes the own mark and its name
    // goes into the buffer (and to the peer); an occupied one is refused.
    void click(int cell)
    {
        if (cells[cell].isEmpty()) {
            cells[cell] = ownMark(role);
            buffer = cellName(cell);
            unlocked = false;
        }
        afterEvent();
    }

    void totalMsg(const QString& rest) override { opponentTotal = rest; }
    void restartMsg() override
    {
        if (role != Role::Join)
            std::abort();   // the host has no restart action
        cells.fill(QString());
    }
    void chatMsg() override { typeCounter = QStringLiteral("0"); typing = true; }
    void nameMsg(const QString& rest) override { opponentName = rest; }
    void cellMsg(int cell) override
    {
        if (cell < 0 || cell > 8 || buffer != cellName(cell))
            std::abort();
        cells[cell] = opponentMark(role);
        unlocked = true;
    }

private:
    void afterEvent()
    {
        outcome();
        typeTick();
    }

    void outcome()
    {
        for (const Scored& s : outcomeCheck(role, cells)) {
            const QString banner = outcomeBanner(s.kind, opponentName);
            if (s.kind == Outcome::OpponentTriple)
                opponentTotal = addToTotal(opponentTotal, 3);
            else
                ownTotal = addToTotal(ownTotal, s.kind == Outcome::OpponentLine ? -1 : 1);
            if (banner.isEmpty() || !isNumber(ownTotal))
                std::abort();
        }
    }

    void typeTick()
    {
        if (!typing)
            return;
        const TypewriterStep step = typewriterTick(typeCounter, buffer);
        typeCounter = step.counter;
        typing = !step.finished;
        if (step.shown.size() > buffer.size())
            std::abort();
    }

    Role role;
    QString buffer;
    std::array<QString, 9> cells;
    bool unlocked = false;
    QString opponentName, opponentTotal = QStringLiteral("0"), ownTotal = QStringLiteral("0");
    QString typeCounter = QStringLiteral("0");
    bool typing = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how many bytes an arrival holds at most (1 to 32).
    // After it, a byte 0 to 8 is an own click on that cell (A1 to C3) in
    // both windows; the bytes between clicks are cut into arrivals, decoded
    // as the socket decodes them.
    const size_t chunk = (data[0] & 31) + 1;
    WindowModel hostModel(Role::Host), joinModel(Role::Join);
    size_t at = 1;
    while (at < size) {
        if (data[at] < 9) {
            hostModel.click(data[at]);
            joinModel.click(data[at]);
            ++at;
            continue;
        }
        size_t n = 0;
        while (n < chunk && at + n < size && data[at + n] >= 9)
            ++n;
        const QString text = cp1252::decode(QByteArrayView(data + at, qsizetype(n)));
        hostModel.arrive(text);
        joinModel.arrive(text);
        at += n;
    }
    return 0;
}
