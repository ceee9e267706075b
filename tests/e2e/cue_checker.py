#!/usr/bin/python3
"""The end-to-end tests' cue checker (e2elib.audio.Cues) on sounds made
here: the shipped cue files mixed as the program's sound output mixes them
(each at the card's rate, added, written as 16-bit samples), a second cue
laid over the first at a table of offsets. Each pair must be named, in
order, with the second cue's offset right to within half a millisecond.

    cue_checker.py SOUNDS_FOLDER
"""

import array
import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy  # noqa: E402

from e2elib.audio import CUE_FILES, RATE, THRESHOLD, Cues, cue_samples  # noqa: E402

SOUNDS = None
LEAD = 1000            # silent frames before the sound
# Offsets of the second cue after the first, in ms: the outcome check plays
# the win or lose cue 0-10 ms after the placing cue, and further ones.
OFFSETS_MS = [0, 0.25, 0.5, 1, 1.5, 2, 2.25, 3, 4.25, 5, 6.5, 7.5, 10, 12, 21, 50, 130, 400]
# The pairs a match plays: a placing or receiving cue, then a win or a loss.
PAIRS = [('MeC', 'WIN'), ('MeC', 'Lose'), ('MEI', 'WIN'), ('MEI', 'Lose')]


class Recording:
    """Just enough of a SoundCard for Cues: the left channel, as the card
    keeps it."""

    def __init__(self, samples):
        self.samples = array.array('h', samples.tobytes())

    def left(self, start, count):
        return self.samples[start:start + count]


def played(*cues):
    """The cues [(name, offset in frames)] as the output mixes them into one
    16-bit recording, and its first loud frame."""
    parts = [(cue_samples(os.path.join(SOUNDS, CUE_FILES[name])) / 32768.0, at) for name, at in cues]
    length = LEAD + max(at + len(p) for p, at in parts) + RATE
    mix = numpy.zeros(length)
    for p, at in parts:
        mix[LEAD + at:LEAD + at + len(p)] += p
    samples = numpy.clip(mix * 32767, -32768, 32767).astype(numpy.int16)
    onset = int(numpy.flatnonzero(numpy.abs(samples) >= THRESHOLD)[0])
    return Recording(samples), onset


class CueChecker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cues = Cues(SOUNDS)

    def test_each_cue_alone(self):
        for name in CUE_FILES:
            with self.subTest(cue=name):
                card, onset = played((name, 0))
                found = self.cues.identify(card, onset)
                self.assertEqual([n for n, _, _ in found], [name], found)
                self.assertGreaterEqual(found[0][1], 0.98, found)

    def test_a_second_cue_laid_over_the_first(self):
        for first, second in PAIRS:
            for ms in OFFSETS_MS:
                with self.subTest(first=first, second=second, offset_ms=ms):
                    frames = round(ms * RATE / 1000)
                    card, onset = played((first, 0), (second, frames))
                    found = self.cues.identify(card, onset)
                    names = [n for n, _, _ in found]
                    self.assertEqual(sorted(names), sorted([first, second]), found)
                    at = {n: t for n, _, t in found}
                    self.assertAlmostEqual((at[second] - at[first]) * 1000, frames * 1000 / RATE, delta=0.5,
                                           msg=found)
                    for n, score, _ in found:
                        self.assertGreaterEqual(score, 0.9, found)
                    self.assertIsNone(self.cues.unexplained)


if __name__ == '__main__':
    SOUNDS = sys.argv.pop(1)
    unittest.main(verbosity=1)
