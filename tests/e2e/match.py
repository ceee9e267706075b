"""A whole match between computer A (host) and computer B (joiner), played
with the mouse and keyboard and watched on both screens, with the lobby
between them and a sound card on each."""

import os
import statistics
import time

from e2elib import roads as R
from e2elib import screens as S
from e2elib.network import PLAYER_A, PLAYER_B
from e2elib.rtftext import rtf_text
from e2elib.waiting import Seen, wait_until

NAME_A = 'Pemain1'
NAME_B = 'Pemain 2'
CHAT = 'Halo {1}\\'
# A takes column B while B answers in column A.
MOVES = [('a', 'B2'), ('b', 'A1'), ('a', 'B1'), ('b', 'A2'), ('a', 'B3')]
MARK = {'a': 'O', 'b': 'X'}


def run(world):
    report = world.report
    A, B = world.players['a'], world.players['b']
    ca, cb = world.computers['a'], world.computers['b']
    shot = lambda player, window, step: player.screenshot(  # noqa: E731
        window, os.path.join(world.out, 'step%d-%s.png' % (step, player.name)))
    seen = {}

    with report.step('1 A hosts') as step:
        world.start_program('a')
        login_a = R.open_login(A)
        R.fill_login(A, login_a, NAME_A, S.LOGIN_TUAN)
        A.click(login_a, S.LOGIN_MULAI)
        host = A.wait_window(S.title_starts(S.HOST_TITLE), 'the host window')
        A.wait_gone(login_a, 'the login window')
        expected = S.HOST_TITLE + PLAYER_A + ' :: ' + ca.hostname
        step.check(host.title == expected, 'host caption %r, expected %r' % (host.title, expected))
        R.wait_banner(A, host, True)
        seen['no name'] = A.mask(host, S.HOST_OPPONENT_NAME, S.is_white)
        seen['waiting span'] = A.banner_text_span(host)
        # The entry is read once the server has received it whole.
        wait_until(lambda: Seen(PLAYER_A in world.lobby.uploads(), world.lobby.entries()), R.PATIENCE,
                   "A's entry uploaded to the lobby")
        entry = rtf_text(world.lobby.entry_text(PLAYER_A)).strip()
        step.check(entry == PLAYER_A, 'lobby entry holds %r' % entry)
        address_file = ca.data_file('-' + NAME_A)
        step.check(os.path.isfile(address_file)
                   and rtf_text(open(address_file, 'rb').read()).strip() == PLAYER_A,
                   'player address file %s holds the address' % os.path.basename(address_file))

    with report.step('2 B joins A from the lobby') as step:
        world.start_program('b')
        start_b = B.wait_window(S.is_start_window, 'the start window', R.START_TIMEOUT)
        about_music(world, B, start_b)
        login_b = R.open_login(B)
        R.fill_login(B, login_b, NAME_B, S.LOGIN_TAMU)
        R.pick_listed_host(B, login_b)
        joined = time.monotonic()
        B.click(login_b, S.LOGIN_MULAI)
        join = B.wait_window(S.title_starts(S.JOIN_TITLE), 'the join window')
        expected = S.JOIN_TITLE + PLAYER_B
        step.check(join.title == expected, 'join caption %r, expected %r' % (join.title, expected))
        R.wait_banner(A, host, False)
        step.check(not B.banner_shown(join), 'no banner on the new join window')
        R.wait_board(A, host, {})
        R.wait_board(B, join, {})
        expect_cues(world, 'a', joined, ['OL'], 'accept cue')
        seen['zero'] = A.mask(host, S.HOST_OPPONENT_TOTAL, S.is_yellow)
        # The names cross: each window shows the other's own name.
        wait_until(lambda: shows_same(A, host, S.HOST_OPPONENT_NAME, B, join, S.JOIN_OWN_NAME,
                                      S.is_white, seen['no name']), R.PATIENCE, "B's name on A")
        wait_until(lambda: shows_same(B, join, S.JOIN_OPPONENT_NAME, A, host, S.HOST_OWN_NAME,
                                      S.is_white, seen['no name']), R.PATIENCE, "A's name on B")
        shot(A, host, 2)
        shot(B, join, 2)
        quiet = R.wait_quiet(ca, 1.0, R.PATIENCE)
        report.sound_check('A silent while nothing happens', isinstance(quiet, float),
                           'a 1 s silent stretch %s' % (
                               'after %.1f s' % quiet if isinstance(quiet, float) else quiet or
                               'never came in %d s' % R.PATIENCE))

    with report.step('3 A wins column B') as step:
        board = {}
        latency = {'a': [], 'b': []}
        windows = {'a': host, 'b': join}
        players = {'a': A, 'b': B}
        for mover, cell in MOVES:
            other = 'b' if mover == 'a' else 'a'
            board[cell] = MARK[mover]
            t0, clicked = players[mover].timed_click(windows[mover], S.cell_centre(cell))
            wait_until(lambda: players[other].cell(windows[other], cell) == MARK[mover], R.PATIENCE,
                       '%s on %s of %s' % (MARK[mover], cell, other.upper()), 0.002)
            arrived = time.monotonic()
            latency[mover].append((arrived - t0, arrived - clicked))
            R.wait_board(players[mover], windows[mover], board)
            R.wait_board(players[other], windows[other], board)
            # Each card plays its cue (the last move: the win and the loss
            # laid over them) before the next move is made.
            won = (mover, cell) == MOVES[-1]
            expect_cues(world, mover, t0, ['MeC', 'WIN'] if won else ['MeC'],
                        'placing cue %s%s' % (cell, ', then the win cue' if won else ''))
            expect_cues(world, other, t0, ['MEI', 'Lose'] if won else ['MEI'],
                        'receiving cue %s%s' % (cell, ', then the lose cue' if won else ''))
        R.wait_banner(A, host, True)
        R.wait_banner(B, join, True)
        seen['win span'] = A.banner_text_span(host)
        seen['lose span'] = B.banner_text_span(join)
        step.check(width(seen['win span']) > width(seen['lose span']) > 0,
                   'A\'s banner ("Anda Menang!") is wider than B\'s ("Anda Kalah!"): %r, %r'
                   % (seen['win span'], seen['lose span']))
        R.wait_total(ca, '1')
        R.wait_total(cb, '-1')
        shot(A, host, 3)
        shot(B, join, 3)
        for mover in ('a', 'b'):
            # The release took effect while xdotool ran: the figures from
            # its start are an upper bound, those from its end a lower one.
            upper = [round(t * 1000, 1) for t, _ in latency[mover]]
            lower = [round(t * 1000, 1) for _, t in latency[mover]]
            report.figures['move latency ms, %s clicks' % mover.upper()] = {
                'from release start': upper, 'from release end': lower,
                'median': round(statistics.median(upper), 1), 'worst': max(upper)}

    with report.step('4 B chats') as step:
        B.type_into(join, S.CHAT_LINE, CHAT)
        sent = time.monotonic()
        B.screen.key('Return')
        own, peer = watch_bubbles(B, join, A, host)
        expect_cues(world, 'a', sent, ['mess'], 'message cue')
        step.check(len(own['masks']) >= 4 and len(peer['masks']) >= 4,
                   'both bubbles typed out letter by letter (%d and %d stages seen)'
                   % (len(own['masks']), len(peer['masks'])))
        overlap = contains_shifted(peer['final'], own['final'])
        step.check(overlap >= 0.95, "A's bubble shows the text of B's bubble after the message "
                   'prefix (%.0f%% of its pixels)' % (overlap * 100))
        wait_until(lambda: not bubble(B, join, S.OWN_BUBBLE_PROBE, S.OWN_BUBBLE_TEXT).ok
                   and not bubble(A, host, S.HOST_PEER_BUBBLE_PROBE, S.HOST_PEER_BUBBLE_TEXT).ok,
                   R.PATIENCE, 'both bubbles to go after their hold', 0.02)
        A.click(host, S.CHAT_HISTORY_BUTTON)
        history = A.wait_window(S.titled(S.HISTORY_TITLE), 'the chat history')
        # The player sees the history: a text box with dark text in it.
        step.expect(lambda: history_shown(A, history), R.PATIENCE, 'the history text shown on A', 0.05)
        A.click(history, S.centre(*S.HISTORY_BOX))
        A.screen.key('ctrl+a', 'ctrl+c')
        expected = (NAME_B + ':  ' + CHAT).encode()
        text = wait_until(lambda: A.clipboard(), R.PATIENCE, "the history on A's clipboard")
        lines = text.replace(b'\r\n', b'\n').split(b'\n')
        step.check(lines[0] == expected, 'history line %r, expected %r' % (text, expected))
        report.figures['chat history on the clipboard'] = text.decode('utf-8', 'replace')
        A.screenshot(history, os.path.join(world.out, 'step4-A-history.png'))
        A.screen.ask_to_close(history.id)
        A.wait_gone(history, 'the chat history')

    with report.step('5 A restarts; the totals cross'):
        A.click(host, S.RESTART_BUTTON)
        R.wait_banner(A, host, False)
        R.wait_banner(B, join, False)
        R.wait_board(A, host, {})
        R.wait_board(B, join, {})
        # Each window's opponent total now shows the other's own total, in
        # the same font and colour as the other window shows it.
        wait_until(lambda: shows_same(A, host, S.HOST_OPPONENT_TOTAL, B, join, S.JOIN_OWN_TOTAL,
                                     S.is_yellow, seen['zero']), R.PATIENCE, "B's total (-1) on A")
        wait_until(lambda: shows_same(B, join, S.JOIN_OPPONENT_TOTAL, A, host, S.HOST_OWN_TOTAL,
                                     S.is_blue, seen['zero']), R.PATIENCE, "A's total (1) on B")

    with report.step('6 A closes') as step:
        host = A.refresh(host)
        t0 = time.monotonic()
        A.click(host, S.CLOSE_BUTTON)
        R.wait_banner(B, join, True)
        report.figures['close to banner on B ms'] = round((time.monotonic() - t0) * 1000, 1)
        seen['closed span'] = B.banner_text_span(join)
        step.check(width(seen['win span']) < width(seen['closed span'])
                   < width(seen['waiting span']),
                   'B\'s banner ("Koneksi Terputus") is wider than "Anda Menang!" and narrower '
                   'than "Menunggu Koneksi User Client": %r, %r, %r'
                   % (seen['closed span'], seen['win span'], seen['waiting span']))
        login_a = A.wait_window(S.titled(S.LOGIN_TITLE), 'the login window back')
        A.wait_gone(host, 'the host window')
        step.check((login_a.x, login_a.y) == (host.x, host.y),
                   'login window at %d,%d, host window was at %d,%d'
                   % (login_a.x, login_a.y, host.x, host.y))
        wait_until(lambda: Seen(PLAYER_A not in world.lobby.entries(), world.lobby.entries()), R.PATIENCE,
                   "A's lobby entry to go")
        shot(A, login_a, 6)
        shot(B, join, 6)


