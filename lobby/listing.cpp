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

// Appends the piece to the entry with its LFs left out.
void appendWithoutLf(QString& entry, QStringView piece)
{
    for (qsizetype lf; (lf = piece.indexOf(QLatin1Char('\n'))) >= 0; piece = piece.sliced(lf + 1))
        entry += piece.first(lf);
    entry += piece;
}

} // namespace

void Parser::feed(QStringView part)
{
    // Line by line rather than character by character: a listing may be
    // megabytes long, and most lines go into an item unchanged.
    QString& entry = m_parsed.leftover;
    for (;;) {
        const qsizetype cr = part.indexOf(QLatin1Char('\r'));
        const QStringView line = cr < 0 ? part : part.first(cr);
        if (entry.isEmpty() && !line.contains(QLatin1Char('\n')))
            entry = line.toString();
        else
            appendWithoutLf(entry, line);
        if (cr < 0)
            return;
        if (!onlySpaces(entry)) {
            m_parsed.items.append(entry);
            entry.clear();
        }
        part = part.sliced(cr + 1);
    }
}

Parsed parse(QStringView text)
{
    Parser parser;
    parser.feed(text);
    return parser.take();
}

} // namespace listing
