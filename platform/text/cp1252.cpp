/*
 * Converts between Windows-1252 bytes and UTF-16 characters: charOf and byteOf map one byte or
 * character through the kHigh table, and decode and encode apply them to a whole buffer, one unit
 * per byte.
 */
#include "platform/text/cp1252.h"

namespace cp1252 {
namespace {

// The characters of the bytes 0x80-0x9F.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// True for the code points that are their own byte; together with the 32 kHigh entries this
// accounts for all 256 bytes.
bool sameNumber(char16_t c) { return c < 0x80 || (c >= 0xA0 && c <= 0xFF); }

} // namespace

QChar charOf(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? QChar(kHigh[byte - 0x80]) : QChar(byte);
}

std::optional<unsigned char> byteOf(QChar character)
{
    const char16_t c = character.unicode();
    if (sameNumber(c))
        return static_cast<unsigned char>(c);
    // A linear search of kHigh: a match at index i gives the byte 0x80 + i, so index 5 gives 0x85.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = charOf(static_cast<unsigned char>(bytes[i]));
    return text;
}

QByteArray encode(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Skipping the low half leaves byteOf to look only at the high half, which it never finds,
        // so the pair yields one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character, one "?"
        const std::optional<unsigned char> byte = byteOf(c);
        bytes += byte ? static_cast<char>(*byte) : '?';
    }
    return bytes;
}

} // namespace cp1252
