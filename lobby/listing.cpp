#include "lobby/listing.h"

namespace listing {

namespace {

bool onlySpaces(QStringView entry)
{
    for (QChar c : entry)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

Parsed parse(QStringView text)
{
    Parsed result;
    QString entry;
    for (QChar c : text) {
        if (c == QLatin1Char('\r')) {
            if (!onlySpaces(entry)) {
                result.items.append(entry);
                entry.clear();
            }
        } else if (c != QLatin1Char('\n')) {
            entry.append(c);
        }
    }
    result.leftover = entry;
    return result;
}

} // namespace listing
