#pragma once
// Windows-1252, the one 8-bit code page of the peer link and of the
// rich-text files.
//
// Bytes 0x00-0x7F and 0xA0-0xFF are the characters of the same number.
// Of the bytes 0x80-0x9F, 27 are typographic characters ("€", the curly
// quotes, the dashes, the ellipsis, ...). The five bytes the code page leaves
// unassigned, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, stand for the control
// characters U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows converts
// them: every byte is one character, so any bytes survive a decode and an
// encode unchanged.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace cp1252 {

// The character a byte stands for.
QChar charOf(unsigned char byte);

// The byte of a character, or nothing when the code page lacks it.
std::optional<unsigned char> byteOf(QChar character);

QString decode(QByteArrayView bytes);

// Each character the code page lacks becomes one "?": other scripts, the
// C1 controls other than the five above, and every character outside the
// 16-bit range (a surrogate pair, or a lone half of one).
QByteArray encode(QStringView text);

} // namespace cp1252
