"""What the player sees: window titles, places on the windows, colours.

Places are given in twips as the windows are laid out and turned into client
pixels at 15 twips a pixel. Without a window manager a window's X geometry
is its client area, so these are the pixels xdotool clicks and the probes
read.
"""

TWIPS_PER_PIXEL = 15


def px(twips):
    return round(twips / TWIPS_PER_PIXEL)


def centre(left, top, width, height):
    return px(left + width / 2), px(top + height / 2)


def rect(left, top, width, height):
    return px(left), px(top), px(width), px(height)


# ---- titles -------------------------------------------------------------------

LOGIN_TITLE = 'Login Mirelak Online 1.0'
HOST_TITLE = 'Mirelak Online :: Host IP : '
JOIN_TITLE = 'Mirelak Online :: CLient IP : '
ABOUT_TITLE = 'About Mirelak'
HISTORY_TITLE = 'Chat History'
CONNECTION_ERROR_TITLE = 'Internetr Bermasalah!'

START_SIZE = (px(6000), px(7920))      # client area of the start window
LOGIN_SIZE = (px(7470), px(5130))
MATCH_SIZE = (px(7440), px(5130))


def is_start_window(w):
    """The start window has no title bar; it is known by its size (its
    client area and a thin border of its own)."""
    return (not w.override_redirect
            and 0 <= w.width - START_SIZE[0] <= 8 and 0 <= w.height - START_SIZE[1] <= 8)


def in_start_window(window, point):
    """A client point of the start window in its X window, inside the border."""
    return (point[0] + (window.width - START_SIZE[0]) // 2,
            point[1] + (window.height - START_SIZE[1]) // 2)


# Qt adds the application's display name to the titles it hands to the
# window manager. Windows are found with or without it, so one wrong title
# does not stop the road; the scenarios check the titles exactly.
APP_SUFFIX = ' \u2014 Mirelak Online'


def caption(title):
    return title[:-len(APP_SUFFIX)] if title.endswith(APP_SUFFIX) else title


def titled(title):
    return lambda w: caption(w.title) == title


def title_starts(prefix):
    return lambda w: w.title.startswith(prefix)


def is_host_list_popup(w):
    """The opened host list: a window of the list box's width below it."""
    return (caption(w.title) != LOGIN_TITLE and abs(w.width - px(LOGIN_HOST_LIST[2])) <= 6
            and w.height <= 300)


# ---- start window: the three skinned buttons (caption labels) ----------------

START_MULAI = centre(2280, 7440, 1095, 255)
START_KREATOR = centre(4680, 7440, 1095, 255)

# ---- login window -------------------------------------------------------------

LOGIN_NAME = centre(2760, 2520, 1935, 285)
LOGIN_HOST_LIST = (2760, 3120, 1935, 315)
LOGIN_HOST_LIST_ARROW = (px(2760 + 1935) - 8, px(3120 + 315 / 2))
LOGIN_TUAN = centre(2760, 1920, 855, 375)
LOGIN_TAMU = centre(3840, 1920, 855, 375)
LOGIN_MULAI = centre(2040, 3840, 1095, 255)
LOGIN_CARI_TR = centre(3240, 3840, 1095, 255)

# ---- match windows --------------------------------------------------------------

CELL_SIZE = 65
COLUMNS = {'A': 2280, 'B': 3240, 'C': 4200}
ROWS = {'1': 1320, '2': 2280, '3': 3240}
CELLS = [c + r for c in 'ABC' for r in '123']

# Within a cell picture: a point on the X's upper right arm (solid red) and
# one on the top of the O's ring (solid blue). Each is bare board in the
# other mark's picture, and both lie above the band the banner covers in the
# middle row.
X_PROBE = (52, 12)
O_PROBE = (32, 14)

BANNER = rect(0, 2520, 7455, 375)
# The banner's black ground, left and right of any text it holds.
BANNER_PROBES = [(3, px(2520) + 12), (px(7440) - 4, px(2520) + 12)]

CHAT_LINE = centre(240, 4680, 4095, 285)
HISTORY_BOX = (120, 960, 5055, 4455)       # in the chat-history window, twips
CHAT_HISTORY_BUTTON = centre(4440, 4440, 2655, 255)
CLOSE_BUTTON = centre(5400, 4680, 855, 255)
RESTART_BUTTON = centre(6240, 4680, 855, 255)

# The players' names, white, as (left, top, width, height) in pixels: the
# labels' upper 16 rows, which hold the text and none of the title logo.
HOST_OWN_NAME = rect(840, 480, 2295, 240)
HOST_OPPONENT_NAME = rect(4200, 480, 2415, 240)
JOIN_OWN_NAME = rect(840, 480, 2295, 240)
JOIN_OPPONENT_NAME = rect(4320, 480, 2295, 240)

# The totals, as (left, top, width, height) in pixels.
HOST_OWN_TOTAL = rect(240, 3480, 1575, 495)        # blue
HOST_OPPONENT_TOTAL = rect(5640, 3480, 1575, 495)  # yellow
JOIN_OWN_TOTAL = rect(120, 3480, 1815, 495)        # yellow
JOIN_OPPONENT_TOTAL = rect(5520, 3480, 1815, 615)  # blue

# Speech bubbles: a probe on the white of the bubble below its text, and the
# text label's rectangle.
OWN_BUBBLE_PROBE = (px(0) + 70, px(720) + 100)
OWN_BUBBLE_TEXT = rect(240, 1200, 1575, 975)
HOST_PEER_BUBBLE_PROBE = (px(5400) + 70, px(720) + 100)
HOST_PEER_BUBBLE_TEXT = rect(5640, 1200, 1575, 975)
JOIN_PEER_BUBBLE_PROBE = (px(5400) + 70, px(840) + 100)
JOIN_PEER_BUBBLE_TEXT = rect(5640, 1320, 1575, 975)


def cell_probe(cell, mark):
    dx, dy = X_PROBE if mark == 'X' else O_PROBE
    return px(COLUMNS[cell[0]]) + dx, px(ROWS[cell[1]]) + dy


def cell_centre(cell):
    return px(COLUMNS[cell[0]]) + CELL_SIZE // 2, px(ROWS[cell[1]]) + CELL_SIZE // 2


# ---- colours --------------------------------------------------------------------

def is_red(p):
    r, g, b = p
    return r > 150 and g < 100 and b < 100


def is_blue(p):
    r, g, b = p
    return b > 120 and b > r + 60


def is_black(p):
    return max(p) < 30


def is_white(p):
    return min(p) > 235


def is_green(p):
    r, g, b = p
    return g > 150 and r < 100 and b < 100


def is_yellow(p):
    r, g, b = p
    return r > 200 and g > 200 and b < 100


def mark_at(p):
    """The mark a cell probe shows: 'X', 'O' or '' for the bare board."""
    if is_red(p):
        return 'X'
    if is_blue(p):
        return 'O'
    return ''
