#!/usr/bin/env bash
# Every way the program ends, while it accelerates under a UDP flood: the program runs in a
# network namespace of the test's own with a client chosen (so acceleration is on from the
# start, the observer drains a busy packet socket and the level picture plays), and is ended
#   xloss     by the X server going away: with the console shown, hidden into an XEmbed tray,
#             and hidden with the About box open
#   signals   by SIGTERM, SIGINT and SIGHUP
#   quit      by the Quit button
# RUNS times each (default 20). Every run must end by itself, with no signal death, with the
# exit status that ending gives (1 when the display goes away, as the X platform ends the
# program, else 0), with a whole settings file, and without a sanitizer report.
#   usage: ends_e2e.sh PROGRAM SKIN-LIBRARY UDP-FLOOD xloss|signals|quit [RUNS]
set -uo pipefail
built=$1
skin=$2
flood_helper=$3
mode=$4
runs=${5:-20}
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/netflood.sh"
source "$(dirname "$0")/client.sh"
source "$(dirname "$0")/tray.sh"
source "$(dirname "$0")/settingsfile.sh"

# The test's folder; each user below has one of its own inside it.
top=$tmp
trap 'tmp=$top; flood_cleanup' EXIT
: >"$top/program.log"
# Every key with its default value, as a run without a settings file leaves it.
default_settings >"$top/defaults"

choose_client "$top/chosen.reg"

# A user of the program in a folder of its own ($tmp, its home, its copy of the program with
# the skin library beside it and the settings file next to it), with a client in the user's
# Wine prefix, already chosen: acceleration runs from the start.
make_user() {
    tmp=$1
    export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config WINEPREFIX=$tmp/home/.wine
    export XDG_RUNTIME_DIR=$tmp/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/fleetwing"
    chmod 700 "$XDG_RUNTIME_DIR"
    app=$tmp/app
    mkdir -p "$app"
    cp "$built" "$app/fleetwing"
    cp "$skin" "$app/"
    program=$app/fleetwing
    settings=$app/fleetwing.ini
    install_client "$WINEPREFIX"
}

# Starts the program in the namespace and waits until its console shows and it holds its packet
# socket; sets pid and console. False (after failing) when that does not happen.
start_accelerating() {
    local what=$1
    rm -f "$settings"
    cp "$top/chosen.reg" "$XDG_CONFIG_HOME/fleetwing/user.reg"
    local attempt
    for attempt in 1 2; do
        log_start=$(stat -c %s "$tmp/program.log" 2>/dev/null || echo 0)
        in_ns_a_x "$program"
        pid=$last
        wait_for 150 eval 'console=$(console_of "$pid")' && break
        # Now and then a fresh server refuses a program's first connection (openbox is seen
        # failing the same way); such a program never started, which says nothing about how
        # it ends, so it is started once more.
        if [ "$attempt" = 1 ] && ! kill -0 "$pid" 2>/dev/null &&
            tail -c +$((log_start + 1)) "$tmp/program.log" |
            grep -q 'could not connect to display'; then
            wait "$pid" 2>/dev/null
            echo "$what: the program could not connect to its X server; started again"
            continue
        fi
        fail "$what: no console"
        kill -9 "$pid" 2>/dev/null
        return 1
    done
    if ! wait_for 50 holds_packet_socket "$pid"; then
        fail "$what: acceleration is not on"
        kill -9 "$pid" 2>/dev/null
        return 1
    fi
}

# Checks how a run ended: its exit status, the settings file, the program's output.
check_end() {
    local what=$1 want=$2
    ended "$pid"
    if [ "$rc" = running ]; then
        fail "$what: the program does not end"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return
    fi
    local ok=1
    if [ "$rc" != "$want" ]; then
        ok=0
        if [ "$rc" -gt 128 ]; then
            fail "$what: died of signal $((rc - 128))"
        else
            fail "$what: exit status $rc, not $want"
        fi
    fi
    if ! cmp -s "$settings" "$top/defaults"; then
        ok=0
        fail "$what: the settings file is not whole"
    fi
    # Written in one replacement: no temporary file is left beside it (its lock file stays).
    if ls -A "$app" | grep -qvxE 'fleetwing|fleetwing\.ini|fleetwing\.ini\.lock|libfwskin\.so'; then
        ok=0
        fail "$what: left beside the settings file: $(ls -A "$app" | tr '\n' ' ')"
    fi
    if tail -c +"$((log_start + 1))" "$tmp/program.log" |
        grep -qE 'Sanitizer|runtime error:'; then
        ok=0
        fail "$what: a sanitizer report"
    fi
    [ "$ok" = 1 ] && passed=$((passed + 1))
}

# Opens the About box from the tray menu (the icon's right click, then its key) while the
# console is hidden; tries again when the menu did not come up. The box has the console's
# title, so a window of that title that shows is the box.
open_about() {
    local icon x y w h
    for _ in 1 2 3; do
        wait_for 50 eval 'icon=$(xembed_icon); [ -n "$icon" ]' || return 1
        read -r x y w h < <(geometry_of "$icon")
        xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 3
        sleep 0.5
        xdotool key a
        wait_for 30 console_of "$pid" >/dev/null && return 0
        xdotool key Escape
    done
    return 1
}

