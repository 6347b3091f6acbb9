#!/usr/bin/env bash
# The console with the desktop's notification area, as a user meets it, on a virtual X server:
#   xembed  openbox with trayer, an XEmbed system tray
#   sni     xfce4-panel's status tray (StatusNotifierItem); run inside dbus-run-session
#   none    openbox alone, no tray at all
# On a tray: the icon docks; each button shows its tooltip; Escape hides the console and saves
# the preferences; the restoring click brings it back, with the histogram moving when
# accelerating and still when not; the tray menu's Run at Startup is checked exactly when the
# autostart entry exists and flips it; About shows on top while the console stays hidden; the
# icon comes back when the tray host restarts; Exit ends the program with 0. Without a tray,
# Escape minimises the console.
#   usage: tray_e2e.sh PROGRAM DIALOG-SIZE-HELPER xembed|sni|none
set -uo pipefail
program=$1
sizer=$2
desktop=$3
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/client.sh"
source "$(dirname "$0")/tray.sh"

autostart=$XDG_CONFIG_HOME/autostart/Fleetwing.desktop

# A client in the user's Wine prefix, so that there is one to choose and acceleration can run.
install_client "$WINEPREFIX"

# --- the scenarios ------------------------------------------------------------------------

start_x
case $desktop in
    xembed)
        start_wm || finish
        start_helper "${trayer_command[@]}"
        tray_host=$helper
        wait_for 50 bash -c 'xdotool search --class trayer >/dev/null 2>&1'
        ;;
    sni)
        start_wm || finish
        start_helper xfce4-panel
        tray_host=$helper
        # The program speaks StatusNotifierItem only when a watcher is there as it starts.
        wait_for 200 bash -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
            string:org.kde.StatusNotifierWatcher | grep -q "boolean true"' ||
            { fail "no StatusNotifierItem watcher"; finish; }
        ;;
    none)
        start_wm || finish
        ;;
esac

start
wait_for 100 bash -c '[ -n "$(xdotool search --onlyvisible --name "^Fleetwing$" 2>/dev/null)" ]' ||
    { fail "no console appeared"; ps -o pid,stat,wchan:24,cmd -p "$last"
      xwininfo -root -tree | grep -i fleetwing; finish; }
console=$(visible_consoles | head -n 1)
sleep 1
# Choose the client: acceleration goes on.
# shellcheck disable=SC2046
xdotool mousemove $(control_point 1034) click 1
sleep 0.3
xdotool key Down
chosen() { grep -aq '^"APP_NAME"=" BitComet"' "$XDG_CONFIG_HOME/fleetwing/user.reg" 2>/dev/null; }
check "a client is chosen" wait_for 30 chosen
import -window root "$tmp/console.png"

if [ "$desktop" = none ]; then
    keys_to "$console" Escape
    sleep 1
    check "without a tray Escape minimises the console" \
        bash -c "xprop -id $console WM_STATE | grep -q Iconic"
    check "the program keeps running" kill -0 "$last"
    kill -TERM "$last"
    ended "$last"
    check "SIGTERM ends it with 0" [ "$rc" = 0 ]
    finish
fi

if [ "$desktop" = xembed ]; then
    check "the icon docks in the XEmbed tray" wait_for 100 icon_docked
else
    check "the icon registers with the StatusNotifierItem watcher" wait_for 100 sni_registered
fi

# Tooltips: hovering each button shows a tip window.
for button in 1001 1007 1030; do
    before=$(other_windows)
    # shellcheck disable=SC2046
    xdotool mousemove $(control_point "$button")
    if tip=$(new_window "$before"); then
        pass "hovering button $button shows its tooltip"
        [ "$button" = 1001 ] && import -window root "$tmp/tooltip.png"
    else
        fail "hovering button $button shows no tooltip"
    fi
    xdotool mousemove 5 900
    sleep 0.5
done

# Hide and restore while accelerating.
rm -f "$XDG_CONFIG_HOME/fleetwing/user.reg"
keys_to "$console" Escape
check "Escape hides the console" wait_for 30 is_hidden "$console"
check "hiding saves the preferences" grep -q '"CheckPeriodNum"' "$XDG_CONFIG_HOME/fleetwing/user.reg"
check "the program keeps running while hidden" kill -0 "$last"
if [ "$desktop" = sni ]; then
    check "the icon shows in the panel" wait_for 50 sni_locate
    echo "   the icon is at ${sni_point:-?}"
