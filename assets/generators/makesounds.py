#!/usr/bin/env python3
"""Synthesises the program's sound cues (WAV) and the about-window music (MIDI).

    python3 assets/generators/makesounds.py [output folder]     (default: assets/sounds)

Standard library only. The output is deterministic: running the script again
gives byte-identical files.
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 22050


# ---------------------------------------------------------------------------
# Building blocks: every sound is a list of float samples in -1..1.

def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix_into(dst, src, at_seconds=0.0, gain=1.0):
    """Adds src into dst starting at the given time, growing dst as needed."""
    start = int(at_seconds * RATE)
    if len(dst) < start + len(src):
        dst.extend([0.0] * (start + len(src) - len(dst)))
    for i, v in enumerate(src):
        dst[start + i] += v * gain
    return dst


def note_hz(name):
    """Frequency of a note name such as 'C5', 'F#4' or 'Eb4' (A4 = 440 Hz)."""
    steps = {'C': -9, 'D': -7, 'E': -5, 'F': -4, 'G': -2, 'A': 0, 'B': 2}
    semis = steps[name[0]]
    rest = name[1:]
    if rest[0] == '#':
        semis, rest = semis + 1, rest[1:]
    elif rest[0] == 'b':
        semis, rest = semis - 1, rest[1:]
    return 440.0 * 2 ** ((semis + 12 * (int(rest) - 4)) / 12)


def partials(freq, seconds, parts, attack=0.004):
    """Sum of decaying sine partials: parts = [(ratio, amplitude, decay_seconds)].

    The note is cut off after `seconds` with a short fade, never abruptly.
    """
    n = int(seconds * RATE)
    out = [0.0] * n
    for ratio, amp, decay in parts:
        w = 2 * math.pi * freq * ratio / RATE
        if freq * ratio >= RATE / 2:
            continue
        for i in range(n):
            out[i] += amp * math.sin(w * i) * math.exp(-i / (decay * RATE))
    attack_n = max(1, int(attack * RATE))
    for i in range(min(attack_n, n)):
        out[i] *= i / attack_n
    return fade(out, 0.0, min(0.04, seconds / 3))


def pluck(freq, seconds, brightness=0.5, seed=1):
    """Karplus-Strong plucked string; brightness 0..1 sets the damping."""
    rng = random.Random(seed)
    period = max(2, int(RATE / freq))
    buf = [rng.uniform(-1, 1) for _ in range(period)]
    # soften the initial noise burst for a rounder, less metallic attack
    for _ in range(2):
        buf = [(buf[i] + buf[i - 1]) / 2 for i in range(period)]
    mean = sum(buf) / period  # no DC offset, which the loop would keep alive
    buf = [v - mean for v in buf]
    out = []
    blend = 0.5 + 0.49 * brightness
    for i in range(int(seconds * RATE)):
        j = i % period
        v = buf[j]
        out.append(v)
        buf[j] = 0.996 * (blend * v + (1 - blend) * buf[j - 1])
    return out


def tone(freq, seconds, harmonics, attack=0.02, release=0.08, vibrato=0.0, glide_to=None):
    """Sustained additive tone with an attack/release envelope.

    harmonics: list of amplitudes for harmonic 1, 2, 3, ...
    glide_to: optional end frequency (linear glide over the note).
    """
    n = int(seconds * RATE)
    out = [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq if glide_to is None else freq + (glide_to - freq) * (i / n)
        if vibrato:
            f *= 1 + vibrato * math.sin(2 * math.pi * 5.5 * t) * min(1.0, t / 0.15)
        phase += 2 * math.pi * f / RATE
        s = 0.0
        for k, a in enumerate(harmonics, start=1):
            if a and f * k < RATE / 2:
                s += a * math.sin(k * phase)
        env = min(1.0, t / attack) if attack > 0 else 1.0
        if t > seconds - release:
            env *= max(0.0, (seconds - t) / release)
        out[i] = s * env
    return out


def lowpass(samples, cutoff):
    """One-pole low-pass filter."""
    a = math.exp(-2 * math.pi * cutoff / RATE)
    out, y = [], 0.0
    for v in samples:
        y = (1 - a) * v + a * y
        out.append(y)
    return out


def fade(samples, fade_in=0.003, fade_out=0.02):
    """Short raised-cosine fades at both ends so the sound starts and ends at zero."""
    n = len(samples)
    fi, fo = int(fade_in * RATE), int(fade_out * RATE)
    for i in range(min(fi, n)):
        samples[i] *= 0.5 - 0.5 * math.cos(math.pi * i / fi)
    for i in range(min(fo, n)):
        samples[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / fo)
    return samples


def normalise(samples, peak=0.8):
    top = max(abs(v) for v in samples) or 1.0
    return [v * peak / top for v in samples]


def write_wav(path, samples):
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b''.join(struct.pack('<h', max(-32767, min(32767, int(round(v * 32767)))))
                               for v in samples))


# ---------------------------------------------------------------------------
# The seven cues

def own_move():
    """A soft wooden click with a short pluck behind it."""
    knock = partials(820, 0.12, [(1.0, 1.0, 0.018), (2.57, 0.5, 0.010), (4.1, 0.2, 0.006)], attack=0.001)
    string = lowpass(pluck(note_hz('E5'), 0.32, brightness=0.8, seed=3), 3000)
    out = mix_into([], knock, 0.0, 0.8)
    mix_into(out, string, 0.004, 0.9)
    return fade(normalise(out, 0.75), 0.002, 0.06)


def refused_click():
    """A short, low, soft-edged buzz."""
    harm = [1.0 / k if k % 2 else 0.6 / k for k in range(1, 16)]
    buzz = tone(110, 0.24, harm, attack=0.01, release=0.07)
    buzz = lowpass(buzz, 1400)
    # a slight tremolo makes it read as a buzz rather than a note
    buzz = [v * (0.8 + 0.2 * math.sin(2 * math.pi * 30 * i / RATE)) for i, v in enumerate(buzz)]
    return fade(normalise(buzz, 0.6), 0.004, 0.03)


def opponent_move():
    """A round pop (a quick downward pitch sweep) into a mellow marimba note."""
    n = int(0.05 * RATE)
    pop, phase = [], 0.0
    for i in range(n):
        f = 300 + 900 * math.exp(-i / (0.008 * RATE))
        phase += 2 * math.pi * f / RATE
        pop.append(math.sin(phase) * math.exp(-i / (0.012 * RATE)))
    bar = partials(note_hz('G4'), 0.45, [(1.0, 1.0, 0.16), (3.93, 0.25, 0.04), (9.2, 0.06, 0.015)])
    out = mix_into([], pop, 0.0, 0.7)
    mix_into(out, bar, 0.012, 0.8)
    return fade(normalise(out, 0.75), 0.002, 0.08)


def bell(freq, seconds):
    return partials(freq, seconds, [(1.0, 1.0, 0.45), (2.0, 0.35, 0.25), (3.0, 0.12, 0.12),
                                    (4.2, 0.08, 0.06)], attack=0.002)


def chat_message():
    """Two-tone chime: ding-dong."""
    out = mix_into([], bell(note_hz('E6'), 0.7), 0.0)
    mix_into(out, bell(note_hz('C6'), 0.75), 0.2)
    return fade(normalise(out, 0.7), 0.002, 0.12)


def joiner_accepted():
    """A rising major arpeggio on a soft mallet."""
    out = []
    for i, name in enumerate(['C5', 'E5', 'G5', 'C6']):
        hold = 0.55 if i == 3 else 0.45
        note = partials(note_hz(name), hold, [(1.0, 1.0, 0.18), (2.0, 0.3, 0.08), (4.0, 0.08, 0.03)])
        mix_into(out, note, i * 0.085)
    return fade(normalise(out, 0.75), 0.002, 0.1)


BRASS = [1.0, 0.75, 0.55, 0.42, 0.3, 0.2, 0.13, 0.08, 0.05]


def win():
    """A bright major fanfare: three quick pick-up notes into a held chord."""
    out = []
    for i, name in enumerate(['G4', 'C5', 'E5']):
        mix_into(out, tone(note_hz(name), 0.13, BRASS, attack=0.012, release=0.03), i * 0.12)
    start = 0.36
    for name, gain in [('C5', 0.8), ('E5', 0.7), ('G5', 0.8), ('C6', 0.6)]:
        mix_into(out, tone(note_hz(name), 0.84, BRASS, attack=0.02, release=0.35, vibrato=0.004),
                 start, gain)
    out = lowpass(out, 5000)
    return fade(normalise(out, 0.8), 0.003, 0.05)


def lose():
    """Falling minor tones, the last one sagging."""
    out = []
    reed = [1.0, 0.05, 0.45, 0.04, 0.25, 0.03, 0.12, 0.0, 0.06]
    steps = [('G4', 0.0, 0.22), ('Eb4', 0.23, 0.22), ('D4', 0.46, 0.22)]
    for name, at, length in steps:
        mix_into(out, tone(note_hz(name), length, reed, attack=0.02, release=0.06), at)
    mix_into(out, tone(note_hz('C4'), 0.54, reed, attack=0.02, release=0.28, vibrato=0.012,
                       glide_to=note_hz('C4') * 0.97), 0.69)
    out = lowpass(out, 2500)
    return fade(normalise(out, 0.7), 0.003, 0.05)


CUES = {
    'MeC.WAV': own_move,
    'MeX.wav': refused_click,
    'MEI.wav': opponent_move,
    'Mess.wav': chat_message,
    'OL.wav': joiner_accepted,
    'WIN.wav': win,
    'lose.wav': lose,
}


# ---------------------------------------------------------------------------
# About music: a short standard MIDI file (format 1)

PPQ = 480
TEMPO_BPM = 100


def vlq(value):
    """MIDI variable-length quantity."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi_note(name):
    return int(round(69 + 12 * math.log2(note_hz(name) / 440.0)))


