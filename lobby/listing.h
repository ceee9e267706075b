#pragma once
// The lobby listing: the text the listing control delivers for "DIR", one
// entry name a line. Only Qt Core, so the fuzz target can use it.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace listing {

// What one parse of a listing gives.
struct Parsed {
    QStringList items;   // the accepted lines, in listing order, untrimmed
    QString leftover;    // the entry in progress when the text ended; dropped
};

// A CR ends the entry in progress when it holds more than spaces: the entry,
// untrimmed, becomes an item and a new one starts. An entry of spaces alone
// (or none) is kept going. LF is skipped; every other character, a tab too,
// belongs to the entry. Whatever follows the last accepted CR is leftover.
Parsed parse(QStringView text);

// The same parse of a text that comes in parts: each part goes on where the
// one before ended, so feeding the parts one by one gives what parse() gives
// for the whole text.
class Parser {
public:
    void feed(QStringView part);
    const Parsed& parsed() const { return m_parsed; }
    Parsed take() { return std::move(m_parsed); }

private:
    Parsed m_parsed;
};

} // namespace listing
