# Shared pieces of the end-to-end tests: a virtual X server, the program under test, waiting for
# windows and processes, and results. Source it; it sets DISPLAY and a private HOME.
#   needs: $program (the executable under test)

failures=0
tmp=$(mktemp -d /tmp/fw-e2e.XXXXXX)
pids=()
servers=()

# The X server is waited for: one that is still ending would remove the socket of the next
# test's server on the same display.
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config WINEPREFIX=$tmp/home/.wine
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# Starts a virtual X server of its own and waits until it answers. It does not reset when its
# last client leaves (the probe that it answers is such a client).
# Another server starting at the same moment may take the display it tried: then it starts again.
start_x() {
    local attempt
    for attempt in 1 2 3; do
        : >"$tmp/display"
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" \
            2>"$tmp/xvfb.log" &
        servers+=($!)
        for _ in $(seq 100); do
            [ -s "$tmp/display" ] && break
            kill -0 "${servers[-1]}" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$tmp/display" ]; then
            export DISPLAY=:$(cat "$tmp/display")
            wait_for 100 eval 'xdpyinfo >/dev/null 2>&1' && return 0
        fi
        kill "${servers[-1]}" 2>/dev/null
        wait "${servers[-1]}" 2>/dev/null
    done
    echo "Xvfb did not start"
    cat "$tmp/xvfb.log"
    exit 1
}

# Starts a helper process (a window manager, a panel) that lives until the test ends.
start_helper() {
    "$@" >>"$tmp/helpers.log" 2>&1 &
    servers+=($!)
    helper=$!
}

# Waits until a window manager has taken charge of the screen (a window mapped while it is still
# starting may be left unmanaged).
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for_wm() { wait_for 100 wm_running; }

# Starts the window manager and waits until it has taken charge. openbox has been seen failing to
# open a display that had just answered: it gets three chances, and false (after failing) when
# none took.
start_wm() {
    local attempt
    for attempt in 1 2 3; do
        start_helper openbox
        wait_for 50 wm_running && return 0
        echo "openbox did not take charge (attempt $attempt)"
        kill "$helper" 2>/dev/null
    done
    fail "no window manager"
    return 1
}

# Starts the program under test; $last is its process id.
start() {
    "$program" "$@" >>"$tmp/program.log" 2>&1 &
    pids+=($!)
    last=$!
}

# Waits (bounded) until the command succeeds; false when it never does.
wait_for() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The visible windows titled Fleetwing.
visible_consoles() { xdotool search --onlyvisible --name '^Fleetwing$' 2>/dev/null; }
# The console window of process pid, once it shows; false while it does not.
console_of() {
    local id
    id=$(xdotool search --all --onlyvisible --pid "$1" --name '^Fleetwing$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && echo "$id"
}
is_visible() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
is_hidden() { ! is_visible "$1"; }

# Waits (bounded: TRIES tenths of a second, 200 unless given) for a process of this shell to end;
# sets rc to its exit code, or to "running" when it does not end.
ended() { # ended PID [TRIES]
    local pid=$1
    for _ in $(seq "${2:-200}"); do
        local state
        state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo gone)
        if [ "$state" = Z ] || [ "$state" = gone ]; then
            wait "$pid"
            rc=$?
            return
        fi
        sleep 0.1
    done
    rc=running
}

# Focuses a window and types keys into it.
keys_to() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 0.2
    xdotool key --clearmodifiers "$@"
}

# A checksum of a screen rectangle: WIDTHxHEIGHT+X+Y.
region_sum() { import -window root -crop "$1" +repage rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

# The place of a window on the screen: "X Y WIDTH HEIGHT".
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print x, y, w, h}'
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "--- program output"
        cat "$tmp/program.log"
        if [ -e "$tmp/helpers.log" ]; then
            echo "--- helpers"
            tail -n 30 "$tmp/helpers.log"
        fi
        exit 1
    fi
    exit 0
}
