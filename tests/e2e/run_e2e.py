#!/usr/bin/python3
"""Two computers, end to end: runs one scenario of the built program on two
network hosts with a lobby between them, by real input, watched from outside.

    run_e2e.py --program build/mirelak --out build/e2e-out/match match
    run_e2e.py --program build/mirelak --out build/e2e-out/failures failures
    run_e2e.py --sound-verdict build/e2e-out/match/report.json

Runs as root (network namespaces, ports 79 and 1009). Needs no display: each
computer gets an Xvfb of its own. The output folder keeps the report
(report.json), screenshots, the recordings of both sound cards and the logs.
Exit status 0 when every step passed. --sound-verdict reads a match report
and passes when every sound check did (a sound card that did not start fails).
"""

import argparse
import json
import os
import signal
import sys

sys.dont_write_bytecode = True    # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from e2elib.screens import caption  # noqa: E402
from e2elib.world import World  # noqa: E402

SCENARIOS = ('match', 'failures', 'lobby_hosts')
SOUND_CHECKS_EXPECTED = 15


class OutOfTime(Exception):
    pass


def on_alarm(_signum, _frame):
    raise OutOfTime('the whole run took too long')


def sound_verdict(path):
    try:
        with open(path) as f:
            report = json.load(f)
    except OSError as e:
        print('no report: %s' % e)
        return 1
    for note in report['notes']:
        if note.startswith('no sound card'):
            print('FAIL ' + note)
            return 1
    checks = report['sound']
    for check in checks:
        print('%-4s %s: %s' % ('ok' if check['ok'] else 'FAIL', check['check'], check['detail']))
    if len(checks) < SOUND_CHECKS_EXPECTED:
        print('only %d of %d sound checks ran (the match stopped early)'
              % (len(checks), SOUND_CHECKS_EXPECTED))
        return 1
    return 0 if all(c['ok'] for c in checks) else 1


def check_titles(world):
    """The title bar shows each window's caption and nothing else."""
    with world.report.step('window titles are the captions') as step:
        for player in world.players.values():
            for title in sorted(player.titles):
                step.check(caption(title) == title, 'title %r on %s' % (title, player.name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('scenario', nargs='?', choices=SCENARIOS)
    parser.add_argument('--program', help='the built program')
    parser.add_argument('--out', help='output folder (emptied first)')
    parser.add_argument('--no-sound', action='store_true', help='no sound cards')
    parser.add_argument('--time-limit', type=int, default=400, help='seconds for the whole run')
    parser.add_argument('--sound-verdict', metavar='REPORT')
    args = parser.parse_args()
    if args.sound_verdict:
        return sound_verdict(args.sound_verdict)
    if not (args.scenario and args.program and args.out):
        parser.error('a scenario, --program and --out are needed')
    if os.geteuid() != 0:
        print('run as root: the test makes network namespaces')
        return 1

    module = __import__(args.scenario)
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, lambda *_: on_alarm(None, None))
    signal.alarm(args.time_limit)
    world = World(args.program, args.out, sound=not args.no_sound)
    try:
        with world:
            try:
                module.run(world)
            except Exception as e:  # noqa: BLE001 - the failed step is in the report
                world.report.note('stopped: %s' % e)
                for player in world.players.values():
                    player.screenshot_all(world.out, 'at-failure')
            check_titles(world)
    finally:
        signal.alarm(0)
    report = world.report
    print('\n%s: %d steps, %s' % (args.scenario, len(report.steps),
                                  'all passed' if report.passed() else 'FAILED'))
    for name, value in report.figures.items():
        print('  %s: %s' % (name, value))
    return 0 if report.passed() else 1


if __name__ == '__main__':
    sys.exit(main())
