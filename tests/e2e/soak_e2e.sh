#!/usr/bin/env bash
# A long run under load: the program runs in a network namespace of the test's own with a
# client chosen, a UDP flood arrives, and for SECONDS the switch is clicked every 200 ms and the
# adapter list takes another entry every second. The program's descriptors, threads and
# resident memory are sampled every second: at the end it holds as many descriptors and threads
# as at the start, and its resident memory has grown by at most 2 MB since the 20th second.
# The clicks and choices are paced by the clock (each one waits for its own moment), so a slow
# step is made up for instead of stretching the period. Samples go to standard output.
#   usage: soak_e2e.sh PROGRAM SKIN-LIBRARY UDP-FLOOD DIALOG-SIZE-HELPER [SECONDS]
set -uo pipefail
built=$1
skin=$2
flood_helper=$3
sizer=$4
seconds=${5:-120}
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/netflood.sh"
source "$(dirname "$0")/client.sh"

app=$tmp/app
mkdir -p "$app"
cp "$built" "$app/fleetwing"
cp "$skin" "$app/"
program=$app/fleetwing

# A client in the user's Wine prefix, already chosen: acceleration runs from the start.
install_client "$WINEPREFIX"
choose_client "$XDG_CONFIG_HOME/fleetwing/user.reg"

# Two more interfaces, so that the adapter list has entries to move between.
ip -n "$ns_a" link add veth2 type veth peer name veth3 && ip -n "$ns_a" link set veth2 up &&
    ip -n "$ns_a" link set veth3 up

# One sample of process pid: "descriptors threads rss-kB".
sample() {
    local fds threads rss
    fds=$(find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    threads=$(awk '/^Threads:/ {print $2}' "/proc/$1/status")
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$1/status")
    echo "$fds $threads $rss"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Sleeps until the given moment (milliseconds), if it is still ahead.
sleep_until() {
    local left=$(($1 - $(now_ms)))
    [ "$left" -gt 0 ] && sleep "$(printf '0.%03d' "$left")"
}

control_point() { # the middle of a console control on the screen: "X Y"
    local cx cy cw ch x y w h
    read -r cx cy cw ch < <(geometry_of "$console")
    read -r x y w h < <("$sizer" 102 "$1")
    echo "$((cx + x + w / 2)) $((cy + y + h / 2))"
}

start_x
start_wm || finish
start_flood "${FW_FLOOD_RATE:-20000}"
keep_x_socket || { fail "no socket file for $DISPLAY"; finish; }
in_ns_a_x "$program"
pid=$last
wait_for 150 eval '[ -n "$(xdotool search --all --onlyvisible --pid "$pid" --name "^Fleetwing$" 2>/dev/null)" ]' ||
    { fail "no console"; finish; }
console=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Fleetwing$' | head -n 1)
wait_for 50 holds_packet_socket "$pid" || { fail "acceleration is not on"; finish; }
read -r switch_x switch_y < <(control_point 1001)
read -r list_x list_y < <(control_point 1028)
sleep 2
read -r fds0 threads0 rss0 < <(sample "$pid")
echo "start: $fds0 descriptors, $threads0 threads, $rss0 kB resident"

# Ticks of 200 ms: a click on the switch on every one, on every fifth the adapter list moved
# one entry (down, then up, so it ends where it began) and a sample taken. The
# number of ticks is a multiple of ten: the switch and the list end as they began. After an odd
# number of seconds acceleration is off, with its socket, worker and animation.
ticks=$((seconds * 5 / 10 * 10))
begin=$(now_ms)
late=0
changes=0
rss20=
max_after20=0
for tick in $(seq 0 $((ticks - 1))); do
    due=$((begin + tick * 200))
    sleep_until "$due"
    [ $(($(now_ms) - due)) -gt 100 ] && late=$((late + 1))
    xdotool mousemove "$switch_x" "$switch_y" click 1
    if [ $((tick % 5)) = 4 ]; then
        key=Down
        [ $((tick / 5 % 2)) = 1 ] && key=Up
        # The list's text field takes the click and the focus; the arrow key moves the choice.
        xdotool mousemove "$list_x" "$list_y" click 1 sleep 0.03 key "$key"
        kill -0 "$pid" 2>/dev/null || { fail "the program ended during the soak"; finish; }
        read -r fds threads rss < <(sample "$pid")
        second=$(((tick + 1) / 5))
        network=$(grep -a '^"Network"=' "$XDG_CONFIG_HOME/fleetwing/user.reg")
        [ "$network" != "${last_network:-}" ] && changes=$((changes + 1))
        last_network=$network
        echo "second $second: $fds descriptors, $threads threads, $rss kB resident, $network"
        # Memory is compared in the state of the start (accelerating, first adapter): after
        # an even number of seconds.
        if [ "$second" = 20 ]; then
            rss20=$rss
        elif [ -n "$rss20" ] && [ $((second % 2)) = 0 ] && [ "$rss" -gt "$max_after20" ]; then
            max_after20=$rss
        fi
    fi
done
elapsed=$(($(now_ms) - begin))
sleep 2
read -r fds1 threads1 rss1 < <(sample "$pid")
echo "end: $fds1 descriptors, $threads1 threads, $rss1 kB resident"
echo "$ticks clicks in $elapsed ms, $late of them more than 100 ms late"

check "the program still runs" kill -0 "$pid"
# Sampled once a second, a change that the program makes after the sample counts in the next
# second, where it may meet the change back: on a busy machine fewer are seen than made.
check "the adapter choice changes ($changes of $((ticks / 5)) seconds)" \
    [ "$changes" -ge $((ticks / 10)) ]
check "acceleration is on again at the end" holds_packet_socket "$pid"
check "as many descriptors at the end as at the start ($fds0, $fds1)" [ "$fds1" = "$fds0" ]
check "as many threads at the end as at the start ($threads0, $threads1)" \
    [ "$threads1" = "$threads0" ]
if [ -n "$rss20" ]; then
    growth=$((max_after20 > rss20 ? max_after20 - rss20 : 0))
    echo "resident memory after the 20th second: at most $growth kB above its $rss20 kB"
    check "resident memory grows by at most 2 MB after the 20th second" [ "$growth" -le 2048 ]
fi
kill -TERM "$pid"
ended "$pid"
check "SIGTERM then ends it with 0" [ "$rc" = 0 ]
finish
