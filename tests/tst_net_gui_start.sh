#!/bin/bash
# The built program on a virtual X display, driven with a real mouse and
# keyboard (xdotool): the start window with its page and skinned buttons,
# "Kreator", "Mulai" to the login window, a name, TUAN and "Mulai" to the host
# window, whose player address file lands in the data folder; then a second
# run that ends on "Keluar"; then a copy of the program without its transfer
# module (libmirelak-transfer.so), in a folder of its own outside the build
# tree: "Mulai" tells the lobby out of reach, as for a server that cannot be
# reached, the log says why, and the program goes on; last a run with a
# lobby server setting that cannot be used, which the log tells once the
# start window is up. Window titles are read from the X server.
#
#   tst_net_gui_start.sh <program>
#
# Runs inside a private network namespace (ctest uses scripts/in-netns.sh).
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/harness/xsession.sh"

work=$(mktemp -d)
finish() { xsession_end; rm -rf "$work"; }
trap finish EXIT
pass() { echo "PASS [${SECONDS} s]: $*"; }
note() { echo "     [${SECONDS} s] $*"; }

xsession_start
xsession_lobby "$work/lobby"
export MIRELAK_DATA_FOLDER=$work/data MIRELAK_SOUND_BACKEND=record
export MIRELAK_SETTINGS=$work/none.ini QT_LOGGING_RULES="qt.*=false"

# The start window (of the given copy of the program): client pixels lie 3
# pixels inside its border.
start_window()
{
    run_program "$work/program.log" "${1:-$program}"
    pid=$program_pid
    start=$(window_of "$pid") || fail "no start window"
    [ "$(xdotool getwindowgeometry "$start" | sed -n 's/.*Geometry: //p')" = 406x534 ] \
        || fail "start window geometry $(xdotool getwindowgeometry "$start")"
}
at() { echo $(($1 + 3)) $(($2 + 3)); }

start_window
pass "start window 400 x 528 inside a 3-pixel border"

# The start page shows in the web view: its brown heading band at the top.
is_brown() { read -r r g b < <(pixel "$start" $(at 200 14)); [ "$r" -gt 110 ] && [ "$g" -lt 90 ] && [ "$b" -lt 40 ]; }
wait_until 120 is_brown || fail "start page not shown (pixel $(pixel "$start" $(at 200 14)))"
helper=$(pgrep -P "$pid" -x mirelak-webview) || fail "no web view helper"
pass "start page shown in the web view"

# A real move over "Keluar" shows the hover skin (orange inner frame, at the
# left edge of the bitmap T2), a move over bare background the normal one.
skin_left_edge() { pixel "$start" $(at 233 504); }
is_orange() { read -r r g b < <(skin_left_edge); [ "$r" -gt 200 ] && [ "$g" -lt 200 ] && [ "$b" -lt 120 ]; }
is_light() { read -r r g b < <(skin_left_edge); [ "$r" -gt 200 ] && [ "$g" -gt 200 ] && [ "$b" -gt 180 ]; }

# A button pressed shows the pressed skin: grey along the top of its bitmap,
# where the normal and hover skins are white. So a click on a button is seen
# to arrive before its effect is waited for: the button at caption column X
# is pressed, its skin checked, then released.
skin_top() { pixel "$start" $(at "$1" 489); }
is_pressed() { read -r r g b < <(skin_top "$1"); [ "$r" -gt 150 ] && [ "$r" -lt 220 ] && [ "$b" -gt 140 ] && [ "$b" -lt 200 ]; }
click_button()
{
    press "$start" $(at "$1" 504)
    wait_until 60 is_pressed "$1" || fail "no pressed skin after a press at $1,504: $(skin_top "$1")"
    release
}
is_light || fail "T2 not normal at start: $(skin_left_edge)"
hover "$start" $(at 268 504)
wait_until 60 is_orange || fail "T2 not hover after a move over Keluar: $(skin_left_edge)"
hover "$start" $(at 396 300)
wait_until 60 is_light || fail "T2 not normal after a move over the background: $(skin_left_edge)"
pass "skin follows the real mouse"

# "Kreator": the about window, titled exactly by its caption; a click closes it.
click_button 340
about=$(window_named '^About Mirelak$') || fail "no about window"
[ "$(xdotool getwindowname "$about")" = "About Mirelak" ] || fail "about title: $(xdotool getwindowname "$about")"
click "$about" 381 100
wait_until 60 bash -c "! xdotool search --onlyvisible --name '^About Mirelak$' >/dev/null" \
    || fail "about window still open after a click on its right-edge strip"
pass "about window titled \"About Mirelak\", closed by a click"

# "Mulai": the login window replaces the start window and its web view.
click_button 188
login=$(window_named '^Login Mirelak Online 1.0$') || fail "no login window"
[ "$(xdotool getwindowname "$login")" = "Login Mirelak Online 1.0" ] || fail "login title: $(xdotool getwindowname "$login")"
wait_until 60 bash -c "! xdotool search --onlyvisible --pid $pid | grep -qx $start" || fail "start window still shown"
wait_until 60 bash -c "! kill -0 $helper 2>/dev/null" || fail "web view helper still running"
pass "login window titled by its caption; start window and web view gone"

