#!/usr/bin/env bash
# The program's costs, measured side by side with what it is compared against, in one run:
#
#   tools/bench.sh [BUILD_DIR]        (default build-bench; needs root: namespaces, raw sockets)
#
# Builds what it needs in BUILD_DIR and keeps everything it writes there (a private HOME, the
# session bus, the logs; only the X server keeps its usual socket and lock file in /tmp). Makes two network namespaces joined by a veth pair (the programs in one, the sender of
# the flood in the other) and its own X server (Xvfb) inside the first. Measures, in rounds that
# alternate which program starts first, with the median of the rounds:
#   start-up   from starting a program to the X server's notice that its window is mapped
#              (bench/map_timer), on a server without a window manager;
#   running    CPU time of every thread of a process (/proc/PID/task/*/schedstat, nanoseconds)
#              over a fixed window, the programs running at the same time: the console visible
#              and idle against the bare Qt dialog playing the same GIF (bench/reference_dialog);
#              the console hidden in the tray (openbox and trayer) against itself visible; the
#              console accelerating under a flood of 20,000 UDP datagrams a second against the
#              bare dialog plus tcpdump draining the same stream;
#   memory     resident size (VmRSS) at the end of each window, not accelerating and accelerating;
#   and, beside the start-up and memory figures, the bare dialog with one line of text: no goal's
#   reference, it shows how much of the difference any window that draws text pays;
# then the packet worker's own figures (bench/packet_worker.sh) and the Google
# Benchmark programs, each of which ends with its ratio.
#   FW_BENCH_ROUNDS   rounds of each measurement (default 3)
#   FW_BENCH_WINDOW   seconds of each CPU window (default 20)
#   FW_BENCH_PROGRAM  another build of the program to measure in place of BUILD_DIR's (for a
#                     comparison before and after a change)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
rounds=${FW_BENCH_ROUNDS:-3}
window=${FW_BENCH_WINDOW:-20}
rate=20000

if [ "$(id -u)" != 0 ]; then
    echo "tools/bench.sh needs root (network namespaces, the packet socket)." >&2
    exit 2
fi
"$root/tools/install-deps.sh"

echo "== building in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fleetwing reference_dialog map_timer udp_flood \
    e2e_dialog_size histogram_bench iftable_bench catalogue_bench observer_bench \
    packet_worker_probe >/dev/null

work=$build/bench-run
rm -rf "$work"
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
export WINEPREFIX=$work/home/.wine QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
gif=$root/res/art/gif176.gif  # the console's picture at the lowest level, where these loads stay
console_cmd=("${FW_BENCH_PROGRAM:-$build/fleetwing}")
bare_cmd=("$build/bench/reference_dialog" "$gif")
# Not a goal's reference: the bare dialog with one line of text, which shows what drawing any
# text costs (the font set-up at start, the text stack in memory).
text_cmd=("$build/bench/reference_dialog" --text "$gif")

ns=fwbench-$$
sender=fwbench-$$-tx
pids=()
# Ends what this script started, the newest first, so that the X server goes last.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    ip netns delete "$ns" 2>/dev/null || true
    ip netns delete "$sender" 2>/dev/null || true
    ip netns delete "$ns-lo" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ip netns add "$ns"
ip netns add "$sender"
ip link add fwb0 netns "$ns" type veth peer name fwb1 netns "$sender"
for n in "$ns" "$sender"; do ip -n "$n" link set lo up; done
ip -n "$ns" addr add 10.213.0.1/24 dev fwb0
ip -n "$sender" addr add 10.213.0.2/24 dev fwb1
ip -n "$ns" link set fwb0 up
ip -n "$sender" link set fwb1 up
in_ns() { ip netns exec "$ns" "$@"; }