def track_chunk(events):
    """events: list of (tick, bytes); note-offs sort before note-ons at the same tick."""
    def order(ev):
        tick, data = ev
        is_on = (data[0] & 0xF0) == 0x90 and len(data) == 3 and data[2] > 0
        return (tick, 1 if is_on else 0)
    body, last = b'', 0
    for tick, data in sorted(events, key=order):
        body += vlq(tick - last) + data
        last = tick
    body += vlq(0) + b'\xff\x2f\x00'
    return b'MTrk' + struct.pack('>I', len(body)) + body


def meta_name(text):
    raw = text.encode('ascii')
    return b'\xff\x03' + vlq(len(raw)) + raw


def notes_to_events(channel, notes, velocity):
    """notes: list of (start_beat, length_beats, note name or None)."""
    events = []
    for start, length, name in notes:
        if name is None:
            continue
        key = midi_note(name)
        on, off = int(start * PPQ), int((start + length) * PPQ) - 10
        events.append((on, bytes([0x90 | channel, key, velocity])))
        events.append((off, bytes([0x80 | channel, key, 0])))
    return events


def sequence(items, start=0.0):
    """[(name or None, beats)] laid end to end -> [(start, length, name)]."""
    out, t = [], start
    for name, beats in items:
        out.append((t, beats, name))
        t += beats
    return out


