"""Waiting on conditions with time-outs, and the failure they raise."""

import time


class StepFailed(Exception):
    """A condition the test waited for did not come true in time."""


# The parts of the world a wait that times out tells about: each has a
# where_it_stands() that returns text (a computer: its program's threads,
# its screen's windows, the program's output).
_watched = []


def watch(part):
    _watched.append(part)


def unwatch(part):
    if part in _watched:
        _watched.remove(part)


def where_things_stand():
    """Prints where every watched part stood, so that a failure can be
    understood from the test's output alone."""
    print('---- where things stood ----')
    for part in _watched:
        try:
            print(part.where_it_stands())
        except Exception as e:  # noqa: BLE001 - a report that cannot be made is told, never raised
            print('%r could not tell where it stood: %s' % (part, e))
    print('----', flush=True)


def poll(condition, timeout, interval=0.01):
    """Polls condition() until it returns a true value, at most `timeout`
    seconds; returns the last value seen. For what may rightly not come:
    what must come is waited for with wait_until."""
    deadline = time.monotonic() + timeout
    while True:
        last = condition()
        if last or time.monotonic() >= deadline:
            return last
        time.sleep(interval)


def wait_until(condition, timeout, what, interval=0.01):
    """Polls condition() until it returns a true value, which is returned.

    When `timeout` seconds pass first, prints where things stood and raises
    StepFailed naming `what`. The last value seen is part of the message
    when it is not a plain False, so a failure says what was on screen
    instead of only that it was wrong.
    """
    last = poll(condition, timeout, interval)
    if last:
        return last
    detail = '' if last in (None, False) else ' (last seen: %r)' % (last,)
    message = 'timed out after %.1f s waiting for %s%s' % (timeout, what, detail)
    print(message, flush=True)
    where_things_stand()
    raise StepFailed(message)


class Seen:
    """A condition's verdict together with what was observed.

    False in a test when not ok, so wait_until keeps polling, but carries the
    observation for the failure message.
    """

    def __init__(self, ok, observed):
        self.ok = ok
        self.observed = observed

    def __bool__(self):
        return bool(self.ok)

    def __repr__(self):
        return repr(self.observed)
