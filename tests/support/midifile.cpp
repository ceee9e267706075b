#include "support/midifile.h"

QByteArray oneNoteMidi(int quarters, int key, int velocity)
{
    QByteArray track;
    const auto delta = [&](int ticks) {   // a variable-length quantity
        QByteArray bytes(1, char(ticks & 0x7f));
        for (ticks >>= 7; ticks; ticks >>= 7)
            bytes.prepend(char(0x80 | (ticks & 0x7f)));
        track += bytes;
    };
    delta(0);
    track += QByteArray::fromHex("c000");   // program 0, the piano
    delta(0);
    track += char(0x90), track += char(key), track += char(velocity);
    delta(96 * quarters);
    track += char(0x80), track += char(key), track += char(0);
    delta(0);
    track += QByteArray::fromHex("ff2f00");   // the end of the track
    // One track, 96 ticks to the quarter note.
    QByteArray file = QByteArray::fromHex("4d546864000000060000000100604d54726b");
    for (int shift : {24, 16, 8, 0})
        file += char((track.size() >> shift) & 0xff);
    return file + track;
}
