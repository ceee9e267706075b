"""The test's world: the wire, the lobby, two computers; and its report."""

import json
import os
import shutil
import time
import traceback

from .computer import Computer
from .lobby import Lobby
from .network import Network
from .reaper import Reaper
from .seen import Player
from .waiting import StepFailed


class Report:
    """Steps with their verdicts, soft sound checks and measured figures."""

    def __init__(self, path):
        self.path = path
        self.steps = []
        self.sound = []
        self.figures = {}
        self.notes = []

    def step(self, name):
        return _Step(self, name)

    def sound_check(self, name, ok, detail):
        self.sound.append({'check': name, 'ok': bool(ok), 'detail': detail})
        print('  sound %-4s %s: %s' % ('ok' if ok else 'FAIL', name, detail), flush=True)

    def note(self, text):
        self.notes.append(text)
        print('  note: ' + text, flush=True)

    def passed(self):
        return bool(self.steps) and all(s['status'] == 'pass' for s in self.steps)

    def write(self):
        with open(self.path, 'w') as f:
            json.dump({'passed': self.passed(), 'steps': self.steps, 'sound': self.sound,
                       'figures': self.figures, 'notes': self.notes}, f, indent=2)


class _Step:
    """One step of the script. A StepFailed (a condition that did not come
    in time) ends the step; check() records a wrong observation and lets the
    step go on, so one wrong caption does not hide the rest of the road."""

    def __init__(self, report, name):
        self.report = report
        self.name = name
        self.problems = []

    def check(self, ok, what):
        if not ok:
            self.problems.append(what)
            print('  check FAILED: ' + what, flush=True)
        return ok

    def __enter__(self):
        self.started = time.monotonic()
        print('step %s ...' % self.name, flush=True)
        return self

    def __exit__(self, kind, value, tb):
        # Every part is ended even when another fails to end.
        for computer in self.computers.values():
            if computer.sound is not None:
                self._tidy('save the sound of ' + computer.name, computer.sound.save_wav,
                           os.path.join(computer.folder, 'sound.wav'))
            self._tidy('stop computer ' + computer.name, computer.stop)
        self._tidy('stop the lobby', self.lobby.stop)
        self._tidy('delete the namespaces', self.network.delete)
        self.reaper.dismiss()
        self.report.write()
        return False

    def _tidy(self, what, action, *args):
        try:
            action(*args)
        except Exception as e:  # noqa: BLE001
            self.report.note('could not %s: %s' % (what, e))
