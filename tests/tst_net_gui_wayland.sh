#!/bin/bash
# The built program on a Wayland desktop: Weston with XWayland, the session's
# variables set as such a desktop sets them (XDG_SESSION_TYPE=wayland,
# WAYLAND_DISPLAY, DISPLAY) and no platform named by the player.
#
# On Weston's headless back end: the program takes the X server and shows the
# start page inside its start window; a player who names Wayland
# (QT_QPA_PLATFORM=wayland) gets it, and so does one without any X display or
# with one that does not answer.
# On Weston's X11 back end, whose mouse and keyboard xdotool drives: the login
# window comes up centred, the host window opens at its place, and "Close"
# brings the login window back at the host window's place, as Weston shows
# them on its screen.
#
#   tst_net_gui_wayland.sh <program>
#
# Runs inside a private network namespace (ctest uses scripts/in-netns.sh).
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness/xsession.sh"
source "$here/harness/westonsession.sh"

work=$(mktemp -d)
finish() { xsession_end; rm -rf "$work"; }
trap finish EXIT
pass() { echo "PASS: $*"; }

xsession_lobby "$work/lobby"
export MIRELAK_DATA_FOLDER=$work/data MIRELAK_SOUND_BACKEND=record
export MIRELAK_SETTINGS=$work/none.ini QT_LOGGING_RULES="qt.*=false"
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

stop_program() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
uses() { grep -q "$1" "/proc/$pid/maps"; }

# ---- Weston's headless back end -------------------------------------------------

weston_start headless "$work/headless"

# No platform named: the X server, and the start page inside the start window
# (client pixels lie 3 pixels inside its border; the page's brown heading
# band is at the top of the web view).
run_program "$work/program.log" "$program"
pid=$program_pid
start=$(window_of "$pid") || fail "no X window of the program"
uses libQt6XcbQpa || fail "the program is not on X11"
! uses libQt6WaylandClient || fail "the program is a Wayland client"
is_brown() { read -r r g b < <(pixel "$start" 203 17); [ "$r" -gt 110 ] && [ "$g" -lt 90 ] && [ "$b" -lt 40 ]; }
wait_until 30 is_brown || fail "start page not shown in the start window (pixel $(pixel "$start" 203 17))"
pass "no platform named, X display at hand: X11, start page shown inside the start window"
stop_program

# A platform the player names, no X display at all, and one set where no X
# server answers: Wayland. The start window is drawn, and no window of the
# program appears on the X server.
for case in "QT_QPA_PLATFORM=wayland" "--unset=DISPLAY" "DISPLAY=:7999"; do
    run_program "$work/program.log" env "$case" "$program"
    pid=$program_pid
    wait_until 30 grep -qs "first paint" "$work/program.log" || fail "$case: start window not drawn"
    uses libQt6WaylandClient || fail "$case: the program is not a Wayland client"
    [ -z "$(xdotool search --pid "$pid" 2>/dev/null)" ] || fail "$case: an X window of the program"
    pass "$case: the program runs on Wayland"
    stop_program
done

# ---- Weston's X11 back end, with a mouse and keyboard ---------------------------

xsession_start
weston_start x11 "$work/x11"
run_program "$work/program.log" "$program"
pid=$program_pid
start=$(window_of "$pid") || fail "no start window"
click_at "$start" 191 507 || fail "pointer not on the start window's Mulai"     # "Mulai"
login=$(window_named '^Login Mirelak Online 1.0$') || fail "no login window"

# Centred: the client area's middle is off the screen's by no more than the
# frame that Weston draws around it.
read -r lx ly < <(screen_place "$login") || fail "login window not found on the screen"
read -r width height < <(xwininfo -id "$login" | sed -n 's/.*\(Width\|Height\): *//p' | paste -sd ' ')
dx=$((lx + width / 2 - 640)) dy=$((ly + height / 2 - 512))
[ "${dx#-}" -le 40 ] && [ "${dy#-}" -le 40 ] || fail "login window not centred: at $lx,$ly (${width}x$height)"
pass "login window centred ($lx,$ly)"

click_at "$login" 244 177 || fail "pointer not on the name box"
DISPLAY=$weston_screen xdotool type --delay 20 "Sari Dewi"
click_at "$login" 212 140 || fail "pointer not on TUAN"
click_at "$login" 172 264 || fail "pointer not on Mulai"
host=$(window_named '^Mirelak Online :: Host IP : ') || fail "no host window"
wait_until 10 test -f "$MIRELAK_DATA_FOLDER/-Sari Dewi" || fail "the typed name did not reach the program"
read -r hx hy < <(screen_place "$host") || fail "host window not found on the screen"
[ "$hx $hy" = "$lx $ly" ] || fail "host window at $hx,$hy, the login window was at $lx,$ly"
pass "host window at the login window's place"

click_at "$host" 388 320 || fail "pointer not on Close"                          # "Close"
login=$(window_named '^Login Mirelak Online 1.0$') || fail "no login window after Close"
wait_until 10 bash -c "! xdotool search --onlyvisible --name '^Mirelak Online :: Host IP : ' >/dev/null" \
    || fail "host window still shown after Close"
read -r ax ay < <(screen_place "$login") || fail "login window not found on the screen after Close"
[ "$ax $ay" = "$hx $hy" ] || fail "login window at $ax,$ay after Close, the host window was at $hx,$hy"
pass "login window back at the host window's place after Close"