# Chords per half bar (two beats each); the last bar holds the tonic.
CHORDS = {
    'C': ('C', 'E', 'G'), 'Am': ('A', 'C', 'E'), 'F': ('F', 'A', 'C'),
    'G': ('G', 'B', 'D'), 'Dm': ('D', 'F', 'A'), 'Em': ('E', 'G', 'B'),
}
PROGRESSION = [
    'C', 'C', 'Am', 'Am', 'F', 'F', 'G', 'G',
    'C', 'C', 'Am', 'Am', 'F', 'G', 'C', 'C',
    'F', 'F', 'G', 'G', 'Em', 'Am', 'Dm', 'G',
]

MELODY = [
    # 1: C
    ('E5', 1), ('G5', 1), ('A5', 1), ('G5', 1),
    # 2: Am
    ('E5', 1.5), ('D5', 0.5), ('C5', 2),
    # 3: F
    ('A4', 1), ('C5', 1), ('D5', 1), ('F5', 1),
    # 4: G
    ('B4', 1), ('D5', 1), ('G5', 2),
    # 5: C
    ('E5', 1), ('G5', 1), ('C6', 1), ('B5', 0.5), ('A5', 0.5),
    # 6: Am
    ('G5', 1.5), ('E5', 0.5), ('A5', 2),
    # 7: F G
    ('A5', 1), ('G5', 1), ('F5', 1), ('D5', 1),
    # 8: C
    ('C5', 3), (None, 1),
    # 9: F
    ('A5', 1), ('A5', 0.5), ('G5', 0.5), ('F5', 1), ('A5', 1),
    # 10: G
    ('G5', 1.5), ('F5', 0.5), ('D5', 2),
    # 11: Em Am
    ('E5', 1), ('G5', 1), ('C6', 1), ('B5', 1),
    # 12: Dm G
    ('A5', 1), ('F5', 1), ('D5', 1), ('B4', 1),
    # 13: C, held
    ('C5', 4),
]


