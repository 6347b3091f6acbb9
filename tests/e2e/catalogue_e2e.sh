#!/usr/bin/env bash
# The run list as a user meets it, on a virtual X server: Wine prefixes made here (a ~/.wine
# and a Bottles bottle, with hives in Wine's format and the clients' files in drive_c), the
# real program started on them, the list walked with the keyboard, and Run clicked, with a
# recording stand-in for wine on PATH. The list shows the clients in catalogue order; each
# choice is stored and enables the switch; Run starts the chosen client in its own prefix.
#   usage: catalogue_e2e.sh PROGRAM DIALOG-SIZE-HELPER GRAB-SCREEN-HELPER ARGV-RECORDER
set -uo pipefail
program=$1
sizer=$2
grab=$3
recorder=$(realpath "$4")
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/client.sh"
# The program finds the prefixes by itself.
unset WINEPREFIX XDG_DATA_HOME
mkdir -p "$tmp/bin"
ln -s "$recorder" "$tmp/bin/wine"
export PATH=$tmp/bin:$PATH
export FW_ARGV_RECORD=$tmp/record

wine=$HOME/.wine
bottle=$HOME/.local/share/bottles/bottles/Sharing
mkdir -p "$wine/drive_c" "$bottle/drive_c"
hive "$wine/user.reg" 'REGISTRY\\User\\S-1-5-21-0-0-0-1000' \
    'Software\\eMule' 'Install Path' 'C:\\Program Files\\eMule' \
    'Software\\BitComet' '' 'C:\\Program Files\\BitComet'
hive "$bottle/system.reg" 'REGISTRY\\Machine' \
    'Software\\Wow6432Node\\LimeWire' 'InstallDir' 'C:\\Program Files (x86)\\LimeWire'
client "$wine/drive_c/Program Files/BitComet/BitComet.exe"
client "$wine/drive_c/Program Files/eMule/eMule.exe"
client "$bottle/drive_c/Program Files (x86)/LimeWire/LimeWire.exe"

start_x

# The stored choice, as our store's file holds it.
stored() { grep -a "^\"$1\"=" "$XDG_CONFIG_HOME/fleetwing/user.reg" 2>/dev/null; }
# Waits (bounded) until the stored value is the given one: the name and the path of a choice
# are two writes, so the file may show the new name beside the old path for a moment.
stored_becomes() {
    for _ in $(seq 100); do
        [ "$(stored "$1")" = "\"$1\"=\"$2\"" ] && return 0
        sleep 0.1
    done
    return 1
}
stored_name_becomes() { stored_becomes APP_NAME "$1"; }
centre() { awk '{ printf "%d %d", $1 + $3 / 2, $2 + $4 / 2 }' <<<"$1"; }
# The part of the window a control covers, as a picture.
shoot() { "$grab" "$1" "$id" $2 2>/dev/null; }
# Starts the program and waits (bounded) for its console; sets id, empty when none shows.
start_console() {
    start
    id=
    wait_for 200 eval 'id=$(visible_consoles | head -n 1); [ -n "$id" ]'
}

combo=$("$sizer" 102 1034) && run=$("$sizer" 102 1030) && switch=$("$sizer" 102 1001) ||
    { echo "no controls in template 102"; exit 1; }

start_console
[ -n "$id" ] || { echo "no console window"; cat "$tmp/program.log"; exit 1; }
sleep 0.5

# No choice yet: Run starts nothing.
xdotool mousemove --window "$id" $(centre "$run") click 1
sleep 0.5
[ ! -e "$tmp/record" ] && pass "Run is off before a choice" || fail "Run started something"
shoot "$tmp/switch-off.png" "$switch"

# The edit field of the list, then down through the entries.
read -r cx cy cw ch <<<"$combo"
xdotool mousemove --window "$id" $((cx + 8)) $((cy + 6)) click 1
sleep 0.3
expected=(" BitComet" " Emule" " LimeWire")
for label in "${expected[@]}"; do
    xdotool key Down
    if stored_name_becomes "$label"; then
        pass "next entry is${label}"
    else
        fail "expected${label}, stored: $(stored APP_NAME)"
    fi
done
stored_becomes APP_PATH 'C:\\Program Files (x86)\\LimeWire\\LimeWire.exe' &&
    pass "the path is stored with the name" || fail "stored path: $(stored APP_PATH)"
sleep 0.3
shoot "$tmp/switch-on.png" "$switch"
if [ -s "$tmp/switch-off.png" ] && ! cmp -s "$tmp/switch-off.png" "$tmp/switch-on.png"; then
    pass "the switch is enabled by the choice"
else
    fail "the switch looks the same before and after the choice"
fi

xdotool mousemove --window "$id" $(centre "$run") click 1
for _ in $(seq 100); do [ -e "$tmp/record" ] && break; sleep 0.1; done
if [ -e "$tmp/record" ]; then
    rec=$(cat "$tmp/record")
    exe="$bottle/drive_c/Program Files (x86)/LimeWire/LimeWire.exe"
    grep -qF "arg 4:wine" <<<"$rec" && grep -qF "arg ${#exe}:$exe" <<<"$rec" &&
        pass "Run starts the client under wine" || fail "Run started: $rec"
    grep -qF "wineprefix ${#bottle}:$bottle" <<<"$rec" &&
        pass "in the bottle that holds it" || fail "prefix: $rec"
    [ "$(grep -c '^arg ' <<<"$rec")" = 2 ] && pass "with no arguments" || fail "arguments: $rec"
else
    fail "Run started nothing"
fi

kill -TERM "$last"
ended "$last"
[ "$rc" = 0 ] && pass "the program ends normally" || fail "exit $rc"

# The next start opens the list on the stored choice, with no message.
start_console
[ -n "$id" ] || fail "no console after a restart (a message in the way?)"
sleep 0.5
[ "$(stored APP_NAME)" = '"APP_NAME"=" LimeWire"' ] && pass "a restart keeps the choice" ||
    fail "after a restart: $(stored APP_NAME)"
kill -TERM "$last"
ended "$last"

finish
