"""The lobby with two hosts: each lists the other, a host's "Close" removes
its entry, and so does a close box that ends the program; a new listing
afterwards no longer holds it."""

import os

from e2elib import roads as R
from e2elib import screens as S
from e2elib.network import PLAYER_A, PLAYER_B
from e2elib.waiting import Seen, poll, wait_until


def entry_gone(world, address, what, timeout=R.PATIENCE):
    wait_until(lambda: Seen(address not in world.lobby.entries(), world.lobby.entries()),
               timeout, what)


def entry_there(world, address, uploads_before, what, timeout=R.PATIENCE):
    """A new upload of the entry has finished and the entry is there."""
    wait_until(lambda: Seen(world.lobby.uploads().count(address) > uploads_before
                            and address in world.lobby.entries(), world.lobby.entries()),
               timeout, what)


def host(world, player, login, name, address, what):
    """Hosts from the login window and waits until the entry is uploaded."""
    before = world.lobby.uploads().count(address)
    R.fill_login(player, login, name, S.LOGIN_TUAN)
    player.click(login, S.LOGIN_MULAI)
    window = player.wait_window(S.title_starts(S.HOST_TITLE), 'the host window')
    entry_there(world, address, before, what)
    return window


def back_to_login(player, window):
    player.click(window, S.CLOSE_BUTTON)
    login = player.wait_window(S.titled(S.LOGIN_TITLE), 'the login window back')
    player.wait_gone(window, 'the match window')
    return login


def join_first_listed(player, login):
    """A new listing ("Cari TR"), the first listed host picked with the mouse,
    and "Mulai" in join mode."""
    player.click(login, S.LOGIN_TAMU)
    player.click(login, S.LOGIN_CARI_TR)
    R.pick_listed_host(player, login)
    player.click(login, S.LOGIN_MULAI)
    return player.wait_window(S.title_starts(S.JOIN_TITLE), 'the join window')


def run(world):
    report = world.report
    A, B = world.players['a'], world.players['b']
    shot = lambda player, window, name: player.screenshot(  # noqa: E731
        window, os.path.join(world.out, '%s-%s.png' % (name, player.name)))

    with report.step('L1 two hosts publish their entries'):
        world.start_program('a')
        world.start_program('b')
        login_a = R.open_login(A)
        login_b = R.open_login(B)
        host_a = host(world, A, login_a, 'Tuan A', PLAYER_A, "A's entry in the lobby folder")
        host_b = host(world, B, login_b, 'Tuan B', PLAYER_B, "B's entry in the lobby folder")

    with report.step('L2 "Close" removes A\'s entry; A\'s new listing holds B, and A joins B by it'):
        login_a = back_to_login(A, host_a)
        entry_gone(world, PLAYER_A, "A's entry removed by its Close")
        join_a = join_first_listed(A, login_a)
        # Only B's entry is listed, so A reached B: B's waiting banner goes.
        R.wait_banner(B, host_b, False)
        shot(B, host_b, 'L2')

    with report.step('L3 B\'s listing holds A, and B joins A by it'):
        login_a = back_to_login(A, join_a)
        host_a = host(world, A, login_a, 'Tuan A', PLAYER_A, "A's entry again")
        login_b = back_to_login(B, host_b)
        entry_gone(world, PLAYER_B, "B's entry removed by its Close")
        join_b = join_first_listed(B, login_b)
        R.wait_banner(A, host_a, False)
        shot(A, host_a, 'L3')

    with report.step('L4 the close box ends A\'s program and removes its entry') as step:
        A.screen.ask_to_close(host_a.id)
        entry_gone(world, PLAYER_A, "A's entry removed by the close box")
        wait_until(lambda: not world.computers['a'].program_running(), R.PATIENCE, "A's program to end")
        step.check(world.lobby.entries() == [], 'the lobby folder empty: %r' % world.lobby.entries())
        R.wait_banner(B, join_b, True)

    with report.step('L5 a new listing no longer holds the entry') as step:
        login_b = back_to_login(B, join_b)
        B.click(login_b, S.LOGIN_TAMU)
        B.click(login_b, S.LOGIN_CARI_TR)
        step.check(not poll(lambda: R.pick_first_listed(B, login_b), 4, 0.3),
                   'the host list still lists a host')
        shot(B, login_b, 'L5')
