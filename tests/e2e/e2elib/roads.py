"""Roads a player takes through the windows, shared by the scenarios."""

import time

from . import screens as S
from .audio import THRESHOLD
from .rtftext import rtf_text
from .waiting import Seen, poll, wait_until

# The start window holds a web view: its first showing can take a while.
START_TIMEOUT = 120
# How long to wait for what must come (a window, a mark, a banner): long
# enough for a busy, shared machine; a wait that ends early costs nothing.
PATIENCE = 30


def open_login(player):
    """From the program's start to its login window, through "Mulai"."""
    start = player.wait_window(S.is_start_window, 'the start window', START_TIMEOUT)
    player.click(start, S.in_start_window(start, S.START_MULAI))
    login = player.wait_window(S.titled(S.LOGIN_TITLE), 'the login window', PATIENCE)
    player.wait_gone(start, 'the start window')
    return login


def fill_login(player, login, name, tab):
    player.type_into(login, S.LOGIN_NAME, name)
    player.click(login, tab)


def pick_listed_host(player, login, timeout=PATIENCE):
    """Opens the host list and picks its first item with the mouse.

    The list is filled by the lobby's listing, which comes in after the
    login window opens; an empty list does not open. So the list is opened
    until it shows an item."""
    wait_until(lambda: pick_first_listed(player, login), timeout,
               'a host in the host list of ' + player.name, 0.3)


def pick_first_listed(player, login):
    """Opens the host list once and picks its first item; false when the
    list is empty (it does not open, or opens without an item)."""
    player.click(login, S.LOGIN_HOST_LIST_ARROW)
    popup = poll(lambda: player.window(S.is_host_list_popup), 5)
    if not popup:
        return False
    first_row = (0, 0, popup.width, min(popup.height, 15))
    if player.count(popup, first_row, lambda p: max(p) < 110) >= 8:
        player.click(popup, (min(40, popup.width // 2), min(8, popup.height // 2)))
        player.wait_gone(popup, 'the host list')
        return True
    player.screen.key('Escape')
    player.wait_gone(popup, 'the empty host list')
    return False


def wait_message_box(player, predicate, what, timeout=PATIENCE):
    """A message box, once it shows its grey face (a window just mapped
    shows what lay beneath it until it paints)."""
    box = player.wait_window(predicate, what, timeout)

    def painted():
        corner = player.pixel(box, (3, 3))
        return corner is not None and min(corner) > 200 and max(corner) - min(corner) < 12
    wait_until(painted, PATIENCE, what + ' to paint', 0.02)
    return box


def dismiss_message_box(player, box):
    """Enter on the box, as the player would press its OK button."""
    player.click(box, (box.width // 2, 10))
    player.screen.key('Return')
    player.wait_gone(box, 'the message box')


def stays(condition, seconds, interval=0.02):
    """True when the condition holds all through the time given."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not condition():
            return False
        time.sleep(interval)
    return True


def wait_board(player, window, expected, timeout=PATIENCE):
    def look():
        board = player.board(window)
        return Seen(all(board[c] == expected.get(c, '') for c in S.CELLS), board)
    return wait_until(look, timeout, 'the board %r on %s' % (expected, player.name), 0.01)


def wait_banner(player, window, shown, timeout=PATIENCE):
    wait_until(lambda: player.banner_shown(window) == shown, timeout,
               'the banner %s on %s' % ('shown' if shown else 'hidden', player.name), 0.005)


def read_total(computer):
    """The own total in the score file, or None while there is none."""
    try:
        with open(computer.data_file('velt'), 'rb') as f:
            return rtf_text(f.read()).strip()
    except OSError:
        return None


def wait_total(computer, expected, timeout=PATIENCE):
    return wait_until(lambda: Seen(read_total(computer) == expected, read_total(computer)),
                      timeout, 'the score file of %s to hold %s' % (computer.name.upper(), expected))


# ---- sound ----

# How long a sound may take to come, and to end, on a busy machine.
SOUND_TIMEOUT = 15


def wait_recorded(sound, until, timeout=SOUND_TIMEOUT):
    wait_until(lambda: (sound.covered_until() or 0) >= until, timeout, 'the recording to catch up')


def wait_onset(computer, t0, timeout=SOUND_TIMEOUT):
    """The first loud frame on the computer's card after t0; None when none
    came in time; 'n/a' without a sound card."""
    sound = computer.sound
    if sound is None:
        return 'n/a'
    scanned = [sound.index(t0)]

    def look():
        end = sound.frames()
        hit = sound.first_loud(scanned[0], end)
        scanned[0] = end
        return (hit,) if hit is not None else False
    hit = poll(look, timeout, 0.02)
    return hit[0] if hit else None


def wait_sound(computer, t0, timeout=SOUND_TIMEOUT, quiet=0.5):
    """The first sound on the computer's card after t0, once it has ended
    (`quiet` seconds of silence after it): {'onset': seconds after t0,
    'loud': seconds, 'at': its first frame}; None when none came in time;
    'n/a' without a sound card."""
    onset = wait_onset(computer, t0, timeout)
    if onset in (None, 'n/a'):
        return onset
    sound = computer.sound
    ended = poll(lambda: sound.sound_end(onset, quiet), timeout, 0.05)
    if not ended:
        return None
    _, loud = ended
    return {'onset': sound.time_of(onset) - t0, 'loud': loud, 'at': onset}


def wait_cues(computer, cues, t0, expected):
    """Waits for the sound after t0 and tells whether it is the expected
    cues, in that order (a second cue laid over the first, as a win over
    the placing cue): (ok, detail for the report, onset in ms or None)."""
    heard = wait_sound(computer, t0)
    if heard == 'n/a':
        return False, 'no sound card', None
    if heard is None:
        return False, 'silent for %d s' % SOUND_TIMEOUT, None
    found = cues.identify(computer.sound, heard['at'])
    # The sound lasts as long as its cues, each from where it starts.
    starts = {name: at for name, _, at in found}
    longest = max(starts.get(name, 0) + cues.loud_seconds[name] for name in expected)
    ok = (len(found) >= len(expected) and all(score >= 0.8 for _, score, _ in found[:len(expected)])
          and in_order([(name, at) for name, _, at in found[:len(expected)]], expected)
          and abs(heard['loud'] - longest) <= 0.15)
    detail = '%s; the sound came %.0f ms after the action and lasted %.2f s (%s: %.2f s)' % (
        ', '.join('%s (match %.2f, at %+.0f ms)' % (n, sc, at * 1000 + 0.0) for n, sc, at in found) or 'no cue known',
        heard['onset'] * 1000, heard['loud'], ' and '.join(expected), longest)
    if not ok and cues.unexplained:
        detail += '; ' + cues.unexplained
    return ok, detail, round(heard['onset'] * 1000, 1)


def in_order(found, expected):
    """The cues found are the expected ones in that order; two that start
    within half a millisecond of each other (as close as the checker tells)
    count as at once."""
    if sorted(name for name, _ in found) != sorted(expected):
        return False
    at = dict(found)
    return all(at[a] <= at[b] + 0.0005 for a, b in zip(expected, expected[1:]))


def wait_quiet(computer, seconds, timeout):
    """Waits for a stretch of the given length without sound; returns the
    time it took, None when it never came; 'n/a' without a sound card."""
    sound = computer.sound
    if sound is None:
        return 'n/a'
    t0 = time.monotonic()

    def quiet():
        end = sound.covered_until() or 0
        return end - seconds >= t0 and sound.peak(end - seconds, end) < THRESHOLD
    if not poll(quiet, timeout, 0.05):
        return None
    return time.monotonic() - t0
