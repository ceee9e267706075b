"""Three computers on one wire: two players and the lobby server.

Each is a network namespace of its own. The lobby's namespace holds a
bridge, and each player's namespace is joined to it by a veth pair, so the
players reach each other and the lobby on 10.89.0.0/24 and nothing else.
The interfaces are made directly inside their namespaces, so their names
never meet those of other test runs; the namespace names carry the run's id.
"""

import subprocess

PLAYER_A = '10.89.0.1'
PLAYER_B = '10.89.0.2'
LOBBY = '10.89.0.3'


def _ip(*args):
    subprocess.run(['ip'] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class Network:
    def __init__(self, run_id):
        self.namespaces = {name: 'mk%s%s' % (run_id, name) for name in ('a', 'b', 'l')}
        self.address = {'a': PLAYER_A, 'b': PLAYER_B, 'l': LOBBY}

    def netns(self, computer):
        return self.namespaces[computer]

    def create(self):
        ns = self.namespaces
        for name in ns.values():
            _ip('netns', 'add', name)
        for name in ns.values():
            _ip('-n', name, 'link', 'set', 'lo', 'up')
        _ip('-n', ns['l'], 'link', 'add', 'br0', 'type', 'bridge')
        _ip('-n', ns['l'], 'addr', 'add', LOBBY + '/24', 'dev', 'br0')
        _ip('-n', ns['l'], 'link', 'set', 'br0', 'up')
        for computer in ('a', 'b'):
            port = 'p' + computer
            _ip('-n', ns[computer], 'link', 'add', 'eth0', 'type', 'veth', 'peer', 'name', port,
                'netns', ns['l'])
            _ip('-n', ns[computer], 'addr', 'add', self.address[computer] + '/24', 'dev', 'eth0')
            _ip('-n', ns[computer], 'link', 'set', 'eth0', 'up')
            _ip('-n', ns['l'], 'link', 'set', port, 'master', 'br0')
            _ip('-n', ns['l'], 'link', 'set', port, 'up')

    def delete(self):
        for name in self.namespaces.values():
            subprocess.run(['ip', 'netns', 'del', name], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
