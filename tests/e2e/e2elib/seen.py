"""A player at one screen: finding windows, reading the board, banners,
bubbles and totals from pixels, and clicking and typing."""

import os
import subprocess
import time

from . import screens as S
from .waiting import Seen, wait_until


class Player:
    def __init__(self, computer):
        self.computer = computer
        self.screen = computer.screen
        self.titles = set()      # every title of a window waited for

    @property
    def name(self):
        return self.computer.name.upper()

    # ---- windows ----

    def window(self, predicate):
        return self.screen.find(predicate)

    def wait_window(self, predicate, what, timeout=30):
        def look():
            w = self.screen.find(predicate)
            if w:
                if w.title:
                    self.titles.add(w.title)
                return w
            return Seen(False, [w.title or '<untitled %dx%d>' % (w.width, w.height)
                                for w in self.screen.windows()])
        return wait_until(look, timeout, '%s on %s' % (what, self.name), 0.02)

    def wait_gone(self, window, what, timeout=30):
        def gone():
            return all(w.id != window.id for w in self.screen.windows())
        wait_until(gone, timeout, '%s to close on %s' % (what, self.name), 0.02)

    def refresh(self, window):
        """The window's current geometry, or None when it is gone."""
        for w in self.screen.windows():
            if w.id == window.id:
                return w
        return None

    # ---- input ----

    def click(self, window, point):
        self.screen.click(window, *point)

    def timed_click(self, window, point):
        """Clicks and returns the times just before and just after the
        button's release, between which the click took effect."""
        self.screen.press(window, *point)
        before = time.monotonic()
        self.screen.release()
        return before, time.monotonic()

    def type_into(self, window, point, text):
        self.click(window, point)
        self.screen.type_text(text)

    # ---- pixels ----

    def pixel(self, window, point):
        return self.screen.pixel(window.id, *point)

    def cell(self, window, cell):
        """The mark a cell shows: 'X', 'O' or ''."""
        x_seen = self.pixel(window, S.cell_probe(cell, 'X'))
        o_seen = self.pixel(window, S.cell_probe(cell, 'O'))
        if x_seen is None or o_seen is None:
            return None
        if S.is_red(x_seen):
            return 'X'
        if S.is_blue(o_seen):
            return 'O'
        return ''

    def board(self, window):
        return {c: self.cell(window, c) for c in S.CELLS}

    def banner_shown(self, window):
        seen = [self.pixel(window, p) for p in S.BANNER_PROBES]
        return all(p is not None and S.is_black(p) for p in seen)

    def banner_text_span(self, window):
        """Leftmost and rightmost column of green text in the banner."""
        x, y, w, h = S.BANNER
        image = self.screen.grab(window.id, x, y, min(w, window.width - x), h)
        if image is None:
            return None
        columns = [cx for cx in range(image.width)
                   if any(S.is_green(image.pixel(cx, cy)) for cy in range(image.height))]
        return (columns[0], columns[-1]) if columns else None

    def count(self, window, area, colour):
        return len(self.text_mask(window, area, colour))

    def mask(self, window, area, colour):
        """The pixels of one colour in an area, cut to their bounding box."""
        points = self.text_mask(window, area, colour)
        if not points:
            return frozenset()
        left = min(p[0] for p in points)
        top = min(p[1] for p in points)
        return frozenset((px - left, py - top) for px, py in points)

    def text_mask(self, window, area, colour):
        """The pixels of one colour in an area, in the area's coordinates."""
        x, y, w, h = area
        image = self.screen.grab(window.id, x, y, w, h)
        if image is None:
            return frozenset()
        rgb = image.rgb
        return frozenset(((i // 3) % w, (i // 3) // w) for i in range(0, len(rgb), 3)
                         if colour((rgb[i], rgb[i + 1], rgb[i + 2])))

    def screenshot(self, window, path):
        return self.screen.screenshot(self.refresh(window) or window, path)

    def screenshot_all(self, folder, prefix):
        """Every window on the screen, for a failure's record."""
        for i, w in enumerate(self.screen.windows()):
            try:
                self.screen.screenshot(w, os.path.join(folder, '%s-%s-%d.png' % (prefix, self.name, i)))
            except RuntimeError:
                pass

    # ---- clipboard ----

    def clipboard(self):
        done = self.screen.run_tool(['xclip', '-selection', 'clipboard', '-o', '-t', 'UTF8_STRING'],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=5)
        return done.stdout if done.returncode == 0 else None
