"""The lobby computer: an FTP server whose folder the test reads directly."""

import os
import secrets
import subprocess
import threading

from .network import LOBBY

PORT = 2121
USER = 'mirelak'
SERVER_SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                             'lobby_server.py')


class Lobby:
    def __init__(self, netns, folder, reaper):
        self.netns = netns
        self.folder = os.path.join(folder, 'lobby')
        os.makedirs(self.folder, exist_ok=True)
        self.log_path = os.path.join(folder, 'lobby.log')
        self.reaper = reaper
        self.url = '%s:%d' % (LOBBY, PORT)      # the program's LobbyServer: host:port
        self.user = USER
        # A fresh password each run, handed over in the environment only.
        self.password = secrets.token_hex(12)
        self.process = None
        self._uploads = []      # names of the uploads the server finished, in order
        self._lock = threading.Lock()

    def start(self):
        env = dict(os.environ, LOBBY_ADDRESS=LOBBY, LOBBY_PORT=str(PORT), LOBBY_USER=self.user,
                   LOBBY_PASSWORD=self.password, LOBBY_FOLDER=self.folder)
        log = open(self.log_path, 'ab')
        self.process = subprocess.Popen(
            ['ip', 'netns', 'exec', self.netns, '/usr/bin/python3', SERVER_SCRIPT],
            env=env, stdout=subprocess.PIPE, stderr=log, start_new_session=True)
        log.close()
        self.reaper.watch(self.process.pid)
        line = self.process.stdout.readline()
        if line.strip() != b'ready':
            raise RuntimeError('the lobby server did not start (see %s)' % self.log_path)
        threading.Thread(target=self._read, args=(self.process.stdout,), daemon=True).start()

    def _read(self, out):
        for line in out:
            words = line.decode(errors='replace').split()
            if len(words) == 2 and words[0] == 'received':
                with self._lock:
                    self._uploads.append(words[1])

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.process = None

    def entries(self):
        return sorted(os.listdir(self.folder))

    def uploads(self):
        """The names whose upload the server has finished, oldest first."""
        with self._lock:
            return list(self._uploads)

    def entry_text(self, name):
        with open(os.path.join(self.folder, name), 'rb') as f:
            return f.read()