def expect_cues(world, name, t0, cues, what):
    """The sound card of computer `name` plays the cues after t0 (reported,
    never fatal: the sound checks have a verdict of their own)."""
    ok, detail, onset = R.wait_cues(world.computers[name], world.cues, t0, cues)
    check = '%s %s' % (name.upper(), what)
    world.report.sound_check(check, ok, detail)
    if onset is not None:
        world.report.figures.setdefault('cue onset ms, from the action', {})[check] = onset


def about_music(world, player, start):
    """"Kreator" opens the about window, whose music plays; a click closes
    it and the music with it. Sound is reported, never fatal."""
    report = world.report
    computer = player.computer
    t0 = time.monotonic()
    player.click(start, S.in_start_window(start, S.START_KREATOR))
    about = player.wait_window(S.titled(S.ABOUT_TITLE), 'the about window')
    opened = time.monotonic()
    onset = R.wait_onset(computer, t0)
    report.sound_check('%s about music' % player.name, isinstance(onset, int),
                       fmt_onset(onset, computer, t0) + ' (window shown after %.0f ms)' % ((opened - t0) * 1000))
    player.click(about, (about.width // 2, about.height // 2))
    player.wait_gone(about, 'the about window')
    quiet = R.wait_quiet(computer, 0.5, R.PATIENCE)
    report.sound_check('%s music ends with the about window' % player.name, isinstance(quiet, float),
                       'a 0.5 s silent stretch %s' % (
                           'within %.1f s' % quiet if isinstance(quiet, float) else quiet or
                           'never came in %d s' % R.PATIENCE))


def watch_bubbles(sender, sender_window, receiver, receiver_window):
    """Follows the sender's own bubble and the receiver's peer bubble until
    both have stopped typing: the stages of each text as it grew, and the
    last one."""
    watched = [(sender, sender_window, S.OWN_BUBBLE_PROBE, S.OWN_BUBBLE_TEXT),
               (receiver, receiver_window, S.HOST_PEER_BUBBLE_PROBE
                if receiver.name == 'A' else S.JOIN_PEER_BUBBLE_PROBE,
                S.HOST_PEER_BUBBLE_TEXT if receiver.name == 'A' else S.JOIN_PEER_BUBBLE_TEXT)]
    seen = [{'masks': [], 'changed': None, 'final': None} for _ in watched]

    def settled():
        now = time.monotonic()
        for (player, window, probe, area), record in zip(watched, seen):
            shown = bubble(player, window, probe, area)
            if not shown:
                continue
            mask = player.text_mask(window, area, S.is_red)
            if not record['masks'] or record['masks'][-1] != mask:
                record['masks'].append(mask)
                record['changed'] = now
        # Typing ticks every 50 ms and the hold lasts 2 s: a bubble unchanged
        # for 1.5 s has its whole text.
        return Seen(all(r['changed'] is not None and now - r['changed'] > 1.5 for r in seen),
                    [len(r['masks']) for r in seen])
    wait_until(settled, R.PATIENCE, 'both bubbles to finish typing', 0.02)
    for record in seen:
        record['final'] = record['masks'][-1]
    return seen


def covered(a, b, shifts):
    """The largest share of a's pixels that lie within a pixel of one of
    b's, over the shifts of a tried. Anti-aliasing differs where a text is
    drawn at another fractional place, so the pixels are not compared one
    for one."""
    if not a:
        return 0.0
    near = {(x + dx, y + dy) for x, y in b for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    best = 0
    for sx, sy in shifts:
        best = max(best, sum(1 for x, y in a if (x + sx, y + sy) in near))
    return best / len(a)


def contains_shifted(big, small):
    """How much of small is found in big, drawn up to 80 pixels further right."""
    return covered(small, big, [(dx, dy) for dx in range(0, 80) for dy in (-1, 0, 1)])


def same_text(a, b):
    """Two masks cut to their bounding boxes show the same text."""
    shifts = [(dx, dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    return min(covered(a, b, shifts), covered(b, a, shifts)) >= 0.97


def history_shown(player, window):
    x, y, w, h = S.rect(*S.HISTORY_BOX)
    ground = player.pixel(window, (x + 4, y + 4))
    text = player.count(window, (x, y, w, h), lambda p: max(p) < 90)
    return Seen(ground is not None and S.is_white(ground) and text >= 20,
                {'box ground': ground, 'dark text pixels': text})


def bubble(player, window, probe, text_area):
    shown = player.pixel(window, probe)
    red = player.count(window, text_area, S.is_red)
    return Seen(shown is not None and S.is_white(shown) and red >= 10,
                {'bubble pixel': shown, 'red text pixels': red})


def shows_same(p1, w1, area1, p2, w2, area2, colour, unlike):
    """Two windows show the same text in the given areas and colour, which
    is not the text of the mask `unlike`."""
    m1, m2 = p1.mask(w1, area1, colour), p2.mask(w2, area2, colour)
    return Seen(same_text(m1, m2) and not same_text(m1, unlike),
                {'pixels': (len(m1), len(m2), len(unlike))})


def width(span):
    return 0 if not span else span[1] - span[0] + 1


def fmt_onset(onset, computer, t0):
    if onset == 'n/a':
        return 'no sound card'
    if onset is None:
        return 'silent for %d s' % R.SOUND_TIMEOUT
    return 'sound %.0f ms after the action' % ((computer.sound.time_of(onset) - t0) * 1000)
