#!/usr/bin/env bash
# The monitor settings file as the program leaves it: a copy of the program beside a prepared
# settings file is started on a virtual X server and ended in each normal way (SIGTERM,
# SIGINT, SIGHUP, the Quit button, Enter); each time the file is rewritten to exactly the
# expected bytes, and a run without a file creates it with every default.
#   usage: settings_e2e.sh PROGRAM SKIN-LIBRARY
set -uo pipefail
program=$1
skin=$2
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/settingsfile.sh"
start_x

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
    default_filters_window_list
} >"$tmp/expected"
default_settings >"$tmp/defaults"

# Starts the copy, ends it in the given way and compares the settings file with want.
run_and_end() {
    local how=$1 want=$2 id
    "$app/fleetwing" >>"$tmp/program.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    if ! wait_for 200 eval 'id=$(console_of "$pid")'; then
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

finish
