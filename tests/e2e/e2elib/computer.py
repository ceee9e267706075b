"""A player's computer: a network namespace with its own screen, sound card,
home, data folder and host name, and the program running on it."""

import os
import signal
import subprocess

from .audio import SoundCard
from .waiting import wait_until
from .xdisplay import Screen


class Computer:
    def __init__(self, name, netns, address, folder, reaper):
        self.name = name              # 'a' or 'b'
        self.netns = netns
        self.address = address
        self.hostname = 'komputer-' + name
        self.folder = folder
        self.reaper = reaper
        self.home = os.path.join(folder, 'home')
        self.runtime_dir = os.path.join(folder, 'run')
        self.data_folder = os.path.join(folder, 'data')
        for path in (self.home, self.runtime_dir, self.data_folder):
            os.makedirs(path, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self.screen = None
        self.sound = None
        self.sound_problem = None
        self.program = None
        self._program_log = None

    def start_screen(self):
        self.screen = Screen(self.netns, os.path.join(self.folder, 'xvfb.log'))
        self.reaper.watch(self.screen.process.pid)

    def start_sound(self):
        """Starts the sound card; a failure is noted, never raised."""
        try:
            self.sound = SoundCard(self.netns, self.runtime_dir, self.home,
                                   os.path.join(self.folder, 'pulseaudio.log'))
            self.reaper.watch(self.sound.server.pid)
            wait_until(self.sound.ready, 60, 'the sound server of computer ' + self.name, 0.05)
            self.sound.start_recording()
            self.reaper.watch(self.sound.recorder.pid)
            wait_until(self.sound.covered_until, 60, 'the first recorded samples', 0.01)
        except Exception as e:  # noqa: BLE001 - sound is reported, never fatal
            self.sound_problem = str(e)
            if self.sound is not None:
                self.sound.stop()
            self.sound = None

    def start_program(self, executable, lobby_url, lobby_user, lobby_password):
        env = {
            'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
            'HOME': self.home,
            'XDG_RUNTIME_DIR': self.runtime_dir,
            'XDG_CONFIG_HOME': os.path.join(self.home, '.config'),
            'XDG_DATA_HOME': os.path.join(self.home, '.local/share'),
            'DISPLAY': self.screen.display,
            'QT_QPA_PLATFORM': 'xcb',
            'QTWEBENGINE_DISABLE_SANDBOX': '1',
            'MIRELAK_DATA_FOLDER': self.data_folder,
            'MIRELAK_LOBBY_SERVER': lobby_url,
            'MIRELAK_LOBBY_USER': lobby_user,
            'MIRELAK_LOBBY_PASSWORD': lobby_password,
            'LANG': 'C.UTF-8',
        }
        self._program_log = open(os.path.join(self.folder, 'program.log'), 'ab')
        # Its own host name, as a computer of its own has; the program keeps
        # the process id through the execs.
        self.program = subprocess.Popen(
            ['ip', 'netns', 'exec', self.netns, 'unshare', '--uts', 'sh', '-c',
             'hostname "$0" && exec "$@"', self.hostname, executable],
            env=env, stdout=self._program_log, stderr=subprocess.STDOUT, start_new_session=True)
        self.reaper.watch(self.program.pid)

    def program_running(self):
        return self.program is not None and self.program.poll() is None

    def kill_program(self):
        """Ends the program at once, as a crash or a pulled plug would."""
        os.kill(self.program.pid, signal.SIGKILL)
        self.program.wait()

    def stop_program(self):
        if self.program is None:
            return
        try:
            os.killpg(self.program.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.program.wait()
        self._program_log.close()
        self.program = None

    def stop(self):
        self.stop_program()
        if self.sound is not None:
            self.sound.stop()
        if self.screen is not None:
            self.screen.close()
            self.screen.process.terminate()
            try:
                self.screen.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.screen.process.kill()
                self.screen.process.wait()

    def data_file(self, name):
        return os.path.join(self.data_folder, name)

    def where_it_stands(self):
        """The program's threads' stacks and the processes it started, the
        pointer and the window stack of the screen, and the last lines of
        the program's output: what a wait that timed out tells."""
        def output(args, tool=subprocess.run):
            done = tool(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            return done.stdout.decode(errors='replace').rstrip()
        told = ['computer %s:' % self.name.upper()]
        if self.program_running():
            pid = str(self.program.pid)
            told.append('the program and the processes it started:\n' + output(
                ['ps', '-o', 'pid,stat,wchan:24,etime,args', '-p', pid, '--ppid', pid]))
            stacks = output(['gdb', '-batch', '-nx', '-p', pid, '-ex', 'set debuginfod enabled off',
                             '-ex', 'thread apply all bt'])
            told.append("the program's threads:\n" + '\n'.join(
                line for line in stacks.splitlines()
                if not line.startswith(('[New LWP', '[Thread debugging', 'Using host libthread_db',
                                        '[Inferior '))))
        else:
            told.append('no program running')
        if self.screen is not None:
            place = dict(line.split('=', 1) for line in output(
                ['xdotool', 'getmouselocation', '--shell'], self.screen.run_tool).splitlines() if '=' in line)
            told.append('the pointer at %s,%s, over window 0x%x' % (
                place.get('X'), place.get('Y'), int(place.get('WINDOW', '0'))))
            told.append('the windows, each list bottom to top:\n'
                        + output(['xwininfo', '-root', '-tree'], self.screen.run_tool))
        try:
            with open(os.path.join(self.folder, 'program.log'), 'rb') as f:
                tail = f.read().decode(errors='replace').splitlines()[-30:]
            told.append("the last lines of the program's output:\n" + '\n'.join(tail))
        except OSError:
            pass
        return '\n'.join(told)
