"""Waiting on conditions with time-outs, and the failure they raise."""

import time


class StepFailed(Exception):
    """A condition the test waited for did not come true in time."""


def wait_until(condition, timeout, what, interval=0.01):
    """Polls condition() until it returns a true value, which is returned.

    Raises StepFailed naming `what` when `timeout` seconds pass first. The
    last value seen is part of the message when it is not a plain False,
    so a failure says what was on screen instead of only that it was wrong.
    """
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = condition()
        if last:
            return last
        if time.monotonic() >= deadline:
            detail = '' if last in (None, False) else ' (last seen: %r)' % (last,)
            raise StepFailed('timed out after %.1f s waiting for %s%s' % (timeout, what, detail))
        time.sleep(interval)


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
