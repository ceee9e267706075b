# Shell helpers for driving the built program on a virtual X display, shared
# by the real-window tests and the start-up benchmark. Source it; it starts
# nothing until a function is called. Everything a function starts is ended
# by xsession_end (call it from an EXIT trap).
#
#   xsession_start            Xvfb on a free display; exports DISPLAY and the
#                             variables the program needs under it
#   xsession_lobby FOLDER     a local FTP lobby on 127.0.0.1:2121 serving FOLDER
#   run_program LOG COMMAND...
#                             starts the program (COMMAND, which execs it:
#                             the program itself, or env ... PROGRAM) with its
#                             output in LOG; its pid in program_pid: the
#                             program under test, until the next one starts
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
#   poll_until S COMMAND...   runs COMMAND until it succeeds, at most S
#                             seconds; false when it never did
#   wait_until S COMMAND...   the same, for what must come: one that times
#                             out tells where things stood before it fails
#   where_things_stand        the program's threads' stacks, the pointer and
#                             the window stack of the X display, and the last
#                             lines of the program's output (on stderr)
#   fail MESSAGE              the test fails: the message, and where things
#                             stood unless a wait that timed out has told it
#   host_game LOGIN NAME      on the login window: types the name, chooses
#                             TUAN and presses "Mulai"

xsession_pids=()
# Where things stood is told once for a failure: by the wait that timed out
# (perhaps in a subshell, hence a file), else by fail.
xsession_told=${TMPDIR:-/tmp}/xsession-told.$$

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
    if ! wait_until 60 bash -c 'xdotool getmouselocation >/dev/null 2>&1'; then
        echo "the X server $DISPLAY takes no clients" >&2
        return 1
    fi
    # The web engine refuses its sandbox as root.
    [ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
}

xsession_lobby()
{
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    mkdir -p "$1"
    MIRELAK_LOBBY_FOLDER="$1" "$root/scripts/lobby-server.sh" >/dev/null 2>&1 &
    xsession_pids+=($!)
    export MIRELAK_LOBBY_SERVER=127.0.0.1:2121
    wait_until 60 bash -c 'exec 2>/dev/null 3<>/dev/tcp/127.0.0.1/2121'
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
    rm -f "$xsession_told"
}

poll_until()
{
    local deadline=$((SECONDS + $1))
    shift
    # Time, not tries: on a busy machine one try can take a second.
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

wait_until()
{
    poll_until "$@" && return 0
    echo "timed out after $1 s waiting for: ${*:2}" >&2
    where_things_stand
    return 1
}

# What a failure needs to be understood from its output alone.
where_things_stand()
{
    local display
    : >"$xsession_told"
    {
        echo "---- where things stood at ${SECONDS} s ----"
        if [ -n "${program_pid:-}" ] && kill -0 "$program_pid" 2>/dev/null; then
            echo "the program and the processes it started:"
            ps -o pid,stat,wchan:24,etime,args -p "$program_pid" --ppid "$program_pid"
            echo "the program's threads:"
            gdb -batch -nx -p "$program_pid" -ex 'set debuginfod enabled off' -ex 'thread apply all bt' 2>&1 \
                | grep -v '^\[New LWP\|^\[Thread debugging\|^Using host libthread_db\|^\[Inferior .* detached'
        else
            echo "no program running${program_pid:+ (the last one, $program_pid, has ended)}"
        fi
        # The program's X display, and the one a Wayland desktop takes its
        # mouse from.
        for display in ${DISPLAY:-} ${weston_screen:-}; do
            echo "X display $display: $(DISPLAY=$display pointer_place)"
            echo "its windows, each list bottom to top:"
            DISPLAY=$display xwininfo -root -tree 2>&1
        done
        if [ -n "${program_log:-}" ]; then
            echo "the last lines of the program's output ($program_log):"
            tail -n 30 "$program_log" 2>&1
        fi
        echo "----"
    } >&2
}

# Where the pointer is, and the top-level window under it (in hex, as
# xwininfo names windows).
pointer_place()
{
    local x y window
    read -r x y window < <(xdotool getmouselocation --shell 2>&1 | sed -n 's/^\(X\|Y\|WINDOW\)=//p' | paste -sd ' ')
    printf 'the pointer at %s,%s, over window 0x%x\n' "$x" "$y" "$window"
}

fail()
{
    echo "FAIL [${SECONDS} s]: $*" >&2
    [ -e "$xsession_told" ] || where_things_stand
    exit 1
}

run_program()
{
    program_log=$1
    shift
    # Emptied here, before the program starts: a redirection of the command
    # in the background would empty it only once that runs, and a wait that
    # reads the log at once would still find the last run's lines.
    : >"$program_log"
    "$@" >>"$program_log" 2>&1 &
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

first_window() { wait_until 60 own_window "$@"; }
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
