# Shell helpers for driving the built program on a virtual X display, shared
# by the real-window tests and the start-up benchmark. Source it; it sets
# nothing until a function is called. Everything a function starts is ended
# by xsession_end (call it from an EXIT trap).
#
#   xsession_start            Xvfb on a free display; exports DISPLAY and the
#                             variables the program needs under it
#   xsession_lobby FOLDER     a local FTP lobby on 127.0.0.1:2121 serving FOLDER
#   run_program PROGRAM LOG   starts the program (its pid in program_pid)
#   window_of PID             id of the first visible window of the process
#   window_named REGEX        id of the visible window whose title matches
#                             (both wait up to 60 seconds for it; a window
#                             inside another of the same process is never
#                             taken, see own_window)
#   press WINDOW X Y          the left button pressed at client pixel X,Y
#   release                   the left button released where the pointer is
#   click WINDOW X Y          a left click at client pixel X,Y
#   hover WINDOW X Y          the pointer moved to client pixel X,Y
#   pixel WINDOW X Y          "R G B" of a client pixel, from a screenshot
#   wait_until S COMMAND...   runs COMMAND until it succeeds, at most S seconds
#   host_game LOGIN NAME      on the login window: types the name, chooses
#                             TUAN and presses "Mulai"

xsession_pids=()

xsession_start()
{
    local fifo display
    # -noreset: a server that resets when its last client goes now and then
    # leaves the next client waiting for ever.
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xsession_pids+=($!)
    read -r display <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
    # Taking clients, before any is started.
    wait_until 60 xdotool getmouselocation >/dev/null 2>&1 || echo "the X server $DISPLAY takes no clients" >&2
    # The web engine refuses its sandbox as root.
    [ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
}

xsession_lobby()
{
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    mkdir -p "$1"
    MIRELAK_LOBBY_FOLDER="$1" "$root/lobby-server.sh" >/dev/null 2>&1 &
    xsession_pids+=($!)
    export MIRELAK_LOBBY_SERVER=127.0.0.1:2121
    wait_until 60 bash -c 'exec 3<>/dev/tcp/127.0.0.1/2121' 2>/dev/null
}

xsession_end()
{
    local pid
    for pid in "${xsession_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${xsession_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    xsession_pids=()
}

wait_until()
{
    local deadline=$((SECONDS + $1))
    shift
    # Time, not tries: on a busy machine one try can take a second.
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

run_program()
{
    "$1" >"$2" 2>&1 &
    program_pid=$!
    xsession_pids+=("$program_pid")
}

# Prints the first window that `xdotool search --onlyvisible` finds with the
# given criteria and that lies in no other window of its process. The web
# view's window lies inside the start window, and the search lists it alone
# when it finds the start window still unmapped and, a moment later, the
# web view's window visible in it: the program maps the inner window first.
own_window()
{
    local id
    for id in $(xdotool search --onlyvisible "$@" 2>/dev/null); do
        if ! inside_own_window "$id"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

inside_own_window()
{
    local pid parent
    pid=$(xdotool getwindowpid "$1" 2>/dev/null) || return 1
    parent=$(xwininfo -children -id "$1" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$parent" ] && [ "$(xdotool getwindowpid "$parent" 2>/dev/null)" = "$pid" ]
}

# The first window own_window finds with the given criteria, waiting up to
# 60 seconds.
first_window()
{
    local id deadline=$((SECONDS + 60))
    while :; do
        id=$(own_window "$@")
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        if ((SECONDS >= deadline)); then
            echo "no visible window: $*" >&2
            return 1
        fi
        sleep 0.1
    done
}

window_of() { first_window --pid "$1"; }
window_named() { first_window --name "$1"; }

press()
{
    xdotool mousemove --window "$1" "$2" "$3" mousedown 1
}

release()
{
    xdotool mouseup 1
}

click()
{
    press "$@" && release
}

hover()
{
    xdotool mousemove --window "$1" "$2" "$3"
}

pixel()
{
    local shot
    shot=$(mktemp --suffix=.png)
    import -window "$1" "$shot"
    convert "$shot" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
    rm -f "$shot"
}

host_game()
{
    click "$1" 244 177          # the name box
    xdotool type --delay 20 "$2"
    click "$1" 212 140          # TUAN
    click "$1" 172 264          # "Mulai"
}
