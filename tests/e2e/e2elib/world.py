"""The test's world: the wire, the lobby, two computers; and its report."""

import json
import os
import shutil
import time
import traceback

from .audio import Cues
from .computer import Computer
from .lobby import Lobby
from .network import Network
from .reaper import Reaper
from .seen import Player
from .waiting import StepFailed, unwatch, wait_until, watch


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

    def expect(self, condition, timeout, what, interval=0.02):
        """Waits for a condition like wait_until; one that does not come is
        recorded and the step goes on."""
        try:
            return wait_until(condition, timeout, what, interval)
        except StepFailed as e:
            self.check(False, str(e))
            return None

    def __enter__(self):
        self.started = time.monotonic()
        print('step %s ...' % self.name, flush=True)
        return self

    def __exit__(self, kind, value, tb):
        seconds = round(time.monotonic() - self.started, 2)
        if kind is not None:
            self.problems.append(str(value) if kind is StepFailed else ''.join(
                traceback.format_exception(kind, value, tb)))
        status = 'fail' if self.problems else 'pass'
        entry = {'step': self.name, 'status': status, 'seconds': seconds}
        if self.problems:
            entry['detail'] = self.problems
        self.report.steps.append(entry)
        print('step %s: %s (%.1f s)%s' % (self.name, status.upper() if self.problems else status,
                                          seconds, ''.join('\n  ' + p for p in self.problems)),
              flush=True)
        return False


class World:
    def __init__(self, program, out, sound=True):
        self.program = os.path.abspath(program)
        self.out = os.path.abspath(out)
        if os.path.isdir(self.out):
            shutil.rmtree(self.out)
        os.makedirs(self.out)
        self.run_id = str(os.getpid())
        self.report = Report(os.path.join(self.out, 'report.json'))
        self.reaper = Reaper(os.path.join(self.out, 'cleanup.list'))
        self.network = Network(self.run_id)
        self.lobby = Lobby(self.network.netns('l'), self.out, self.reaper)
        self.computers = {}
        self.players = {}
        self.want_sound = sound
        self.cues = Cues(os.path.dirname(self.program)) if sound else None

    def __enter__(self):
        try:
            return self._set_up()
        except BaseException:
            # A set-up cut short (a failure, or the run's time ending) is
            # taken down as far as it went.
            self.__exit__(None, None, None)
            raise

    def _set_up(self):
        for name in self.network.namespaces.values():
            self.reaper.watch_netns(name)
        self.network.create()
        self.lobby.start()
        for name in ('a', 'b'):
            folder = os.path.join(self.out, name)
            os.makedirs(folder)
            computer = Computer(name, self.network.netns(name), self.network.address[name],
                                folder, self.reaper)
            self.computers[name] = computer
            # A wait that times out tells where each computer stood.
            watch(computer)
            computer.start_screen()
            if self.want_sound:
                computer.start_sound()
                if computer.sound_problem:
                    self.report.note('no sound card on %s: %s' % (name.upper(),
                                                                  computer.sound_problem))
            self.players[name] = Player(computer)
        return self

    def start_program(self, name):
        self.computers[name].start_program(self.program, self.lobby.url, self.lobby.user,
                                           self.lobby.password)

    def __exit__(self, kind, value, tb):
        # Every part is ended even when another fails to end.
        for computer in self.computers.values():
            unwatch(computer)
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
