#!/usr/bin/env bash
# The monitor settings file as the program leaves it: a copy of the program beside a prepared
# settings file is started on a virtual X server and ended in each normal way (SIGTERM,
# SIGINT, SIGHUP, the Quit button, Enter); each time the file is rewritten to exactly the
# expected bytes, and a run without a file creates it with every default.
#   usage: settings_e2e.sh PROGRAM SKIN-LIBRARY
set -uo pipefail
program=$1
skin=$2
failures=0
tmp=$(mktemp -d /tmp/fw-settings-e2e.XXXXXX)
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config WINEPREFIX=$tmp/home/.wine
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(cat "$tmp/display")
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The copy of the program, with its skin library beside it, named as an installed one.
app=$tmp/app
mkdir -p "$app"
cp "$program" "$app/fleetwing"
cp "$skin" "$app/"
settings=$app/fleetwing.ini

# The prepared file: values to normalise, absent keys, an unknown section, comments and no
# line end at the end.
printf '%s\n' \
    '; Fleetwing monitor settings' \
    '[main]' \
    'alwaysontop=1' \
    'idleseconds=-1' \
    '' \
    '[plugins]' \
    'path=/opt/plugins' \
    '' \
    '[log]' \
    'mbdelete=1000' \
    'logtype=6' \
    'logfile=/var/log/fleetwing.log' >"$tmp/prepared"
printf '# end of file' >>"$tmp/prepared"

tail_sections() {
    printf '%s\n' \
        '' \
        '[filters]' 'filtertcp=0' 'filterudp=0' 'filtericmp=0' \
        '' \
        '[mainwindow]' 'status=-1' 'top=-1' 'bottom=-1' 'left=-1' 'right=-1' \
        '' \
        '[list]' 'srcaddr=120' 'destaddr=120' 'srcport=80' 'destport=80' 'proto=50' \
        'traffic=100' 'bs=80' 'abs=80'
}
{
    printf '%s\n' \
        '; Fleetwing monitor settings' \
        '[main]' \
        'alwaysontop=1' \
        'idleseconds=4294966' \
        'nsresolve=0' \
        'portresolve=0' \
        '' \
        '[plugins]' \
        'path=/opt/plugins' \
        '' \
        '[log]' \
        'mbdelete=1' \
        'logtype=6' \
        'logfile=/var/log/fleetwing.log' \
        'uselogfile=0' \
        'autodelete=0' \
        '# end of file'
    tail_sections
} >"$tmp/expected"
{
    printf '%s\n' \
        '[main]' 'alwaysontop=0' 'nsresolve=0' 'portresolve=0' 'idleseconds=10'
    tail_sections
    printf '%s\n' \
        '' \
        '[log]' 'uselogfile=0' 'autodelete=0' 'mbdelete=1' 'logtype=0' 'logfile='
} >"$tmp/defaults"

# Waits (bounded) for the console window of process pid; prints its id.
console_window() {
    local pid=$1 id
    for _ in $(seq 200); do
        id=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Fleetwing$' 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits (bounded) for pid to end; sets rc to its exit code, or to "running".
ended() {
    local pid=$1
    for _ in $(seq 200); do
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

# Starts the copy, ends it in the given way and compares the settings file with want.
run_and_end() {
    local how=$1 want=$2 id
    "$app/fleetwing" >>"$tmp/program.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    if ! id=$(console_window "$pid"); then
        fail "$how: no console window"
        return
    fi
    # Before the end the file is as it was: it is written when the program ends.
    case $how in
    SIGTERM | SIGINT | SIGHUP)
        kill -s "${how#SIG}" "$pid"
        ;;
    Quit)
        # The Quit button's centre, from its place in the template (x 164..266, y 62..91 of
        # 281 x 246 dialog units).
        local geometry width height
        geometry=$(xwininfo -id "$id")
        width=$(awk '/^  Width:/ {print $2}' <<<"$geometry")
        height=$(awk '/^  Height:/ {print $2}' <<<"$geometry")
        xdotool mousemove --window "$id" $((width * 215 / 281)) $((height * 765 / 2460)) \
            click 1
        ;;
    Enter)
        xdotool windowfocus --sync "$id" 2>/dev/null
        sleep 0.3
        xdotool key Return
        ;;
    esac
    ended "$pid"
    if [ "$rc" != 0 ]; then
        fail "$how: exit $rc"
        kill -9 "$pid" 2>/dev/null
        return
    fi
    if cmp -s "$settings" "$want"; then
        pass "$how rewrites the settings file as expected"
    else
        fail "$how: the settings file differs"
        diff <(cat -A "$want") <(cat -A "$settings" 2>&1) | head -20
    fi
}

for how in SIGTERM Quit SIGINT SIGHUP Enter; do
    cp "$tmp/prepared" "$settings"
    run_and_end "$how" "$tmp/expected"
done

# A second run over the rewritten file leaves it as it is.
run_and_end SIGTERM "$tmp/expected"

rm -f "$settings"
run_and_end SIGTERM "$tmp/defaults"

if [ "$failures" -ne 0 ]; then
    echo "--- program output"
    cat "$tmp/program.log"
    exit 1
fi
exit 0
