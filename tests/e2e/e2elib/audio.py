"""One computer's sound card: a PulseAudio server with a null sink, recorded.

The server runs with the computer's own XDG_RUNTIME_DIR, which is where the
program's audio back ends look for it. parec records the sink's monitor as
raw 16-bit stereo; a reader thread keeps the samples with the time each
block arrived, so a sample can be placed on the test's clock: the earliest
arrival less the block's length bounds when it was played.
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
