#!/usr/bin/env bash
# The program as a user starts it, on a virtual X server: the console appears with its
# template's size; Enter and SIGTERM end it with exit code 0; arguments change nothing; a
# second copy has its own console; without the skin library the program does not start.
#   usage: console_e2e.sh PROGRAM DIALOG-SIZE-HELPER
set -uo pipefail
program=$1
sizer=$2
source "$(dirname "$0")/desktop.sh"
start_x

# Waits (bounded) for N visible windows titled Fleetwing; prints their ids.
windows() {
    local want=$1 ids
    wait_for 200 eval 'ids=$(visible_consoles); [ "$(grep -c . <<<"$ids")" -ge "$want" ]' || return 1
    echo "$ids"
}

expected=$("$sizer" 102) || { echo "no size for template 102"; exit 1; }

start
if ids=$(windows 1); then
    id=$(head -n 1 <<<"$ids")
    size=$(xwininfo -id "$id" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')
    [ "$size" = "$expected" ] && pass "console is ${size}" || fail "console is $size, template is $expected"
    xdotool windowfocus --sync "$id" 2>/dev/null
    sleep 0.3
    xdotool key Return
    ended "$last"
    [ "$rc" = 0 ] && pass "Enter ends with 0" || fail "Enter: exit $rc"
else
    fail "no console window appeared"
fi

start -tray --anything
if ids=$(windows 1); then
    pass "arguments give the same console"
    xdotool windowfocus --sync "$(head -n 1 <<<"$ids")" 2>/dev/null
    sleep 0.3
    xdotool key Escape
    sleep 1
    if kill -0 "$last" 2>/dev/null && xwininfo -id "$(head -n 1 <<<"$ids")" >/dev/null 2>&1; then
        pass "Escape keeps the program and its window"
    else
        fail "Escape ended the program"
    fi
    kill -TERM "$last"
    ended "$last"
    [ "$rc" = 0 ] && pass "SIGTERM ends with 0" || fail "SIGTERM: exit $rc"
else
    fail "no console with arguments"
fi

start
first=$last
windows 1 >/dev/null
start
second=$last
if windows 2 >/dev/null; then pass "a second copy has its own console"; else fail "second console missing"; fi
kill -INT "$first"
kill -HUP "$second"
ended "$first"
rc1=$rc
ended "$second"
rc2=$rc
[ "$rc1" = 0 ] && [ "$rc2" = 0 ] && pass "SIGINT and SIGHUP end with 0" || fail "SIGINT: $rc1, SIGHUP: $rc2"

mkdir -p "$tmp/alone"
cp "$program" "$tmp/alone/"
"$tmp/alone/$(basename "$program")" >"$tmp/alone.log" 2>&1 &
ended $!
if [ "$rc" != 0 ] && [ "$rc" != running ] && grep -q fwskin "$tmp/alone.log"; then
    pass "without the skin library the program does not start"
else
    fail "without the skin library: exit $rc"
fi

finish
