# Shared steps of the end-to-end tests with a tray: finding the program's icon in an XEmbed
# tray (trayer) or a StatusNotifierItem tray (xfce4-panel), clicking it, the tray menu, and the
# console's controls on the screen. Source it after desktop.sh.
#   needs: $desktop (xembed or sni), $console (the console's window), $sizer (the dialog size
#   helper)

trayer_command=(trayer --edge top --align right --widthtype request --height 32
    --transparent false)

# --- finding the icon ---------------------------------------------------------------------

# The icon's window inside trayer's windows (XEmbed); empty while it is not docked.
xembed_icon() {
    local panel
    for panel in $(xdotool search --class trayer 2>/dev/null); do
        xwininfo -id "$panel" -tree 2>/dev/null |
            awk '/"fleetwing": \("fleetwing"/ {print $1; exit}'
    done | head -n 1
}

icon_docked() { [ -n "$(xembed_icon)" ]; }
icon_gone() { [ -z "$(xembed_icon)" ]; }

# The point at the middle of the icon: "X Y".
icon_point() {
    if [ "$desktop" = xembed ]; then
        local icon
        icon=$(xembed_icon)
        [ -n "$icon" ] || return 1
        read -r x y w h < <(geometry_of "$icon")
        echo "$((x + w / 2)) $((y + h / 2))"
    else
        [ -n "${sni_point:-}" ] || return 1
        echo "$sni_point"
    fi
}

# StatusNotifierItem: whether the watcher lists an item, and where the panel drew it. The
# panel's right half (tray and clock) is grey but for the icon's cyan wing: its bounding box.
sni_registered() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | grep -q StatusNotifierItem
}
sni_gone() { ! sni_registered; }
watcher_gone() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
        grep -q 'boolean false'
}
sni_locate() {
    sni_point=$(import -window root -crop 640x32+640+0 +repage -depth 8 txt:- 2>/dev/null |
        awk -F'[,: ()]+' 'NR > 1 && $3 < 100 && $4 > 140 && $5 > 170 {
            x = $1 + 640; y = $2
            if (n++ == 0) { l = r = x; t = b = y }
            if (x < l) l = x; if (x > r) r = x; if (y < t) t = y; if (y > b) b = y
        } END { if (n > 0) print int((l + r) / 2), int((t + b) / 2) }')
    [ -n "$sni_point" ]
}

# --- the console --------------------------------------------------------------------------

control_point() { # the middle of a console control on the screen: "X Y"
    local cx cy cw ch x y w h
    read -r cx cy cw ch < <(geometry_of "$console")
    read -r x y w h < <("$sizer" 102 "$1")
    echo "$((cx + x + w / 2)) $((cy + y + h / 2))"
}
histogram_region() {
    local cx cy cw ch x y w h
    read -r cx cy cw ch < <(geometry_of "$console")
    read -r x y w h < <("$sizer" 102 1024)
    echo "$((w - 8))x$((h - 8))+$((cx + x + 4))+$((cy + y + 4))"
}
# Whether the histogram's drawing changes within three seconds.
histogram_moves() {
    local region before
    region=$(histogram_region)
    before=$(region_sum "$region")
    for _ in $(seq 30); do
        sleep 0.1
        [ "$(region_sum "$region")" != "$before" ] && return 0
    done
    return 1
}

histogram_still() { ! histogram_moves; }

# The visible windows besides the console: menus, tooltips, the About box (the program's own, or
# a panel's menu).
other_windows() {
    { xdotool search --onlyvisible --classname '' ; xdotool search --onlyvisible --name ''; } \
        2>/dev/null | sort -u | grep -vx "$console"
}
own_windows() { xdotool search --onlyvisible --classname fleetwing 2>/dev/null | grep -vx "$console"; }
new_window() { # waits for a window that was not there before ($1: the ones before; $2: the
    # function that lists the windows to look at, other_windows unless given)
    local before=$1 now w
    for _ in $(seq 50); do
        now=$("${2:-other_windows}")
        for w in $now; do
            grep -qx "$w" <<<"$before" || { echo "$w"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

click_icon() { # click_icon BUTTON [REPEAT]
    local point
    point=$(icon_point) || return 1
    # shellcheck disable=SC2086
    xdotool mousemove $point
    sleep 0.2
    xdotool click --repeat "${2:-1}" --delay 80 "$1"
}

# Opens the tray menu; $menu is its window.
open_menu() {
    local before
    before=$(other_windows)
    click_icon 3 || return 1
    menu=$(new_window "$before") || return 1
    # The menu takes keys once it has grabbed the keyboard.
    sleep 0.6
}
# The look of Run at Startup's check box in the open menu.
check_mark() {
    local x y w h
    read -r x y w h < <(geometry_of "$menu")
    region_sum "32x30+$x+$y"
}
menu_key() { xdotool key --clearmodifiers "$1"; sleep 0.5; }