# Starts a background process in the programs' namespace; $last is its process id.
spawn() {
    local log=$1
    shift
    ip netns exec "$ns" "$@" >>"$work/$log.log" 2>&1 &
    last=$!
    pids+=("$last")
}
# Ends one process that spawn started.
end() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
wait_for() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# CPU time of all threads of a process in nanoseconds; resident size in KiB.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f", s}'; }
rss_kib() { awk '/^VmRSS:/ {print $2}' /proc/"$1"/status; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
# A share of one core in percent from CPU nanoseconds over the window.
share() { awk -v ns="$1" -v s="$window" 'BEGIN {printf "%.4f", ns / (s * 1e9) * 100}'; }

# Measures the CPU of the given processes over one window; prints one share per process.
measure() {
    local -a before=()
    local pid i=0
    for pid in "$@"; do before+=("$(cpu_ns "$pid")"); done
    sleep "$window"
    for pid in "$@"; do
        share "$(($(cpu_ns "$pid") - before[i]))"
        echo
        i=$((i + 1))
    done
}

# The X server, in the programs' namespace.
start_x() {
    : >"$work/display"
    ip netns exec "$ns" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        >>"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=:$(cat "$work/display")
    wait_for 100 in_ns xdpyinfo >/dev/null 2>&1
}
# True when the process holds a packet socket (the console accelerates).
has_packet_socket() {
    local inodes packet
    inodes=$(find /proc/"$1"/fd -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
    packet=$(awk 'NR > 1 {print $NF}' /proc/"$1"/net/packet 2>/dev/null)
    [ -n "$inodes" ] && grep -qxF "$inodes" <<<"$packet"
}
window_of() { in_ns xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }

# A client in the Wine prefix, so that the console has one to choose and can accelerate.
source "$root/tests/e2e/client.sh"
install_client "$WINEPREFIX"

start_x
# A session bus of its own, as every desktop session has: without one, each Qt program would
# start a bus of its own (dbus-launch) as it comes up.
in_ns dbus-daemon --session --fork --nopidfile --address="unix:path=$work/runtime/bus" \
    --print-address=4 --print-pid=5 4>"$work/bus-address" 5>"$work/bus-pid"
pids+=("$(cat "$work/bus-pid")")
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
results=$work/results.txt
: >"$results"
row() { printf '%-44s %14s %14s %8s  %s\n' "$@" | tee -a "$results"; }

# --- start-up ---------------------------------------------------------------------------------
echo "== start-up to the window mapped, $rounds rounds (warm-up run first)"
in_ns "$build/bench/map_timer" "${console_cmd[@]}" >/dev/null
in_ns "$build/bench/map_timer" "${bare_cmd[@]}" >/dev/null
: >"$work/start-console" && : >"$work/start-bare" && : >"$work/start-text"
for r in $(seq "$rounds"); do
    if [ $((r % 2)) = 1 ]; then order=(console bare text); else order=(text bare console); fi
    for who in "${order[@]}"; do
        case $who in
            console) cmd=("${console_cmd[@]}") ;;
            bare) cmd=("${bare_cmd[@]}") ;;
            text) cmd=("${text_cmd[@]}") ;;
        esac
        in_ns "$build/bench/map_timer" "${cmd[@]}" >>"$work/start-$who"
    done
done
start_console=$(median <"$work/start-console")
start_bare=$(median <"$work/start-bare")
start_text=$(median <"$work/start-text")
echo "   console ms: $(tr '\n' ' ' <"$work/start-console")  bare dialog ms: $(tr '\n' ' ' <"$work/start-bare")  with text ms: $(tr '\n' ' ' <"$work/start-text")"

# --- a desktop with a tray --------------------------------------------------------------------
spawn openbox openbox
wait_for 100 bash -c 'ip netns exec '"$ns"' xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
spawn trayer trayer --edge top --align right --widthtype request --height 32 --transparent false
wait_for 50 bash -c 'ip netns exec '"$ns"' xdotool search --class trayer >/dev/null 2>&1'
docked() {
    local panel
    for panel in $(in_ns xdotool search --class trayer 2>/dev/null); do
        grep -q '"fleetwing": ("fleetwing"' <<<"$(in_ns xwininfo -id "$panel" -tree 2>/dev/null)" &&
            return 0
    done
    return 1
}

