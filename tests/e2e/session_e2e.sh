#!/usr/bin/env bash
# A whole user session, as a new user lives it, on a virtual desktop:
#   xembed   openbox with trayer (an XEmbed tray) on Xvfb
#   sni      openbox with xfce4-panel's status tray (StatusNotifierItem) on Xvfb
#   wayland  weston's headless compositor: the console natively on Wayland with the tray
#            through StatusNotifierItem (xfce4-panel on weston's Xwayland), and through Xwayland
# The program runs in a network namespace made here whose only real link is one end of a veth
# pair; UDP floods come in through the other end. Two clients live in two Wine prefixes made
# here, and recording stand-ins take the place of wine and xdg-open. What the user reads on the
# screen (the adapter line, the run list, the labels, which controls are enabled) comes from
# the accessibility bus; the histogram and the level picture are judged by their pixels.
# With FW_E2E_SHOTS=FOLDER the screenshots of the main states are copied there.
#   usage: session_e2e.sh PROGRAM SKIN-LIBRARY DIALOG-SIZE PICTURE-PERIOD CLOSE-WINDOW
#                         ARGV-RECORDER UDP-FLOOD xembed|sni|wayland
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
built_program=$1
skin=$2
sizer=$3
period=$4
close_window=$5
recorder=$(realpath "$6")
flood=$(realpath "$7")
desktop=$8

