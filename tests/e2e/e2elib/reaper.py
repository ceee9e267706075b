"""Clean-up that happens even when the test itself is killed.

The test cleans up after itself in `finally`. A time-out of ctest ends it
with SIGKILL, though, and nothing in the process runs then; so a small
watcher in a session of its own waits for the test's process to end and
then ends the process groups the test started and deletes its namespaces.
On a normal end the test does that itself and stops the watcher.
"""

import os
import signal
import subprocess

_WATCHER = r'''
while kill -0 "$1" 2>/dev/null; do sleep 1; done
while read -r kind id; do
  case "$kind" in
    group) kill -KILL -- "-$id" 2>/dev/null ;;
    netns) ip netns del "$id" 2>/dev/null ;;
  esac
done < "$2"
'''


class Reaper:
    def __init__(self, list_path):
        self.list_path = list_path
        open(list_path, 'w').close()
        self.watcher = subprocess.Popen(['sh', '-c', _WATCHER, 'reaper', str(os.getpid()), list_path],
                                        start_new_session=True, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def _add(self, kind, ident):
        with open(self.list_path, 'a') as f:
            f.write('%s %s\n' % (kind, ident))

    def watch(self, group_leader_pid):
        """A process started with a session (and group) of its own."""
        self._add('group', group_leader_pid)

    def watch_netns(self, name):
        self._add('netns', name)

    def dismiss(self):
        self.watcher.send_signal(signal.SIGKILL)
        self.watcher.wait()
