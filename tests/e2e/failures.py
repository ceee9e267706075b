"""Failures a player meets: the lobby gone, the host gone."""

import os
import time

from e2elib import roads as R
from e2elib import screens as S
from e2elib.network import PLAYER_A
from e2elib.waiting import wait_until


def run(world):
    report = world.report
    A, B = world.players['a'], world.players['b']
    shot = lambda player, window, name: player.screenshot(  # noqa: E731
        window, os.path.join(world.out, '%s-%s.png' % (name, player.name)))

    with report.step('F1 lobby stopped before "Mulai": connection error on the start window') as step:
        world.start_program('b')
        start = B.wait_window(S.is_start_window, 'the start window', R.START_TIMEOUT)
        world.lobby.stop()
        B.click(start, S.in_start_window(start, S.START_MULAI))
        box = R.wait_message_box(B, S.titled(S.CONNECTION_ERROR_TITLE),
                                 'the connection error message')
        shot(B, box, 'F1-message')
        step.check(B.window(lambda w: w.id == start.id) is not None, 'the start window stays')
        step.check(B.window(S.titled(S.LOGIN_TITLE)) is None, 'no login window')
        R.dismiss_message_box(B, box)
        world.lobby.start()
        step.check(R.stays(lambda: B.window(lambda w: w.id == start.id) is not None, 1.0),
                   'the start window stays open after the message, for another "Mulai"')
        if not world.computers['b'].program_running():
            report.note('B ended after the connection error message; started again')
            world.computers['b'].stop_program()
            world.start_program('b')
        login_b = R.open_login(B)

    with report.step('F2 host killed: the joiner shows "Koneksi Terputus"'):
        world.start_program('a')
        login_a = R.open_login(A)
        R.fill_login(A, login_a, 'Pemain1', S.LOGIN_TUAN)
        A.click(login_a, S.LOGIN_MULAI)
        host = A.wait_window(S.title_starts(S.HOST_TITLE), 'the host window')
        wait_until(lambda: PLAYER_A in world.lobby.uploads() and PLAYER_A in world.lobby.entries(),
                   R.PATIENCE, "A's entry uploaded to the lobby")
        R.fill_login(B, login_b, 'Pemain 2', S.LOGIN_TAMU)
        # B's login window listed the lobby before A hosted: a new listing.
        B.click(login_b, S.LOGIN_CARI_TR)
        R.pick_listed_host(B, login_b)
        B.click(login_b, S.LOGIN_MULAI)
        join = B.wait_window(S.title_starts(S.JOIN_TITLE), 'the join window')
        R.wait_banner(A, host, False)
        t0 = time.monotonic()
        world.computers['a'].kill_program()
        R.wait_banner(B, join, True)
        # How soon is a figure beside its goal, not a verdict.
        report.figures['host killed to banner on B ms'] = {
            'measured': round((time.monotonic() - t0) * 1000, 1), 'goal': '<= 1000'}
        shot(B, join, 'F2')

    with report.step('F3 the killed host\'s entry stays; joining it fails with a message') as step:
        step.check(PLAYER_A in world.lobby.entries(),
                   'entry of the killed host still in the lobby: %r' % world.lobby.entries())
        B.click(join, S.CLOSE_BUTTON)
        login_b = B.wait_window(S.titled(S.LOGIN_TITLE), 'the login window back')
        B.wait_gone(join, 'the join window')
        B.click(login_b, S.LOGIN_CARI_TR)
        R.pick_listed_host(B, login_b)
        known = {w.id for w in B.screen.windows()}
        B.click(login_b, S.LOGIN_MULAI)
        join = B.wait_window(S.title_starts(S.JOIN_TITLE), 'the join window')
        known.add(join.id)
        box = R.wait_message_box(B, lambda w: w.id not in known and not w.override_redirect,
                                 'a message box telling the join failed')
        report.figures['join failure message title'] = box.title
        shot(B, box, 'F3-message')
        step.check(bool(box.title), 'the message box has a title')
        step.check(PLAYER_A in world.lobby.entries(),
                   'entry of the killed host still in the lobby after the failed join: %r'
                   % world.lobby.entries())
