"""One computer's sound card: a PulseAudio server with a null sink, recorded.

The server runs with the computer's own XDG_RUNTIME_DIR, which is where the
program's audio back ends look for it. parec records the sink's monitor as
raw 16-bit stereo; a reader thread keeps the samples with the time each
block arrived, so a sample can be placed on the test's clock: the earliest
arrival less the block's length bounds when it was played.

Cues tells the program's sound cues apart in a recording: which cue a sound
starts with (and a second one laid over it), by its waveform.
"""

import array
import os
import subprocess
import threading
import time
import wave

import numpy

RATE = 44100
CHANNELS = 2
# Peak below which a stretch counts as silent. A null sink's monitor gives
# exact zeros while nothing plays.
THRESHOLD = 100


class SoundCard:
    def __init__(self, netns, runtime_dir, home, log_path):
        self.env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir, HOME=home)
        self.env.pop('PULSE_SERVER', None)
        self._log = open(log_path, 'wb')
        self.server = subprocess.Popen(
            ['ip', 'netns', 'exec', netns, 'pulseaudio', '-n', '--daemonize=no',
             '--exit-idle-time=-1', '--disallow-exit', '--log-target=stderr',
             '--load=module-native-protocol-unix',
             '--load=module-null-sink sink_name=rec', '--load=module-always-sink'],
            env=self.env, stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
        self.recorder = None
        self._samples = array.array('h')
        self._arrivals = []        # (monotonic time, samples per channel so far)
        self._lock = threading.Lock()
        self._reader = None

    def ready(self):
        if self.server.poll() is not None:
            raise RuntimeError('pulseaudio ended with %s' % self.server.returncode)
        done = subprocess.run(['pactl', 'info'], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        return done.returncode == 0

    def start_recording(self):
        subprocess.run(['pactl', 'set-default-sink', 'rec'], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)
        self.recorder = subprocess.Popen(
            ['parec', '-d', 'rec.monitor', '--raw', '--format=s16le', '--rate=%d' % RATE,
             '--channels=%d' % CHANNELS, '--latency-msec=10'],
            env=self.env, stdout=subprocess.PIPE, stderr=self._log, start_new_session=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        pending = b''
        while True:
            block = self.recorder.stdout.read1(8192)
            if not block:
                return
            now = time.monotonic()
            pending += block
            whole = len(pending) - len(pending) % (2 * CHANNELS)
            with self._lock:
                self._samples.frombytes(pending[:whole])
                self._arrivals.append((now, len(self._samples) // CHANNELS))
            pending = pending[whole:]

    def recording(self):
        return self.recorder is not None and self.recorder.poll() is None

    def _origin(self):
        """Test-clock time of the first recorded sample."""
        return min(t - n / RATE for t, n in self._arrivals)

    def covered_until(self):
        """Test-clock time up to which the recording is in."""
        with self._lock:
            if not self._arrivals:
                return None
            return self._origin() + self._arrivals[-1][1] / RATE

    def _slice(self, t0, t1):
        with self._lock:
            origin = self._origin()
            frames = len(self._samples) // CHANNELS
            first = max(0, min(frames, int((t0 - origin) * RATE)))
            last = max(0, min(frames, int((t1 - origin) * RATE)))
            return origin, first, self._samples[first * CHANNELS:last * CHANNELS]

    def peak(self, t0, t1):
        _, _, samples = self._slice(t0, t1)
        return max((abs(s) for s in samples), default=0)

    def onset(self, t0, t1):
        """Seconds from t0 to the first sound up to t1, or None."""
        origin, first, samples = self._slice(t0, t1)
        for i, s in enumerate(samples):
            if abs(s) >= THRESHOLD:
                return origin + (first + i // CHANNELS) / RATE - t0
        return None

    def sounding_seconds(self, t0, t1, step=0.01):
        """Total time in [t0, t1] covered by non-silent 10 ms stretches."""
        origin, first, samples = self._slice(t0, t1)
        width = int(step * RATE) * CHANNELS
        loud = 0
        for i in range(0, len(samples), width):
            if max((abs(s) for s in samples[i:i + width]), default=0) >= THRESHOLD:
                loud += 1
        return loud * step

    # ---- sounds as they came, by sample ----

    def index(self, t):
        """The sample (frame) played at test-clock time t."""
        with self._lock:
            return max(0, int((t - self._origin()) * RATE))

    def time_of(self, index):
        with self._lock:
            return self._origin() + index / RATE

    def frames(self):
        with self._lock:
            return len(self._samples) // CHANNELS

    def first_loud(self, start, end):
        """The first loud frame in [start, end), or None."""
        with self._lock:
            samples = self._samples
            for i in range(start * CHANNELS, min(end * CHANNELS, len(samples))):
                if abs(samples[i]) >= THRESHOLD:
                    return i // CHANNELS
        return None

    def sound_end(self, onset, quiet):
        """(end frame, loud seconds) of the sound that starts at `onset`, once
        `quiet` seconds of silence have followed it; None until then."""
        block = RATE // 100
        needed = int(quiet * 100)
        loud = silent = 0
        with self._lock:
            samples = self._samples
            frames = len(samples) // CHANNELS
            for start in range(onset, frames - block + 1, block):
                chunk = samples[start * CHANNELS:(start + block) * CHANNELS]
                if max(chunk) >= THRESHOLD or -min(chunk) >= THRESHOLD:
                    loud += 1
                    silent = 0
                else:
                    silent += 1
                    if silent >= needed:
                        return start + block - silent * block, loud / 100
        return None

    def left(self, start, count):
        """`count` frames of the left channel from `start`."""
        with self._lock:
            return self._samples[start * CHANNELS:(start + count) * CHANNELS:CHANNELS]

    def save_wav(self, path):
        with self._lock:
            data = self._samples.tobytes()
        with wave.open(path, 'wb') as w:
            w.setnchannels(CHANNELS)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(data)

    def stop(self):
        for process in (self.recorder, self.server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self._reader is not None:
            self._reader.join(timeout=2)
        self._log.close()


# The program's cues and their files, in the program's folder.
CUE_FILES = {'MeC': 'MeC.WAV', 'MEX': 'MeX.wav', 'MEI': 'MEI.wav', 'mess': 'Mess.wav',
             'OL': 'OL.wav', 'WIN': 'WIN.wav', 'Lose': 'lose.wav'}


def cue_samples(path):
    """A cue file's first channel at the card's rate (linear interpolation,
    as the program converts it), as floats in sample units."""
    with wave.open(path) as w:
        raw = numpy.frombuffer(w.readframes(w.getnframes()), dtype='<i2')
        rate, channels = w.getframerate(), w.getnchannels()
    mono = raw[::channels].astype(numpy.float64)
    step = rate / RATE
    x = numpy.arange(int(len(mono) / step)) * step
    return numpy.interp(x, numpy.arange(len(mono)), mono)


def correlate(signal, template):
    """c[p] = sum over j of signal[p + j] * template[j], for p from 0 to
    len(signal) - 1 (the template reaching past the signal's end sees
    zeros)."""
    n = len(signal) + len(template)
    size = 1 << (n - 1).bit_length()
    product = numpy.fft.rfft(signal, size) * numpy.conj(numpy.fft.rfft(template, size))
    return numpy.fft.irfft(product, size)[:len(signal)]


class Cues:
    """The program's sound cues as a sound card plays them: the WAV files of
    the program's folder, at the card's rate.

    identify() tells which cue a sound starts with and which second cue is
    laid over it, if any, wherever that one starts: it fits the two cues'
    waveforms together to the sound, for each pair of cues and each offset,
    and keeps the fit that leaves the least unexplained."""

    WINDOW = 2048      # frames of a cue that its match is told on
    SLACK = 12         # frames the first cue's start may lie from the first loud frame
    NEAR = 1024        # a second cue this close to the first is fitted with every first cue
    SPAN = RATE // 2   # how far after the first cue a second one is looked for
    QUIET = 0.3        # seconds of silence that end a sound

    def __init__(self, folder, files=CUE_FILES):
        self.unexplained = None   # what the last identify() left unexplained, if anything
        self.templates = {}
        self.lead = {}            # frames from a file's start to its first loud frame
        self.loud_seconds = {}
        for name, file in files.items():
            samples = cue_samples(os.path.join(folder, file))
            loud = numpy.flatnonzero(numpy.abs(samples) >= THRESHOLD)
            # From its first loud sample to its last: what a card plays of it.
            self.templates[name] = samples[loud[0]:loud[-1] + 1]
            self.lead[name] = int(loud[0])
            self.loud_seconds[name] = (loud[-1] - loud[0]) / RATE
        self.energy = {n: float(numpy.dot(t, t)) for n, t in self.templates.items()}
        self._transforms = {}     # by transform size: each cue's, conjugated
        # How two cues overlap when the second starts d frames after the
        # first: sum over j of first[j + d] * second[j], d = 0 .. SPAN.
        self.overlap = {}
        for a, ta in self.templates.items():
            for b, tb in self.templates.items():
                if a != b:
                    o = correlate(ta, tb)
                    self.overlap[(a, b)] = numpy.pad(o, (0, max(0, self.SPAN + 1 - len(o))))

    def _sound(self, card, onset):
        """The recording from a little before the onset to the end of the
        sound, as floats, and the frame it starts at."""
        start = max(0, onset - self.SLACK)
        longest = max(len(t) for t in self.templates.values())
        count = self.SPAN + longest + int(self.QUIET * RATE)
        sound = numpy.array(card.left(start, count), dtype=numpy.float64)
        # The sound ends where QUIET seconds of silence begin; what comes
        # after that is another sound's.
        block = RATE // 100
        quiet_blocks = int(self.QUIET * 100)
        run = 0
        for i in range(0, len(sound), block):
            run = 0 if numpy.abs(sound[i:i + block]).max() >= THRESHOLD else run + 1
            if run >= quiet_blocks:
                return sound[:i + block - run * block], start
        return sound, start

    def _second(self, a, pa, along, lo, hi):
        """The best second cue for the first cue `a` laid at `pa`, starting
        lo to hi frames after it: (explained energy, fit) or None."""
        ea, sa = self.energy[a], along[a][pa]
        best = None
        for b in self.templates:
            if b == a:
                continue
            last = min(len(along[b]), pa + hi)
            if last <= pa + lo:
                continue
            sb = along[b][pa + lo:last]
            ab = self.overlap[(a, b)][lo:last - pa]
            eb = self.energy[b]
            det = ea * eb - ab * ab
            with numpy.errstate(divide='ignore', invalid='ignore'):
                scale_a = (eb * sa - ab * sb) / det
                scale_b = (ea * sb - ab * sa) / det
                explained = scale_a * sa + scale_b * sb
            # Both about as loud as their files: a cue never plays
            # backwards or far softer than it is.
            explained[~((scale_a > 0.5) & (scale_b > 0.5) & (det > 0))] = -1
            i = int(numpy.argmax(explained))
            if explained[i] > 0 and (best is None or explained[i] > best[0]):
                best = (float(explained[i]), [(a, pa, float(scale_a[i])), (b, pa + lo + i, float(scale_b[i]))])
        return best

    def identify(self, card, onset):
        """The cues a sound starts with: [(name, match 0..1, seconds from the
        onset to the cue's start)]: the first cue, and a second one laid
        over it when one starts within half a second."""
        sound, start = self._sound(card, onset)
        self.unexplained = None
        if len(sound) < 64:
            return []
        total = float(numpy.dot(sound, sound))
        # What each cue explains wherever its start is laid.
        along = self._along(sound)
        first_at = range(max(0, onset - start - self.SLACK), min(len(sound), onset - start + self.SLACK + 1))
        fits = []
        # One cue alone, and two that start close together: every first
        # cue at every place near the onset.
        for a in self.templates:
            for pa in first_at:
                sa = along[a][pa]
                fits.append((sa * sa / self.energy[a], [(a, pa, sa / self.energy[a])]))
                second = self._second(a, pa, along, 0, self.NEAR)
                if second:
                    fits.append(second)
        # A second cue further on leaves the first alone at the start: the
        # first is the cue whose start matches best there.
        head = sound[:max(first_at) + self.NEAR]
        a, pa = max(((a, pa) for a in self.templates for pa in first_at),
                    key=lambda f: self._match(head, f[0], f[1], self.NEAR))
        second = self._second(a, pa, along, self.NEAR, self.SPAN)
        if second:
            fits.append(second)
        _, fitted = max(fits, key=lambda f: f[0])

        model = numpy.zeros(len(sound))
        for name, at, scale in fitted:
            t = self.templates[name][:len(sound) - at]
            model[at:at + len(t)] += scale * t
        found = []
        for name, at, scale in sorted(fitted, key=lambda f: f[1]):
            # How well it explains what the other cue leaves.
            others = model.copy()
            t = self.templates[name][:len(sound) - at]
            others[at:at + len(t)] -= scale * t
            score = self._match(sound - others, name, at, self.WINDOW)
            found.append((name, round(score, 3), (at - self.lead[name] - (onset - start)) / RATE))
        residual = sound - model
        left = float(numpy.dot(residual, residual))
        if total and left > 0.05 * total:
            floor = max(THRESHOLD, 0.05 * numpy.abs(sound).max())
            rise = int(numpy.argmax(numpy.abs(residual) >= floor))
            self.unexplained = 'sound unexplained by %s from +%.0f ms (%.0f%% of its energy)' % (
                ' and '.join(n for n, _, _ in fitted), (rise - (onset - start)) * 1000 / RATE,
                100 * left / total)
        return found

    def _along(self, sound):
        """For each cue, what it explains of the sound wherever its start is
        laid (correlate(), with the cues' transforms kept)."""
        size = 1 << (len(sound) + max(len(t) for t in self.templates.values()) - 1).bit_length()
        if size not in self._transforms:
            self._transforms[size] = {n: numpy.conj(numpy.fft.rfft(t, size)) for n, t in self.templates.items()}
        heard = numpy.fft.rfft(sound, size)
        return {n: numpy.fft.irfft(heard * t, size)[:len(sound)] for n, t in self._transforms[size].items()}

    def _match(self, sound, name, at, window):
        """How well the cue laid at `at` matches the sound there
        (normalised correlation over its first `window` frames)."""
        x = sound[at:at + window]
        t = self.templates[name][:len(x)]
        x = x[:len(t)]
        if len(x) < 64:
            return 0.0
        denom = (numpy.dot(t, t) * numpy.dot(x, x)) ** 0.5
        return float(numpy.dot(t, x) / denom) if denom else 0.0