def about_music():
    bars = len(PROGRESSION) // 2
    tempo = struct.pack('>I', int(60_000_000 / TEMPO_BPM))[1:]
    conductor = [
        (0, meta_name('Mirelak')),
        (0, b'\xff\x58\x04\x04\x02\x18\x08'),
        (0, b'\xff\x51\x03' + tempo),
        # a gentle slow-down into the final chord
        (int((bars * 4 - 2) * PPQ), b'\xff\x51\x03' + struct.pack('>I', int(60_000_000 / 88))[1:]),
        (int((bars * 4) * PPQ), b'\xff\x51\x03' + struct.pack('>I', int(60_000_000 / 72))[1:]),
    ]

    def setup(channel, program, volume, pan, reverb):
        return [(0, bytes([0xC0 | channel, program])),
                (0, bytes([0xB0 | channel, 7, volume])),
                (0, bytes([0xB0 | channel, 10, pan])),
                (0, bytes([0xB0 | channel, 91, reverb]))]

    melody = [(0, meta_name('Melody'))] + setup(0, 73, 100, 64, 60)   # flute
    melody += notes_to_events(0, sequence(MELODY), 100)

    # Broken chords on a nylon guitar, in eighths.
    accomp = [(0, meta_name('Guitar'))] + setup(1, 24, 90, 48, 50)
    pattern = [0, 2, 1, 2]  # root, fifth, third, fifth
    for half, chord in enumerate(PROGRESSION):
        tones = [CHORDS[chord][k] + ('4' if CHORDS[chord][k] in 'CDE' else '3') for k in range(3)]
        for step in range(4):
            start = half * 2 + step * 0.5
            velocity = 66 if step == 0 else 54
            accomp += notes_to_events(1, [(start, 0.5, tones[pattern[step]])], velocity)
    final = bars * 4
    for i, name in enumerate(['C3', 'G3', 'C4', 'E4', 'G4']):
        accomp += notes_to_events(1, [(final + i * 0.12, 4 - i * 0.12, name)], 58)

    # Bass: the chord root on each half bar, with a passing fifth in one-chord bars.
    bass = [(0, meta_name('Bass'))] + setup(2, 32, 100, 72, 30)
    for half, chord in enumerate(PROGRESSION):
        root = CHORDS[chord][0]
        start = half * 2
        same_as_before = half % 2 == 1 and PROGRESSION[half - 1] == chord
        name = (CHORDS[chord][2] + '2') if same_as_before else (root + '2')
        bass += notes_to_events(2, [(start, 1.9, name)], 90)
    bass += notes_to_events(2, [(final, 4, 'C2')], 90)

    header = b'MThd' + struct.pack('>IHHH', 6, 1, 4, PPQ)
    return header + b''.join(track_chunk(t) for t in (conductor, melody, accomp, bass))


# ---------------------------------------------------------------------------

def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'assets', 'sounds')
    os.makedirs(out_dir, exist_ok=True)
    for name, make in CUES.items():
        samples = make()
        path = os.path.join(out_dir, name)
        write_wav(path, samples)
        print(f'{path}: {len(samples) / RATE:.2f} s')
    path = os.path.join(out_dir, 'AB.MID')
    with open(path, 'wb') as f:
        f.write(about_music())
    print(f'{path}')


if __name__ == '__main__':
    main()
