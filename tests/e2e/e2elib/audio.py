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


class Cues:
    """The program's sound cues as a sound card plays them: the WAV files of
    the program's folder, at the card's rate (by linear interpolation)."""

    WINDOW = 2048      # frames compared after a cue's start
    SLACK = 6          # frames a start may be off by
    SPAN = RATE // 2   # how far after a sound's start a second cue is looked for

    def __init__(self, folder, files=CUE_FILES):
        self.unexplained = None   # what the last identify() left unexplained, if anything
        self.templates = {}
        self.loud_seconds = {}
        for name, file in files.items():
            with wave.open(os.path.join(folder, file)) as w:
                raw = array.array('h', w.readframes(w.getnframes()))
                rate, channels = w.getframerate(), w.getnchannels()
            mono = raw[::channels]
            step = rate / RATE
            samples = []
            for i in range(int(len(mono) / step)):
                x = i * step
                a = int(x)
                b = min(a + 1, len(mono) - 1)
                samples.append(mono[a] * (1 - (x - a)) + mono[b] * (x - a))
            loud = [i for i, v in enumerate(samples) if abs(v) >= THRESHOLD]
            self.templates[name] = samples[loud[0]:]
            self.loud_seconds[name] = (loud[-1] - loud[0]) / RATE

    @staticmethod
    def _fit(sound, template, offset, window):
        """How well the template's start, laid on the sound at offset,
        explains it (normalised correlation), and its best scale."""
        n = min(window, len(template), len(sound) - offset)
        if n < 64:
            return 0.0, 0.0
        dot = tt = ss = 0.0
        for i in range(n):
            t, x = template[i], sound[offset + i]
            dot += t * x
            tt += t * t
            ss += x * x
        if tt == 0 or ss == 0:
            return 0.0, 0.0
        return dot / (tt * ss) ** 0.5, dot / tt

    def _best(self, sound, offset, window, lags):
        best = (0.0, None, 0, 0.0)
        for name, template in self.templates.items():
            for lag in lags:
                if offset + lag >= 0:
                    score, scale = self._fit(sound, template, offset + lag, window)
                    if score > best[0]:
                        best = (score, name, offset + lag, scale)
        return best

    def identify(self, card, onset):
        """The cues a sound starts with: [(name, match 0..1, seconds after
        the onset)]: the first cue, and a second one laid over it when one
        starts within half a second."""
        start = max(0, onset - self.SLACK)
        sound = list(card.left(start, self.SPAN))
        # The first cue by its first 9 ms: a second one starts a mixer step
        # (10 ms) later at the soonest, unless both start together.
        score, name, at, scale = self._best(sound, onset - start, 400, range(-self.SLACK, self.SLACK + 1))
        if name is None:
            return []
        found = [(name, round(score, 3), (at - (onset - start)) / RATE)]
        # What the first cue leaves unexplained is a second cue, if any.
        residual = list(sound)
        template = self.templates[name]
        for i in range(min(len(template), len(residual) - at)):
            residual[at + i] -= scale * template[i]
        peak = max(abs(v) for v in sound[at:at + self.WINDOW])
        floor = max(THRESHOLD, 0.02 * peak)
        second = next((i for i in range(at, len(residual)) if abs(residual[i]) >= floor), None)
        self.unexplained = None
        if second is not None:
            # Its own rise may cross the floor a little after it starts.
            score2, name2, at2, _ = self._best(residual, second, self.WINDOW, range(-60, self.SLACK + 1))
            # The same cue again is the first going on after a pause (its
            # output was late on a busy machine), not a cue of its own.
            if name2 is not None and name2 != name and score2 >= 0.5:
                found.append((name2, round(score2, 3), (at2 - (onset - start)) / RATE))
            else:
                # For the report: what rose there, and how well it fitted.
                self.unexplained = 'sound unexplained by %s from +%.0f ms, nearest cue %s (match %.2f)' % (
                    name, (second - (onset - start)) * 1000 / RATE, name2, score2)
        return found