skip() {
    if [ -n "${CI:-}" ]; then
        echo "FAIL: $*"
        exit 1
    fi
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
command -v ip >/dev/null || skip "needs ip"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    skip "needs gir1.2-atspi-2.0"

source "$here/desktop.sh"
source "$here/tray.sh"
source "$here/client.sh"

ns=fw-session-$$
peer_ns=fw-session-peer-$$
flood_pid=
session_cleanup() {
    [ -n "$flood_pid" ] && kill "$flood_pid" 2>/dev/null
    cleanup
    ip netns del "$ns" 2>/dev/null
    ip netns del "$peer_ns" 2>/dev/null
}
trap session_cleanup EXIT

# --- the machine: a copy of the program, Wine prefixes, stand-ins, a network -----------------

# The program beside its skin library, so that its settings file is written in a folder of the
# test's own.
app=$tmp/app
mkdir -p "$app"
cp "$built_program" "$app/fleetwing"
cp "$skin" "$app/"
program=$app/fleetwing
settings=$app/fleetwing.ini
store=$XDG_CONFIG_HOME/fleetwing/user.reg
autostart=$XDG_CONFIG_HOME/autostart/Fleetwing.desktop

mkdir -p "$tmp/bin"
ln -s "$recorder" "$tmp/bin/wine"
ln -s "$recorder" "$tmp/bin/xdg-open"
export PATH=$tmp/bin:$PATH
export FW_ARGV_RECORD=$tmp/record
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

bottle=$HOME/.local/share/bottles/bottles/Sharing
hive "$WINEPREFIX/user.reg" 'REGISTRY\\User\\S-1-5-21-0-0-0-1000' \
    'Software\\BitComet' '' 'C:\\Program Files\\BitComet'
hive "$bottle/system.reg" 'REGISTRY\\Machine' \
    'Software\\Wow6432Node\\LimeWire' 'InstallDir' 'C:\\Program Files (x86)\\LimeWire'
client "$WINEPREFIX/drive_c/Program Files/BitComet/BitComet.exe"
client "$bottle/drive_c/Program Files (x86)/LimeWire/LimeWire.exe"

# The veth pair: fwveth0 in the program's namespace, fwveth1 in the sender's. A large MTU lets
# a few thousand datagrams a second fill a good part of the link.
link=fwveth0
ip netns add "$ns" && ip netns add "$peer_ns" || skip "cannot make network namespaces"
ip -n "$ns" link add "$link" type veth peer name fwveth1 netns "$peer_ns"
ip -n "$ns" link set lo up
ip -n "$ns" link set "$link" mtu 65000 up
ip -n "$ns" addr add 10.203.0.1/24 dev "$link"
ip -n "$peer_ns" link set fwveth1 mtu 65000 up
ip -n "$peer_ns" addr add 10.203.0.2/24 dev fwveth1
# The nominal speed as the interface table gives it: the driver's megabits in bits per second,
# saturated at 2^32 - 1.
megabits=$(ip netns exec "$ns" cat "/sys/class/net/$link/speed")
nominal=$((megabits * 1000000 > 4294967295 ? 4294967295 : megabits * 1000000))
adapter_line=" $link - .* $((nominal >> 20)) Mb"

# A session bus of this test's own (a path, not an abstract socket, so that the program in its
# network namespace reaches it), with the accessibility bus started on it.
start_session_bus() {
    dbus-daemon --config-file=/usr/share/dbus-1/session.conf --address="unix:dir=$tmp" \
        --nofork --print-address=4 4>"$tmp/bus" 2>>"$tmp/helpers.log" &
    servers+=($!)
    wait_for 50 test -s "$tmp/bus"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus")
    export DBUS_SESSION_BUS_ADDRESS
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 || echo "   no accessibility bus"
}

# The program in its network namespace reaches the X server only through the socket file of
# the display (abstract sockets belong to a network namespace). Another server that ends on the
# same display number elsewhere may remove that file, or a new one take its name; so the
# program gets a folder of its own in place of /tmp/.X11-unix, holding a hard link to this
# display's socket, made while the file is surely ours.
keep_x_socket() { # keep_x_socket DISPLAY
    mkdir -p "$tmp/x11"
    ln -f "/tmp/.X11-unix/X${1#:}" "$tmp/x11/" ||
        { fail "no socket file for display $1"; finish; }
}
start_program() {
    ip netns exec "$ns" unshare --mount sh -c \
        'mount --bind "$1" /tmp/.X11-unix && exec "$2"' sh "$tmp/x11" "$program" \
        >>"$tmp/program.log" 2>&1 &
    pids+=($!)
    last=$!
}

# --- what the user reads: the accessibility tree ---------------------------------------------

tree() { /usr/bin/python3 "$here/accessible_tree.py" fleetwing 2>/dev/null; }
# The object of a role whose name matches: its line of the tree.
object() { tree | grep -E "^[0-9]+ $1 \| $2 \|" | head -n 1; }
shows() { object "$@" | grep -q .; }
has_state() { object "$1" "$2" | awk -F' \\| ' -v s="$3" '$3 ~ s' | grep -q .; }
lacks_state() { object "$1" "$2" | grep -q . && ! has_state "$@"; }
# The three scale labels (the labels whose text ends with %) from top to bottom, as one line.
# The tree lists them bottom first, as the dialog template does; a hidden window's objects have
# no place on the screen, so the order of the tree is what counts (step 1 compares the two).
scale_labels() {
    tree | awk -F' \\| ' '$1 ~ /label$/ && $2 ~ /%$/ { print $2 }' | tac | paste -sd' '
}
scale_labels_by_place() {
    tree | awk -F' \\| ' '$1 ~ /label$/ && $2 ~ /%$/ { split($4, at, ","); print at[2], $2 }' |
        sort -n | cut -d' ' -f2- | paste -sd' '
}
labels_become() { [ "$(scale_labels)" = "$1" ]; }
# The entries of a combo box, in order, after the line of the box itself.
entries() {
    tree | awk -F' \\| ' -v box="$1" '
        $1 ~ /combo box$/ { inside = ($2 ~ box); next }
        inside && $1 ~ /list item$/ { print $2 }
        $1 ~ /^2 / { inside = 0 }'
}
switch_name='Status: .*'

# --- what the user sees: windows, the histogram, the level picture -----------------------------

wait_console() {
    if ! wait_for 300 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Fleetwing$" 2>/dev/null)" ]'; then
        if kill -0 "$last" 2>/dev/null; then echo "   no window; the program runs"
        else wait "$last"; echo "   no window; the program ended with $?"; fi
        return 1
    fi
    console=$(visible_consoles | head -n 1)
    # The accessibility bridge announces the program a moment later.
    wait_for 300 bash -c "/usr/bin/python3 '$here/accessible_tree.py' fleetwing >/dev/null 2>&1" ||
        { echo "   not on the accessibility bus"; return 1; }
}
control_box() { # the place of a console control on the screen: "X Y WIDTH HEIGHT"
    local cx cy cw ch x y w h
    read -r cx cy cw ch < <(geometry_of "$console")
    read -r x y w h < <("$sizer" 102 "$1")
    echo "$((cx + x)) $((cy + y)) $w $h"
}
# The level picture on the screen: the control's corner, the pictures' size (the control takes
# the size of what it shows).
art=$here/../../res/art
picture_box() {
    local x y w h
    read -r x y w h < <(control_box 1037)
    echo "$x $y $(identify -format '%w %h' "$art/gif182.gif")"
}
# The picture's frame delay in milliseconds, measured (0 when it stands still).
picture_delay() { # picture_delay SECONDS
    local x y w h
    read -r x y w h < <(picture_box)
    "$period" "$x" "$y" "$w" "$h" "$1" 4 | awk '{print $4}'
}
# The level picture of each delay: 128 1.87 s, 176 3.12 s, 178 0.62 s, 179 0.31 s, 180 0.12 s,
# 181 0.06 s; a measured delay is the nearest of them (they are at least 1.6 times apart).
level_picture() {
    awk -v d="$1" 'BEGIN {
        split("176 3120 128 1870 178 620 179 310 180 120 181 60", t, " ")
        best = ""; if (d <= 0) { print "none"; exit }
        for (i = 1; i < 12; i += 2) {
            e = log(d / t[i + 1]); if (e < 0) e = -e
            if (best == "" || e < bestErr) { best = t[i]; bestErr = e }
        }
        print best }'
}
picture_is() { # picture_is RESOURCE SECONDS
    local delay
    delay=$(picture_delay "$2")
    seen_picture=$(level_picture "$delay")
    echo "   the picture changes every ${delay} ms: ${seen_picture}"
    [ "$seen_picture" = "$1" ]
}
# The still picture 182, pixel for pixel.
picture_is_still_182() {
    local x y w h
    read -r x y w h < <(picture_box)
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$tmp/picture.png" 2>/dev/null
    convert "$tmp/picture.png" rgb:- | md5sum >"$tmp/seen"
    convert "$art/gif182.gif" rgb:- | md5sum | cmp -s - "$tmp/seen"
}
histogram_region() {
    local x y w h
    read -r x y w h < <(control_box 1024)
    echo "$((w - 8))x$((h - 8))+$((x + 4))+$((y + 4))"
}
# The highest pixel of a colour in the histogram, as a share of its height in percent (0: none).
line_height() { # line_height R G B
    local region h
    region=$(histogram_region)
    h=${region#*x}
    h=${h%%+*}
    import -window root -crop "$region" +repage -depth 8 txt:- 2>/dev/null |
        awk -F'[,: ()]+' -v r="$1" -v g="$2" -v b="$3" -v h="$h" '
            NR > 1 && $3 == r && $4 == g && $5 == b && (top == "" || $2 < top) { top = $2 }
            END { print (top == "" ? 0 : int(100 * (h - top) / h)) }'
}

# Floods the program's link with a share (percent) of its nominal speed until the next flood.
# Datagrams of 60000 bytes carry 42 bytes of headers on the link.
flood() {
    [ -n "$flood_pid" ] && kill "$flood_pid" 2>/dev/null && wait "$flood_pid" 2>/dev/null
    flood_pid=
    [ "$1" = 0 ] && return
    local rate=$(((nominal / 8 * $1 + 100 * 60042 - 1) / (100 * 60042)))
    ip netns exec "$peer_ns" "$flood" 10.203.0.1 9 "$rate" 0 60000 >/dev/null 2>&1 &
    flood_pid=$!
}

# What the scale shows for a share of the link, from the meter's tables: the rate is the bytes
# of a second over the nominal speed in units of 1/1024 (the divisor is the speed over 8192);
# its step gives the scale; the scale the labels and the level picture.
expect_for_share() {
    local rate=$(($1 * 1024 / 100)) step
    if [ "$rate" -lt 10 ]; then step=10; elif [ "$rate" -lt 50 ]; then step=50
    elif [ "$rate" -lt 100 ]; then step=100; elif [ "$rate" -lt 250 ]; then step=250
    elif [ "$rate" -lt 500 ]; then step=500; else step=1000; fi
    expected_labels="$(awk -v s="$step" 'BEGIN { printf "%.1f%% %.1f%% 0%%", s / 10, s / 20 }')"
    if [ "$step" -lt 10 ]; then expected_picture=176; elif [ "$step" -lt 50 ]; then expected_picture=128
    elif [ "$step" -lt 100 ]; then expected_picture=178; elif [ "$step" -lt 250 ]; then expected_picture=179
    elif [ "$step" -lt 500 ]; then expected_picture=180; else expected_picture=181; fi
}

recorded() { cat "$FW_ARGV_RECORD" 2>/dev/null; }
shot() { [ -n "${FW_E2E_SHOTS:-}" ] && import -window root "$tmp/shot-$1.png"; }
restore_click() { if [ "$desktop" = xembed ]; then click_icon 1 2; else click_icon 1; fi; }

# --- the desktop ----------------------------------------------------------------------------

x11_desktop() {
    start_x
    keep_x_socket "$DISPLAY"
    start_session_bus
    start_wm || finish
    if [ "$desktop" = xembed ]; then
        start_helper "${trayer_command[@]}"
        wait_for 50 bash -c 'xdotool search --class trayer >/dev/null 2>&1'
    else
        start_helper xfce4-panel
        # The program speaks StatusNotifierItem only when a watcher is there as it starts.
        wait_for 200 bash -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
            string:org.kde.StatusNotifierWatcher | grep -q "boolean true"' ||
            { fail "no StatusNotifierItem watcher"; finish; }
    fi
}

x11_session() {
    x11_desktop

    # 1. First start: nothing stored, the veth the only real link, two clients.
    echo "-- 1. first start"
    check "nothing is stored before the first start" test ! -e "$store" -a ! -e "$settings"
    start_program
    wait_console || { fail "no console appeared"; finish; }
    local adapters
    adapters=$(entries "$link")
    only_veth() { [ "$(grep -c . <<<"$adapters")" = 1 ] && grep -qE "^${adapter_line}\$" <<<"$adapters"; }
    check "the adapter list is the veth's line alone: $(paste -sd'|' <<<"$adapters")" only_veth
    check "the adapter line is the one shown" shows 'combo box' "${adapter_line}"
    local clients
    clients=$(entries 'Select application')
    check "the run list holds the two clients in catalogue order: $(paste -sd'|' <<<"$clients")" \
        [ "$clients" = $' Select application to run\n BitComet\n LimeWire' ]
    check "no client is chosen yet" shows 'combo box' ' Select application to run'
    check "the switch is disabled" lacks_state 'check box' "$switch_name" enabled
    check "Run is disabled" lacks_state 'push button' Run enabled
    if [ "$desktop" = xembed ]; then
        check "the icon docks in the XEmbed tray" wait_for 100 icon_docked
    else
        check "the icon registers with the StatusNotifierItem watcher" wait_for 100 sni_registered
    fi
    # Acceleration is off: the meter does not tick, so its start labels (with commas) stay.
    sleep 1.5
    check "the scale keeps its start labels" labels_become "1,0% 0,5% 0%"
    check "the labels stand in that order on the screen" [ "$(scale_labels_by_place)" = "1,0% 0,5% 0%" ]

    # 2. Pick a client: acceleration goes on; Run starts it under wine in its prefix.
    echo "-- 2. a client"
    local x y w h
    read -r x y w h < <(control_box 1034)
    xdotool mousemove $((x + w - 8)) $((y + h / 2)) click 1
    sleep 0.8
    shot runlist
    xdotool key Escape
    sleep 0.3
    xdotool mousemove $((x + 8)) $((y + h / 2)) click 1
    sleep 0.3
    xdotool key Down
    chosen() { grep -aq '^"APP_NAME"=" BitComet"' "$store" 2>/dev/null; }
    check "choosing BitComet stores it" wait_for 50 chosen
    check "the switch is enabled" wait_for 30 has_state 'check box' "$switch_name" enabled
    check "the switch is pressed in" has_state 'check box' "$switch_name" checked
    check "Run is enabled" has_state 'push button' Run enabled
    check "the histogram moves" histogram_moves
    picture_moves() { [ "$(picture_delay 4)" != 0 ]; }
    check "the picture moves" picture_moves
    rm -f "$FW_ARGV_RECORD"
    read -r x y w h < <(control_box 1030)
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    check "Run starts something" wait_for 50 test -e "$FW_ARGV_RECORD"
    local exe="$WINEPREFIX/drive_c/Program Files/BitComet/BitComet.exe"
    check "Run starts the client under wine" bash -c "grep -qF 'arg 4:wine' '$FW_ARGV_RECORD' &&
        grep -qF 'arg ${#exe}:$exe' '$FW_ARGV_RECORD'"
    check "in its own prefix" grep -qF "wineprefix ${#WINEPREFIX}:$WINEPREFIX" "$FW_ARGV_RECORD"
    xdotool mousemove 5 900

    # 3. Traffic in steps; the scale only rises, so each step shows its own share.
    echo "-- 3. traffic"
    local share
    for share in 0 5 25; do
        expect_for_share "$share"
        flood "$share"
        check "at ${share} % of the link the labels read ${expected_labels}" \
            wait_for 100 labels_become "$expected_labels"
        check "at ${share} % the level picture is ${expected_picture}" \
            picture_is "$expected_picture" 8
    done
    local received sent
    received=$(line_height 0 255 0)
    sent=$(line_height 255 0 0)
    check "the receive line rises above a third (${received} %)" [ "$received" -ge 33 ]
    check "the send line stays low (${sent} %)" [ "$sent" -le 10 ]
    shot load

    # 4. Hidden, the meter goes on; restored, the histogram resumes.
    echo "-- 4. hiding"
    rm -f "$store.seen"
    keys_to "$console" Escape
    check "Escape hides the console" wait_for 30 is_hidden "$console"
    check "hiding saves the preferences" grep -q '"CheckPeriodNum"' "$store"
    expect_for_share 60
    flood 60
    check "hidden, the meter goes on: the labels read ${expected_labels}" \
        wait_for 100 labels_become "$expected_labels"
    check "the program keeps running while hidden" kill -0 "$last"
    [ "$desktop" = sni ] && check "the icon shows in the panel" wait_for 50 sni_locate
    restore_click
    check "the restoring click brings the console back" wait_for 30 is_visible "$console"
    sleep 0.5
    check "the histogram moves again" histogram_moves
    check "the picture is the moving 176 again" picture_is 176 8
    # The caption's close button (the right end of openbox's title bar) hides as Escape does.
    local fx fy fw fh top
    check "the window manager frames the console" wm_running
    top=$(xprop -id "$console" _NET_FRAME_EXTENTS | awk -F'[=,]' '{print $4 + 0}')
    read -r fx fy fw fh < <(geometry_of "$console")
    xdotool mousemove $((fx + fw - 8)) $((fy - top / 2)) click 1
    check "the close button hides the console" wait_for 30 is_hidden "$console"
    restore_click
    wait_for 30 is_visible "$console"
    # Acceleration off, hidden and restored: the histogram stays still, the picture is 182.
    read -r x y w h < <(control_box 1001)
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    check "the switch turns acceleration off" wait_for 30 lacks_state 'check box' "$switch_name" checked
    keys_to "$console" Escape
    wait_for 30 is_hidden "$console"
    restore_click
    wait_for 30 is_visible "$console"
    sleep 0.5
    check "stopped and restored, the picture is still 182" wait_for 30 picture_is_still_182
    [ -n "${FW_E2E_SHOTS:-}" ] && cp "$tmp/picture.png" "$tmp/shot-picture.png"
    check "and the histogram stands still" histogram_still
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    check "the switch turns acceleration on again" wait_for 30 has_state 'check box' "$switch_name" checked
    flood 0

    # 5. The tray menu while hidden.
    echo "-- 5. the tray menu"
    keys_to "$console" Escape
    wait_for 30 is_hidden "$console"
    rm -f "$autostart"
    if open_menu; then
        pass "a right click opens the tray menu"
        shot menu
        menu_key s
        check "Run at Startup writes the autostart entry" wait_for 30 test -f "$autostart"
        check "the autostart entry is valid" desktop-file-validate "$autostart"
        check "it starts this program" grep -qx "Exec=$program -tray" "$autostart"
        open_menu && menu_key s
        check "Run at Startup again removes it" wait_for 30 test ! -e "$autostart"
    else
        fail "a right click opens no menu"
    fi
    if open_menu; then
        local before about
        before=$(own_windows)
        menu_key a
        if about=$(new_window "$before" own_windows); then
            pass "About shows its box"
            check "the console stays hidden" is_hidden "$console"
            check "the About box stays on top" \
                bash -c "xprop -id $about _NET_WM_STATE | grep -q ABOVE"
            shot about
            keys_to "$about" Escape
            check "Escape closes the About box" wait_for 30 is_hidden "$about"
        else
            fail "About shows no box"
        fi
    fi
    rm -f "$FW_ARGV_RECORD"
    if open_menu; then
        # The first link, below Run at Startup.
        menu_key Down
        menu_key Down
        menu_key Return
        check "a link of the menu goes to xdg-open" wait_for 50 grep -qF 'arg 8:xdg-open' "$FW_ARGV_RECORD"
        local address
        address=$(awk '/^arg /{n++} n == 2 {sub(/^arg [0-9]+:/, ""); print; exit}' "$FW_ARGV_RECORD")
        web_address_alone() { [[ $address == https://* ]] && [ "$(grep -c '^arg ' "$FW_ARGV_RECORD")" = 2 ]; }
        check "as a web address alone (${address})" web_address_alone
    fi
    check "the console is still hidden" is_hidden "$console"

    # 6. Exit from the tray menu.
    echo "-- 6. exit"
    if open_menu; then
        menu_key e
        ended "$last"
        check "Exit ends the program with 0 (ended: $rc)" [ "$rc" = 0 ]
    else
        fail "no tray menu for Exit"
        kill -TERM "$last"
        ended "$last"
    fi
    check "the settings file is written" grep -q '^\[main\]' "$settings"
    check "no autostart entry is left" test ! -e "$autostart"
    # The store holds the product key's values and nothing else (the Run value lives in the
    # autostart entry), and the client's choice is the one made.
    stored_names() { grep -ao '^"[^"]*"=' "$store" | sort -u | paste -sd' '; }
    only_product_values() {
        local name
        for name in $(grep -ao '^"[^"]*"=' "$store" | tr -d '"='); do
            grep -qxE 'CheckPeriodNum|AccelerateN|CheckPeriodCombo|Network|APP_NAME|APP_PATH' \
                <<<"$name" || { echo "   not a product value: $name"; return 1; }
        done
        grep -qi '^\[Software\\\\Fleetwing\]' "$store" || { echo "   no product key:"; grep "^\\[" "$store"; return 1; }
    }
    check "the store holds the product's values alone ($(stored_names))" only_product_values
    check "with the chosen client" grep -aqF '"APP_PATH"="C:\\Program Files\\BitComet\\BitComet.exe"' "$store"
    cp "$store" "$tmp/store.after"
    cp "$settings" "$tmp/settings.after"

    # 7. The next start restores the choices and changes nothing stored.
    echo "-- 7. the next start"
    start_program
    wait_console || { fail "no console at the next start"; finish; }
    check "the adapter is chosen again" shows 'combo box' "${adapter_line}"
    check "the client is chosen again" shows 'combo box' ' BitComet'
    check "acceleration is on with the switch enabled" has_state 'check box' "$switch_name" enabled
    check "Run is enabled" has_state 'push button' Run enabled
    kill -TERM "$last"
    ended "$last"
    check "SIGTERM ends it with 0" [ "$rc" = 0 ]
    check "the preferences are unchanged by the second start" cmp "$store" "$tmp/store.after"
    check "the settings file is unchanged by the second start" cmp "$settings" "$tmp/settings.after"
}

# --- Wayland ---------------------------------------------------------------------------------

# weston's headless compositor with Xwayland; $xwayland is the X display it offers. The headless
# back-end has no input seat: nothing can be clicked or typed into a native Wayland window.
start_weston() {
    local socket=fw-session-$$
    weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 \
        --socket="$socket" --idle-time=0 --debug --xwayland --log="$tmp/weston.log" \
        >>"$tmp/helpers.log" 2>&1 &
    servers+=($!)
    wait_for 100 grep -q 'xserver listening on display' "$tmp/weston.log" ||
        { fail "weston did not start"; cat "$tmp/weston.log"; finish; }
    export WAYLAND_DISPLAY=$socket
    xwayland=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$tmp/weston.log")
    keep_x_socket "$xwayland"
}
# The whole output of the compositor as a PNG.
wayland_shot() {
    rm -f "$tmp"/wayland-screenshot-*.png
    (cd "$tmp" && weston-screenshooter >/dev/null 2>&1)
    mv "$tmp"/wayland-screenshot-*.png "$1" 2>/dev/null
}
sni_item() { # the bus name of the registered item
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null |
        sed -n 's/.*string "\([^/]*\)\/.*/\1/p' | head -n 1
}
# What the panel does when the icon is clicked: the item's Activate.
sni_activate() {
    dbus-send --session --print-reply --dest="$(sni_item)" /StatusNotifierItem \
        org.kde.StatusNotifierItem.Activate int32:0 int32:0 >/dev/null 2>&1
}
dialog_showing() { has_state dialog Fleetwing showing; }
dialog_not_showing() { lacks_state dialog Fleetwing showing; }

wayland_session() {
    start_weston
    start_session_bus
    DISPLAY=$xwayland GDK_BACKEND=x11 start_helper xfce4-panel --disable-wm-check
    wait_for 200 bash -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
        string:org.kde.StatusNotifierWatcher | grep -q "boolean true"' ||
        { fail "no StatusNotifierItem watcher on Xwayland"; finish; }
    sleep 1
    wayland_shot "$tmp/before.png"

    echo "-- natively on Wayland"
    unset DISPLAY
    QT_QPA_PLATFORM=wayland start_program
    check "the console shows" wait_for 100 dialog_showing
    check "with the veth's adapter line" wait_for 30 shows 'combo box' "${adapter_line}"
    check "the icon registers with the StatusNotifierItem watcher" wait_for 100 sni_registered
    sleep 1
    wayland_shot "$tmp/shot-console.png"
    check "the compositor shows the console" bash -c "[ -s '$tmp/shot-console.png' ] &&
        [ \"\$(compare -metric AE '$tmp/before.png' '$tmp/shot-console.png' null: 2>&1)\" -gt 100000 ]"
    sni_activate
    sleep 0.5
    check "the tray's activation keeps it shown" dialog_showing
    kill -TERM "$last"
    ended "$last"
    check "SIGTERM ends it with 0 (ended: $rc)" [ "$rc" = 0 ]
    check "the settings file is written" grep -q '^\[main\]' "$settings"

    echo "-- through Xwayland"
    export DISPLAY=$xwayland
    QT_QPA_PLATFORM=xcb start_program
    wait_for 200 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Fleetwing$" 2>/dev/null)" ]'
    console=$(visible_consoles | head -n 1)
    check "the console maps on Xwayland" test -n "$console"
    check "the icon registers with the StatusNotifierItem watcher" wait_for 100 sni_registered
    check "the accessibility bus sees it shown" wait_for 100 dialog_showing
    # Typed keys do not reach an Xwayland window without a seat; the close request that the
    # compositor's window manager sends for the caption's close button does.
    "$close_window" "$console"
    check "the close request hides the console" wait_for 30 is_hidden "$console"
    check "hiding saves the preferences" grep -q '"CheckPeriodNum"' "$store"
    check "the accessibility bus sees it hidden" wait_for 30 dialog_not_showing
    sni_activate
    check "the tray's activation brings it back" wait_for 30 is_visible "$console"
    kill -TERM "$last"
    ended "$last"
    check "SIGTERM ends it with 0 (ended: $rc)" [ "$rc" = 0 ]
}

case $desktop in
    xembed | sni) x11_session ;;
    wayland) wayland_session ;;
    *) echo "usage: session_e2e.sh ... xembed|sni|wayland"; exit 2 ;;
esac

if [ -n "${FW_E2E_SHOTS:-}" ]; then
    mkdir -p "$FW_E2E_SHOTS"
    for f in "$tmp"/shot-*.png; do [ -e "$f" ] && cp "$f" "$FW_E2E_SHOTS/$desktop-${f##*/shot-}"; done
fi
finish