fi
if [ "$desktop" = xembed ]; then click_icon 1 2; else click_icon 1; fi
check "the restoring click brings the console back" wait_for 30 is_visible "$console"
sleep 0.5
check "the histogram moves again when accelerating" histogram_moves

# Acceleration off: hidden and restored, the histogram stays still.
# shellcheck disable=SC2046
xdotool mousemove $(control_point 1001) click 1
sleep 0.5
keys_to "$console" Escape
wait_for 30 is_hidden "$console"
if [ "$desktop" = xembed ]; then click_icon 1 2; else click_icon 1; fi
wait_for 30 is_visible "$console"
sleep 0.5
check "the histogram stays still when not accelerating" histogram_still
if [ "$desktop" = xembed ]; then
    # A single click on an XEmbed icon does nothing.
    keys_to "$console" Escape
    wait_for 30 is_hidden "$console"
    click_icon 1
    sleep 1
    check "a single click on the XEmbed icon leaves the console hidden" is_hidden "$console"
    click_icon 1 2
    wait_for 30 is_visible "$console"
fi

# The tray menu's check mark follows the autostart entry.
rm -f "$autostart"
if open_menu; then
    pass "a right click opens the tray menu"
    import -window root "$tmp/menu.png"
    unchecked=$(check_mark)
    menu_key s
    check "Run at Startup creates the autostart entry" wait_for 30 test -f "$autostart"
    check "the autostart entry is valid" desktop-file-validate "$autostart"
    open_menu && checked=$(check_mark) && menu_key Escape
    check "Run at Startup is checked while the entry exists" [ "$checked" != "$unchecked" ]
    rm -f "$autostart"
    open_menu
    # (A status tray's menu may show its first item highlighted; what counts is the mark.)
    shows_unchecked() { [ "$(check_mark)" != "$checked" ]; }
    check "deleted by hand, the entry shows unchecked" wait_for 20 shows_unchecked
    menu_key s
    check "choosing it then writes the entry again" wait_for 30 test -f "$autostart"
    open_menu && menu_key s
    check "and choosing it once more deletes it" wait_for 30 test ! -f "$autostart"
else
    fail "a right click opens no menu"
fi

# About while the console is hidden.
keys_to "$console" Escape
wait_for 30 is_hidden "$console"
if open_menu; then
    before=$(own_windows)
    menu_key a
    if about=$(new_window "$before" own_windows); then
        pass "About shows its box"
        check "the console stays hidden" is_hidden "$console"
        [ "$desktop" = xembed ] &&
            check "the About box is on top" bash -c "xprop -id $about _NET_WM_STATE | grep -q ABOVE"
        import -window root "$tmp/about.png"
        keys_to "$about" Escape
        check "Escape closes the About box" wait_for 30 is_hidden "$about"
        check "the console is still hidden" is_hidden "$console"
    else
        fail "About shows no box"
    fi
fi

# The tray host restarts.
if [ "$desktop" = xembed ]; then
    kill "$tray_host"
    wait_for 30 icon_gone
    start_helper "${trayer_command[@]}"
    check "the icon comes back when the tray restarts" wait_for 100 icon_docked
    # The new tray places its icons anew.
    sleep 2
else
    kill "$tray_host"
    wait "$tray_host" 2>/dev/null
    wait_for 100 watcher_gone
    start_helper xfce4-panel
    check "the icon registers again when the panel restarts" wait_for 400 sni_registered
    # The new panel lays its items out anew.
    sleep 2
    check "the icon shows in the new panel" wait_for 50 sni_locate
fi

# Exit from the tray menu while hidden.
if open_menu; then
    menu_key e
    ended "$last"
    check "Exit ends the program with 0 (ended: $rc)" [ "$rc" = 0 ]
    check "the console never showed again" bash -c "! xwininfo -id $console 2>/dev/null | grep -q IsViewable"
else
    fail "no tray menu for Exit"
fi

if [ -n "${FW_E2E_SHOTS:-}" ]; then
    mkdir -p "$FW_E2E_SHOTS"
    cp "$tmp"/*.png "$FW_E2E_SHOTS/" 2>/dev/null
fi
finish
