#pragma once
// Small Standard MIDI Files made on the spot, for the tests of songs.
#include <QByteArray>

// One note held for `quarters` quarter notes (120 beats a minute: half a
// second each) on the piano, then the end of the song; at velocity 0 it is
// silent.
QByteArray oneNoteMidi(int quarters, int key = 60, int velocity = 100);