# A name, TUAN, "Mulai": the host window and the player address file.
host_game "$login" "Sari Dewi"
host=$(window_named '^Mirelak Online :: Host IP : ') || fail "no host window"
title=$(xdotool getwindowname "$host")
[[ $title =~ ^Mirelak\ Online\ ::\ Host\ IP\ :\ [0-9.]+\ ::\ [^[:space:]].*$ ]] || fail "host title: $title"
[[ $title != *" — "* ]] || fail "host title carries the program's name: $title"
[ -f "$MIRELAK_DATA_FOLDER/-Sari Dewi" ] || fail "no player address file: $(ls -A "$MIRELAK_DATA_FOLDER")"
grep -q '[0-9]\+\.[0-9]\+\.[0-9]\+\.[0-9]\+' "$MIRELAK_DATA_FOLDER/-Sari Dewi" || fail "player address file without an address"
pass "host window \"$title\" and the player address file \"-Sari Dewi\""
note "ending the first run"
kill "$pid"
wait "$pid" 2>/dev/null || true

# A second run: "Keluar" ends the program at once.
note "second run"
start_window
note "start window of the second run"
wait_until 120 is_brown || fail "start page not shown in the second run"
helper=$(pgrep -P "$pid" -x mirelak-webview) || fail "no web view helper in the second run"
note "start page shown; Keluar"
click_button 268
wait_until 60 bash -c "! kill -0 $pid 2>/dev/null" || fail "program still running after Keluar"
wait "$pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "program ended with $code after Keluar"
wait_until 60 bash -c "! kill -0 $helper 2>/dev/null" || fail "web view helper outlived the program"
pass "Keluar ends the program"

# A copy of the program with its settings file and its TCP module, without
# its transfer module.
note "third run, a copy without the transfer module"
copy=$work/bin
mkdir -p "$copy"
cp "$program" "$(dirname "$program")/mirelak.ini" "$(dirname "$program")/libmirelak-tcp.so" "$copy/"
[ -e "$(dirname "$program")/libmirelak-transfer.so" ] || fail "no transfer module beside the built program"
start_window "$copy/$(basename "$program")"
reason="transfer module not loaded: libmirelak-transfer.so not found (looked for $copy/libmirelak-transfer.so)"
told="Unable to connect to remote host 127.0.0.1:2121: $reason"
box_title='^Internetr Bermasalah!$'
# "Mulai", the connection error message over the start window, closed as a
# player closes it: a click on it and Enter.
mulai_tells_lobby_out_of_reach()
{
    local box
    click_button 188
    box=$(window_named "$box_title") || fail "no connection error message after Mulai ($1)"
    kill -0 "$pid" 2>/dev/null || fail "program gone with the message shown ($1)"
    xdotool search --onlyvisible --pid "$pid" | grep -qx "$start" || fail "start window gone ($1)"
    ! xdotool search --onlyvisible --name '^Login Mirelak Online 1.0$' >/dev/null || fail "login window shown ($1)"
    wait_until 30 grep -qF "$told" "$work/program.log" || fail "no log line with the reason ($1)"
    click "$box" 60 10
    xdotool key Return
    wait_until 60 bash -c "! xdotool search --onlyvisible --name '$box_title' >/dev/null" \
        || fail "message box still shown after Enter ($1)"
}
mulai_tells_lobby_out_of_reach "first"
pass "without the transfer module Mulai shows the connection error message, the start window stays; logged: $reason"
mulai_tells_lobby_out_of_reach "second"
[ "$(grep -cF "$told" "$work/program.log")" = 2 ] || fail "not one log line for each Mulai"
click_button 268
wait_until 60 bash -c "! kill -0 $pid 2>/dev/null" || fail "program still running after Keluar"
wait "$pid" && code=0 || code=$?
[ "$code" = 0 ] || fail "program ended with $code after Keluar"
pass "a second Mulai tells it again; Keluar ends the program normally"

# A lobby server setting that cannot be used: the start window comes as
# ever, and the log tells the setting (its password masked) once, after
# the window's first paint.
note "fourth run, a lobby server setting that cannot be used"
export MIRELAK_LOBBY_SERVER="ftp://mirelak:rahasia@lobby.example:99999" QT_LOGGING_RULES="qt.*=false;mirelak.start.debug=true"
start_window
unset MIRELAK_LOBBY_SERVER
export QT_LOGGING_RULES="qt.*=false"
refused="setting LobbyServer refused: ftp://***@lobby.example:99999"
wait_until 60 grep -qF "$refused" "$work/program.log" || fail "no log line for the refused setting"
[ "$(grep -c "LobbyServer refused" "$work/program.log")" = 1 ] || fail "not one log line for the refused setting"
! grep -q rahasia "$work/program.log" || fail "the password shows in the log"
painted=$(grep -n "first paint done at" "$work/program.log" | cut -d: -f1)
told=$(grep -n "LobbyServer refused" "$work/program.log" | cut -d: -f1)
[ -n "$painted" ] && [ "$painted" -lt "$told" ] || fail "the refused setting told before the window's first paint"
kill "$pid"
wait "$pid" 2>/dev/null || true
pass "a lobby server setting that cannot be used is told once, its password masked"