# An X server of this case's own on a display of its own: the program, in its network
# namespace, reaches the server only through the socket file (the abstract socket belongs to
# the host's namespace), and a server that is ending removes the socket file of its display
# even when another server has just taken that display over. The servers of other tests take
# the lowest free displays, so each case keeps to one well above them, and waits for its
# server to end before the next run starts one. Sets DISPLAY and server.
start_own_x() {
    local n
    for n in $(seq "$1" $(($1 + 20))); do
        # A display whose lock file names a live process belongs to someone else.
        kill -0 "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" 2>/dev/null && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset 2>>"$tmp/xvfb.log" &
        server=$!
        servers+=("$server")
        # Answering the host is not enough: the program's namespace must reach it through
        # the socket file.
        if wait_for 100 eval "xdpyinfo -display :$n >/dev/null 2>&1" &&
            wait_for 50 eval "ip netns exec '$ns_a' xdpyinfo -display :$n >/dev/null 2>&1" &&
            kill -0 "$server"; then
            export DISPLAY=:$n
            keep_x_socket && return 0
        fi
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    done
    echo "Xvfb did not start"
    cat "$tmp/xvfb.log"
    return 1
}

# One run that ends by the X server going away: shown, hidden or about. Whatever happens, the
# server is gone when it returns.
xloss_run() {
    xloss_steps "$@"
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
}

xloss_steps() {
    local how=$1 run=$2 what="X server gone, console $1, run $2"
    start_own_x "$display_base" || { fail "$what: no X server"; return; }
    if [ "$how" != shown ]; then
        start_wm || return
        start_helper "${trayer_command[@]}"
    fi
    start_accelerating "$what" || return
    case $how in
    hidden | about)
        if ! wait_for 100 eval '[ -n "$(xembed_icon)" ]'; then
            fail "$what: the icon does not dock"
            kill -9 "$pid"
            return
        fi
        keys_to "$console" Escape
        wait_for 30 is_hidden "$console" || { fail "$what: the console does not hide"; return; }
        ;;
    esac
    if [ "$how" = about ] && ! open_about; then
        fail "$what: About shows no box"
        kill -9 "$pid"
        return
    fi
    # A moment of flood with everything running, then the display goes: alternately killed
    # and ended, the last run ended so that it leaves no stale lock file behind (the next
    # server on that display takes over a stale one).
    sleep 0.5
    if [ $((run % 2)) = 1 ]; then kill -KILL "$server"; else kill -TERM "$server"; fi
    wait "$server" 2>/dev/null
    check_end "$what" 1
}

signal_run() {
    local signal=$1 what="$1, run $2"
    start_accelerating "$what" || return
    sleep 0.5
    kill -s "$signal" "$pid"
    check_end "$what" 0
}

quit_run() {
    local what="Quit, run $1" x y w h
    start_accelerating "$what" || return
    sleep 0.5
    # The Quit button's centre, from its place in the template (x 164..266, y 62..91 of
    # 281 x 246 dialog units).
    read -r x y w h < <(geometry_of "$console")
    xdotool mousemove $((x + w * 215 / 281)) $((y + h * 765 / 2460)) click 1
    check_end "$what" 0
}

# As fast as the sender goes: a busy packet socket is what made the end race with the workers.
start_flood "${FW_FLOOD_RATE:-0}"
began=$(date +%s)
before=$(received_packets)
case $mode in
xloss)
    # The three cases at once, each with its own X server and user: a run spends most of its
    # time waiting for windows.
    cases=()
    display_base=$((200 + $$ % 20 * 60))
    for how in ${FW_XLOSS_CASES:-shown hidden about}; do
        (
            make_user "$top/$how"
            display_base=$((display_base + ${#cases[@]} * 20))
            failures=0
            passed=0
            for run in $(seq "$runs"); do xloss_run "$how" "$run"; done
            check "$passed of $runs runs end cleanly when the X server goes, console $how" \
                [ "$passed" = "$runs" ]
            if [ "$failures" -ne 0 ]; then
                echo "--- program output, console $how"
                cat "$tmp/program.log"
            fi
            exit "$failures"
        ) &
        cases+=($!)
    done
    for case_pid in "${cases[@]}"; do
        wait "$case_pid" || failures=$((failures + 1))
    done
    ;;
signals)
    make_user "$top/user"
    start_x
    keep_x_socket || exit 1
    for signal in TERM INT HUP; do
        passed=0
        for run in $(seq "$runs"); do signal_run "$signal" "$run"; done
        check "$passed of $runs runs end cleanly on SIG$signal" [ "$passed" = "$runs" ]
    done
    ;;
quit)
    make_user "$top/user"
    start_x
    keep_x_socket || exit 1
    passed=0
    for run in $(seq "$runs"); do quit_run "$run"; done
    check "$passed of $runs runs end cleanly on Quit" [ "$passed" = "$runs" ]
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
after=$(received_packets)
check "the flood reached the program's side ($((after - before)) datagrams)" \
    [ "$((after - before))" -gt 1000 ]
echo "$mode: $(($(date +%s) - began)) s"
finish
