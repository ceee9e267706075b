# Shell helpers for running the built program on a Wayland desktop: Weston
# with its X server for X11 programs (XWayland). Source it after
# xsession.sh; what a function starts is ended by xsession_end.
#
#   weston_start BACKEND FOLDER   Weston on its headless back end, or on its
#                                 X11 back end in a window of the X display
#                                 set now ("x11"), with XWayland; exports
#                                 what a Wayland session sets: XDG_RUNTIME_DIR
#                                 (FOLDER), WAYLAND_DISPLAY, DISPLAY (XWayland),
#                                 XDG_SESSION_TYPE=wayland; QT_QPA_PLATFORM
#                                 unset. After "x11", weston_screen holds the
#                                 X display whose mouse and keyboard are
#                                 Weston's.
#   point_at WINDOW X Y           moves Weston's pointer onto client pixel X,Y
#                                 of an XWayland window and prints that
#                                 point's place on Weston's screen
#   click_at WINDOW X Y           a left click there
#   screen_place WINDOW           the place of the window's client area on
#                                 Weston's screen
#
# Weston 10 runs as root given its own XDG_RUNTIME_DIR (mode 0700), where it
# makes its Wayland socket (--socket). With --xwayland it opens an X display
# at once, names it in its log ("xserver listening on display :N") and starts
# XWayland when the first X program connects.
#
# Weston's headless back end has no mouse or keyboard, and XWayland then
# takes no input from xdotool (XWayland 22 even crashes on it): input goes
# through the X11 back end, whose window on an Xvfb display gets real pointer
# and key events, which Weston hands on as a Wayland desktop's own.

weston_start()
{
    local backend=$1 folder=$2 display
    local options=(--backend="$backend-backend.so" --xwayland --socket=wayland-0
                   --width=1280 --height=1024 --idle-time=0 --no-config --log="$folder/weston.log")
    [ "$backend" != x11 ] || options+=(--use-pixman)
    mkdir -p -m 700 "$folder"
    XDG_RUNTIME_DIR=$folder weston "${options[@]}" >/dev/null 2>&1 &
    xsession_pids+=($!)
    if ! wait_until 30 grep -qs 'xserver listening on display' "$folder/weston.log"; then
        echo "Weston did not start its X server:" >&2
        cat "$folder/weston.log" >&2
        return 1
    fi
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$folder/weston.log")
    if [ "$backend" = x11 ]; then
        weston_screen=$DISPLAY
        # Weston takes the pointer's place from the moves after the first.
        xdotool mousemove 1 1 >&2 && xdotool mousemove 2 2 >&2
    fi
    export XDG_RUNTIME_DIR=$folder WAYLAND_DISPLAY=wayland-0 DISPLAY=$display XDG_SESSION_TYPE=wayland
    unset QT_QPA_PLATFORM
}

# The pointer's place as XWayland sees it, and a window's X position.
xwayland_pointer() { xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd ' '; }
window_xy() { xwininfo -id "$1" | sed -n 's/.*Absolute upper-left [XY]: *//p' | paste -sd ' '; }
pointer_moved() { local now; now=$(xwayland_pointer); [ "$now" != "$1" ] || [ "$now" = "$2" ]; }

# Moves Weston's pointer to a place on its screen; what xdotool prints goes
# to standard error.
weston_move() { DISPLAY=$weston_screen xdotool mousemove "$1" "$2" >&2; }

point_at()
{
    local window=$1 tx ty sx sy at=""
    # Weston may show a window elsewhere than its X position says (a window
    # without a frame lies inside a shadow margin): aim at the X position,
    # see where XWayland finds the pointer, and correct by the difference.
    # XWayland learns of the pointer only while it is over one of its windows:
    # when it sees no move, the window is not on the screen yet (Weston maps
    # it a moment after the X server, and may then give it its X position
    # anew), and the aim is taken again from its X position.
    if wait_until 60 aim_at "$window" "$2" "$3"; then
        echo "$sx $sy"
        return 0
    fi
    echo "pointer not at $2,$3 of window $window (XWayland sees $(xwayland_pointer) for $tx,$ty;" \
         "the window: $(xwininfo -id "$window" | sed -n 's/^ *\(Absolute\|Width\|Height\|Map State\)/\1/p' | paste -sd ' '))" >&2
    return 1
}

# One aim of point_at at client pixel X,Y of WINDOW: true when XWayland finds
# the pointer there; else the aim (point_at's tx ty sx sy at) is corrected
# for the next.
aim_at()
{
    local wx wy px py before
    read -r wx wy < <(window_xy "$1") || return 1
    if [ "$wx $wy" != "$at" ]; then
        at="$wx $wy"
        tx=$((wx + $2)) ty=$((wy + $3)) sx=$tx sy=$ty
    fi
    # A step aside first, so that the move to the aim is a move.
    before=$(xwayland_pointer)
    weston_move $((sx + 1)) "$sy"
    poll_until 1 pointer_moved "$before" "" || true
    before=$(xwayland_pointer)
    weston_move "$sx" "$sy"
    poll_until 2 pointer_moved "$before" "$tx $ty" || return 1
    read -r px py < <(xwayland_pointer)
    [ "$px $py" != "$tx $ty" ] || return 0
    sx=$((sx + tx - px)) sy=$((sy + ty - py))
    ((sx >= 0 && sx < 1280)) || sx=$tx
    ((sy >= 0 && sy < 1024)) || sy=$ty
    return 1
}

click_at()
{
    point_at "$@" >/dev/null && DISPLAY=$weston_screen xdotool click 1
}

screen_place()
{
    local sx sy
    read -r sx sy < <(point_at "$1" 20 20) || return 1
    echo "$((sx - 20)) $((sy - 20))"
}