# Starts the console and the bare dialog, in the round's order; sets console and bare.
start_pair() {
    local first=$1
    choose_client "$XDG_CONFIG_HOME/fleetwing/user.reg"
    if [ "$first" = console ]; then
        spawn console "${console_cmd[@]}"; console=$last
        spawn bare "${bare_cmd[@]}"; bare=$last
    else
        spawn bare "${bare_cmd[@]}"; bare=$last
        spawn console "${console_cmd[@]}"; console=$last
    fi
    wait_for 100 has_window '^Fleetwing$' || { echo "no console window" >&2; exit 1; }
    wait_for 100 has_window '^Reference dialog$' || { echo "no reference window" >&2; exit 1; }
    wait_for 100 docked || echo "   (the console's icon did not dock)"
    if ! wait_for 30 has_packet_socket "$console"; then
        in_ns import -window root "$work/no-acceleration.png" 2>/dev/null || true
        echo "   (the console does not accelerate; see $work/no-acceleration.png)"
    fi
    sleep 3  # start-up work settles
}

# Clicks a control of the console: its identifier.
click_control() {
    local win wx wy cx cy cw ch
    win=$(window_of '^Fleetwing$')
    read -r wx wy < <(in_ns xwininfo -id "$win" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
    read -r cx cy cw ch < <(in_ns "$build/tests/e2e/e2e_dialog_size" 102 "$1")
    in_ns xdotool mousemove $((wx + cx + cw / 2)) $((wy + cy + ch / 2)) click 1
}

# --- accelerating without traffic: visible, then hidden --------------------------------------------------------------
echo "== accelerating without traffic, visible then hidden in the tray: $rounds rounds of ${window} s"
: >"$work/idle-console" && : >"$work/idle-bare" && : >"$work/hidden-console"
: >"$work/rss-console" && : >"$work/rss-bare" && : >"$work/rss-accel-console" && : >"$work/rss-text"
for r in $(seq "$rounds"); do
    if [ $((r % 2)) = 1 ]; then first=console; else first=bare; fi
    start_pair "$first"
    { read -r c; read -r b; } < <(measure "$console" "$bare")
    echo "$c" >>"$work/idle-console"
    echo "$b" >>"$work/idle-bare"
    rss_kib "$console" >>"$work/rss-accel-console"
    rss_kib "$bare" >>"$work/rss-bare"
    win=$(window_of '^Fleetwing$')
    in_ns xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    sleep 0.2
    in_ns xdotool key --clearmodifiers Escape
    wait_for 100 eval '! has_window "^Fleetwing$"' || echo "   (the console did not hide)"
    sleep 1
    { read -r h; } < <(measure "$console")
    echo "$h" >>"$work/hidden-console"
    end "$console"
    end "$bare"
    spawn text "${text_cmd[@]}"
    sleep 3
    rss_kib "$last" >>"$work/rss-text"
    end "$last"
done

# --- accelerating under a flood ------------------------------------------------------------------
echo "== accelerating under $rate datagrams/s through a veth: $rounds rounds of ${window} s"
: >"$work/flood-console" && : >"$work/flood-bare" && : >"$work/flood-tcpdump"
for r in $(seq "$rounds"); do
    if [ $((r % 2)) = 1 ]; then first=console; else first=bare; fi
    start_pair "$first"
    spawn tcpdump tcpdump -i fwb0 -n -q -w /dev/null udp
    dump=$last
    ip netns exec "$sender" "$build/tests/helpers/udp_flood" 10.213.0.1 9 "$rate" \
        >>"$work/flood.log" 2>&1 &
    flood=$!
    pids+=("$flood")
    sleep 2
    { read -r c; read -r b; read -r t; } < <(measure "$console" "$bare" "$dump")
    echo "$c" >>"$work/flood-console"
    echo "$b" >>"$work/flood-bare"
    echo "$t" >>"$work/flood-tcpdump"
    rss_kib "$console" >>"$work/rss-accel-console"
    rss_kib "$bare" >>"$work/rss-bare"
    end "$flood"
    end "$dump"
    # The switch stops acceleration: the resident size without it.
    click_control 1001
    wait_for 50 eval '! has_packet_socket "$console"' || echo "   (acceleration did not stop)"
    sleep 2
    rss_kib "$console" >>"$work/rss-console"
    end "$console"
    end "$bare"
done

idle_c=$(median <"$work/idle-console")
idle_b=$(median <"$work/idle-bare")
hidden_c=$(median <"$work/hidden-console")
flood_c=$(median <"$work/flood-console")
flood_b=$(median <"$work/flood-bare")
flood_t=$(median <"$work/flood-tcpdump")
flood_ref=$(awk -v a="$flood_b" -v b="$flood_t" 'BEGIN {printf "%.4f", a + b}')
rss_c=$(median <"$work/rss-console")
rss_a=$(median <"$work/rss-accel-console")
rss_b=$(median <"$work/rss-bare")
rss_t=$(median <"$work/rss-text")
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
rss_ref=$(awk -v k="$rss_b" 'BEGIN {printf "%.1f", k / 1024 + 5}')

echo
echo "== figures (medians of $rounds rounds; raw values per round in $work)"
row "figure" "console" "reference" "ratio" "goal"
row "start-up to the window mapped (ms)" "$start_console" "$start_bare" \
    "$(ratio "$start_console" "$start_bare")" "<= 1.5 x bare dialog"
row "  (against the bare dialog with text)" "" "$start_text" \
    "$(ratio "$start_console" "$start_text")" "no goal: shows what text costs"
row "visible, idle: accelerating, no traffic (%)" "$idle_c" "$idle_b" "$(ratio "$idle_c" "$idle_b")" \
    "<= 1.2 x bare dialog"
row "hidden in the tray, no traffic (% of a core)" "$hidden_c" "$idle_c" "$(ratio "$hidden_c" "$idle_c")" \
    "<= 0.3 x visible and idle"
row "accelerating, $rate/s flood (% of a core)" "$flood_c" "$flood_ref" \
    "$(ratio "$flood_c" "$flood_ref")" "<= bare dialog + tcpdump"
row "  (bare dialog, tcpdump under the flood)" "" "$flood_b, $flood_t" "" ""
row "resident, not accelerating (MiB)" "$(mib "$rss_c")" "$(mib "$rss_b")" \
    "$(ratio "$rss_c" "$rss_b")" "<= bare dialog + 5 MiB = $rss_ref"
row "resident, accelerating (MiB)" "$(mib "$rss_a")" "$(mib "$rss_b")" \
    "$(ratio "$rss_a" "$rss_b")" "<= bare dialog + 5 MiB = $rss_ref"
row "  (bare dialog with text, MiB)" "" "$(mib "$rss_t")" "" "no goal: shows what text costs"
echo "   raw: start-up console $(tr '\n' ' ' <"$work/start-console")| bare $(tr '\n' ' ' <"$work/start-bare")| with text $(tr '\n' ' ' <"$work/start-text")"
for f in idle-console idle-bare hidden-console flood-console flood-bare flood-tcpdump rss-console rss-accel-console rss-bare rss-text; do
    echo "   raw: $f $(tr '\n' ' ' <"$work/$f")"
done

# --- the packet worker and the micro-benchmarks ----------------------------------------------------
echo
echo "== the packet worker (bench/packet_worker.sh)"
bash "$root/bench/packet_worker.sh" "$build"

echo
echo "== Google Benchmark programs"
for program in histogram_bench iftable_bench catalogue_bench; do
    echo "-- $program"
    "$build/bench/$program" --benchmark_min_time=0.5 2>&1 | grep -v '^\*\*\*WARNING'
done
echo "-- observer_bench (in a namespace whose only interface is loopback)"
obs=$ns-lo
ip netns add "$obs"
ip -n "$obs" link set lo up
ip netns exec "$obs" "$build/bench/observer_bench" || true
ip netns delete "$obs"
