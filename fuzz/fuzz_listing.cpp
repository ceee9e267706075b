// fuzz-sources: lobby/listing.cpp
// Arbitrary bytes of a listing, decoded as the listing control decodes them
// and handed over in chunks of any size (a chunk may end inside a surrogate
// pair), are parsed chunk by chunk as the listing reader does, which gives
// what a parse of the gathered text gives. Every character but CR and LF
// lands in an item or in the dropped leftover, in order; no item is blank or
// holds a line break, and no CR makes more than one item.
#include "lobby/listing.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how many characters each chunk holds (1 to 256).
    const qsizetype chunk = qsizetype(data[0]) + 1;
    const QString response = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString gathered;
    listing::Parser byChunk;
    for (qsizetype at = 0; at < response.size(); at += chunk) {
        gathered += response.mid(at, chunk);
        byChunk.feed(response.mid(at, chunk));
    }

    const listing::Parsed parsed = listing::parse(gathered);
    if (byChunk.parsed().items != parsed.items || byChunk.parsed().leftover != parsed.leftover)
        std::abort();

    QString kept = response;
    kept.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    if (parsed.items.join(QString()) + parsed.leftover != kept)
        std::abort();
    if (parsed.items.size() > response.count(QLatin1Char('\r')))
        std::abort();
    for (const QString& item : parsed.items) {
        if (item.count(QLatin1Char(' ')) == item.size())
            std::abort();
        if (item.contains(QLatin1Char('\r')) || item.contains(QLatin1Char('\n')))
            std::abort();
    }
    return 0;
}
