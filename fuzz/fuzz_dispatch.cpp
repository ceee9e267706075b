// fuzz-sources: match/rules.cpp common/cells.cpp common/numtext.cpp
// Arbitrary bytes from a peer, cut into arrivals, go through the message
// dispatch of both windows into a model of the window's state; the outcome
// check and the typewriter then run over what the messages left behind.
#include "common/numtext.h"
#include "match/rules.h"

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
        outcome();
        typeTick();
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
    // The first byte says how many bytes each arrival holds (1 to 32).
    const size_t chunk = (data[0] & 31) + 1;
    WindowModel hostModel(Role::Host), joinModel(Role::Join);
    for (size_t at = 1; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + at), qsizetype(n));
        hostModel.arrive(text);
        joinModel.arrive(text);
    }
    return 0;
}
