#!/usr/bin/env bash
# The packet worker against tcpdump, side by side on the same stream at the same time.
#
#   bench/packet_worker.sh BUILD-FOLDER
#
# For each of two set-ups, made here in network namespaces of their own so that nothing leaves
# the machine (a loopback-only namespace, and a veth pair between a sending and a draining
# namespace), and for each rate of a ladder (packets per second, "max" as fast as one sender
# goes), three rounds: packet_worker_probe (one run of the packet observer with its worker) and
# `tcpdump -w /dev/null` drain one paced UDP stream from udp_flood together. Measured over the
# stream and the 2.5 s after it (until both have been handed every packet), per round:
#   - CPU per packet: the worker thread's time on the CPU (schedstat, user and system) over
#     packets sent, against tcpdump's, and their ratio;
#   - wakeups per second: voluntary context switches of the worker thread and of tcpdump;
#   - lost: packets the system dropped for want of room, for each (and what each took);
#   - the resident memory of each one's packet ring (its socket mapping in smaps).
# The table shows the median of the rounds; the raw figures of every round come first.
# On loopback tcpdump is told to take incoming packets only (-Q in), so that both drain each
# packet once.
#
# Needs root, ip, tcpdump, and the targets packet_worker_probe and udp_flood built in the
# folder; builds nothing. Writes only into BUILD-FOLDER/bench-packet-worker; ends every process
# and namespace it starts.
#   FW_BENCH_RATES    the ladder (default "10 100 1000 20000 200000 max")
#   FW_BENCH_SECONDS  length of each stream (default 10 below 20,000 packets/s, else 5)
#   FW_BENCH_ROUNDS   rounds per rate (default 3)
#   FW_BENCH_SETUPS   "loopback veth" (default) or one of them
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD-FOLDER" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
probe=$build/bench/packet_worker_probe
flood=$build/tests/helpers/udp_flood
for program in "$probe" "$flood"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 2; }
done
command -v tcpdump >/dev/null || { echo "tcpdump is missing" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (namespaces, packet sockets)" >&2; exit 2; }

rates=${FW_BENCH_RATES:-10 100 1000 20000 200000 max}
rounds=${FW_BENCH_ROUNDS:-3}
setups=${FW_BENCH_SETUPS:-loopback veth}
out=$build/bench-packet-worker
mkdir -p "$out"
raw=$out/rounds.txt
: >"$raw"

port=9000
tag="fwpw$$"
ns_lo=$tag-lo
ns_send=$tag-s
ns_drain=$tag-d
probe_pid=
tcpdump_pid=
flood_pid=

cleanup() {
    for pid in $flood_pid $tcpdump_pid $probe_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $flood_pid $tcpdump_pid $probe_pid; do
        wait "$pid" 2>/dev/null || true
    done
    for ns in "$ns_lo" "$ns_send" "$ns_drain"; do
        ip netns delete "$ns" 2>/dev/null || true
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

quiet_namespace() {
    ip netns add "$1"
    ip netns exec "$1" sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 \
        net.ipv6.conf.default.disable_ipv6=1
    ip -n "$1" link set lo up
}

make_setups() {
    quiet_namespace "$ns_lo"
    quiet_namespace "$ns_send"
    quiet_namespace "$ns_drain"
    ip link add "$tag-a" netns "$ns_send" type veth peer name "$tag-b" netns "$ns_drain"
    ip -n "$ns_send" addr add 10.213.0.1/24 dev "$tag-a"
    ip -n "$ns_drain" addr add 10.213.0.2/24 dev "$tag-b"
    ip -n "$ns_send" link set "$tag-a" up
    ip -n "$ns_drain" link set "$tag-b" up
    # The sender knows the drain's address at once: no address resolution inside a measurement.
    local mac
    mac=$(ip -n "$ns_drain" -o link show "$tag-b" | sed -E 's/.*link\/ether ([0-9a-f:]+).*/\1/')
    ip -n "$ns_send" neigh replace 10.213.0.2 lladdr "$mac" dev "$tag-a" nud permanent
}

# The nanoseconds on the CPU and the voluntary context switches of one thread.
cpu_ns() { cut -d' ' -f1 "/proc/$1/task/$2/schedstat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$2/status"; }
# Resident KiB of the process's packet ring: its socket mappings.
ring_kib() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {name = $6} /^Rss:/ {if (name ~ /^socket:/) kib += $2}
         END {print kib + 0}' "/proc/$1/smaps"
}
now_ns() { date +%s%N; }

# round SETUP RATE SECONDS: one measurement; appends one line to $raw.
round() {
    local setup=$1 rate=$2 seconds=$3
    local drain_ns address interface send_ns direction=()
    if [ "$setup" = loopback ]; then
        drain_ns=$ns_lo send_ns=$ns_lo address=127.0.0.1 interface=lo direction=(-Q in)
    else
        drain_ns=$ns_drain send_ns=$ns_send address=10.213.0.2 interface=$tag-b
    fi
    local log=$out/tcpdump.log
    coproc PROBE { exec ip netns exec "$drain_ns" "$probe" "$address" "$port"; }
    probe_pid=$PROBE_PID
    local reply
    read -r -t 10 -u "${PROBE[0]}" reply || { echo "the probe did not start" >&2; exit 1; }
    local probe_proc worker
    read -r _ probe_proc worker <<<"$reply"
    ip netns exec "$drain_ns" tcpdump -n -p -i "$interface" "${direction[@]}" -w /dev/null \
        2>"$log" &
    tcpdump_pid=$!
    # A loaded machine can take seconds to start it.
    for _ in $(seq 600); do
        grep -q "listening on" "$log" && break
        kill -0 "$tcpdump_pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "listening on" "$log" || { echo "tcpdump did not start:" >&2; cat "$log" >&2; exit 1; }
    # tcpdump's own process (ip netns exec runs it in place).
    local dump=$tcpdump_pid
    sleep 1.5

    echo counters >&"${PROBE[1]}"
    read -r -u "${PROBE[0]}" _ delivered0 dropped0
    local w_cpu0 w_wake0 t_cpu0 t_wake0 start
    w_cpu0=$(cpu_ns "$probe_proc" "$worker")
    w_wake0=$(wakeups "$probe_proc" "$worker")
    t_cpu0=$(cpu_ns "$dump" "$dump")
    t_wake0=$(wakeups "$dump" "$dump")
    start=$(now_ns)

    local flood_rate=$rate
    [ "$rate" = max ] && flood_rate=0
    ip netns exec "$send_ns" "$flood" "$address" "$port" "$flood_rate" "$seconds" \
        >"$out/flood.out" &
    flood_pid=$!
    wait "$flood_pid"
    flood_pid=
    local sent
    sent=$(awk '/^sent/ {print $2}' "$out/flood.out")
    # The worker is handed a partly filled block after at most 2 s, tcpdump after 1 s.
    sleep 2.5

    echo counters >&"${PROBE[1]}"
    read -r -u "${PROBE[0]}" _ delivered1 dropped1
    local w_cpu1 w_wake1 t_cpu1 t_wake1 end w_ring t_ring
    w_cpu1=$(cpu_ns "$probe_proc" "$worker")
    w_wake1=$(wakeups "$probe_proc" "$worker")
    t_cpu1=$(cpu_ns "$dump" "$dump")
    t_wake1=$(wakeups "$dump" "$dump")
    end=$(now_ns)
    w_ring=$(ring_kib "$probe_proc")
    t_ring=$(ring_kib "$dump")

    kill -INT "$tcpdump_pid"
    wait "$tcpdump_pid" || true
    tcpdump_pid=
    echo stop >&"${PROBE[1]}"
    read -r -t 10 -u "${PROBE[0]}" _ || true
    wait "$probe_pid" || true
    probe_pid=

    local t_taken t_dropped
    t_taken=$(awk '/packets captured/ {print $1}' "$log")
    t_dropped=$(awk '/packets dropped by kernel/ {print $1}' "$log")
    local elapsed_ms=$(((end - start) / 1000000))
    # setup rate sent elapsed_ms worker_ns tcpdump_ns worker_wakeups tcpdump_wakeups
    # worker_took worker_dropped tcpdump_took tcpdump_dropped worker_ring_kib tcpdump_ring_kib
    echo "$setup $rate $sent $elapsed_ms $((w_cpu1 - w_cpu0)) $((t_cpu1 - t_cpu0))" \
        "$((w_wake1 - w_wake0)) $((t_wake1 - t_wake0)) $((delivered1 - delivered0))" \
        "$((dropped1 - dropped0)) ${t_taken:-0} ${t_dropped:-0} $w_ring $t_ring" | tee -a "$raw"
}

make_setups
echo "Raw rounds: setup rate sent elapsed_ms worker_cpu_ns tcpdump_cpu_ns worker_wakeups" \
    "tcpdump_wakeups worker_took worker_dropped tcpdump_took tcpdump_dropped" \
    "worker_ring_kib tcpdump_ring_kib"
for setup in $setups; do
    for rate in $rates; do
        seconds=${FW_BENCH_SECONDS:-}
        if [ -z "$seconds" ]; then
            if [ "$rate" != max ] && [ "$rate" -lt 20000 ]; then seconds=10; else seconds=5; fi
        fi
        for _ in $(seq "$rounds"); do
            round "$setup" "$rate" "$seconds"
        done
    done
done

echo
echo "Medians of $rounds rounds (reference: tcpdump on the same stream at the same time;" \
    "ratio = worker / tcpdump; goals: CPU ratio <= 1, worker wakeups <= 2/s below 1,000/s," \
    "no loss where tcpdump loses none)"
awk '
function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) {
        t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
    }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
{
    key = $1 " " $2
    if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
    sent[key] = sent[key] " " $3
    wns[key] = wns[key] " " ($3 > 0 ? $5 / $3 : 0)
    tns[key] = tns[key] " " ($3 > 0 ? $6 / $3 : 0)
    cr[key] = cr[key] " " ($6 > 0 ? $5 / $6 : 0)
    wws[key] = wws[key] " " $7 * 1000 / $4
    tws[key] = tws[key] " " $8 * 1000 / $4
    wlost[key] = wlost[key] " " $10
    tlost[key] = tlost[key] " " $12
    wtook[key] = wtook[key] " " $9
    ttook[key] = ttook[key] " " $11
    wring[key] = wring[key] " " $13
    tring[key] = tring[key] " " $14
}
END {
    printf "%-8s %7s %9s | %9s %9s %6s | %8s %8s %6s | %7s %7s | %9s %9s | %6s %6s %6s\n",
        "setup", "rate", "sent", "worker", "tcpdump", "ratio", "worker", "tcpdump", "ratio",
        "worker", "tcpdump", "worker", "tcpdump", "worker", "tcpdmp", "ratio"
    printf "%-8s %7s %9s | %9s %9s %6s | %8s %8s %6s | %7s %7s | %9s %9s | %6s %6s %6s\n",
        "", "pkt/s", "packets", "ns/pkt", "ns/pkt", "cpu", "wake/s", "wake/s", "wake",
        "lost", "lost", "took", "took", "ringKB", "ringKB", "ring"
    for (k = 1; k <= keys; k++) {
        key = order[k]; split(key, part, " ")
        w = median(wws[key]); t = median(tws[key])
        wr = median(wring[key]); tr = median(tring[key])
        printf "%-8s %7s %9d | %9.1f %9.1f %6.2f | %8.2f %8.2f %6s | %7d %7d | %9d %9d | %6d %6d %6s\n",
            part[1], part[2], median(sent[key]), median(wns[key]), median(tns[key]),
            median(cr[key]), w, t, ratio(w, t), median(wlost[key]), median(tlost[key]),
            median(wtook[key]), median(ttook[key]), wr, tr, ratio(wr, tr)
    }
}' "$raw" | tee "$out/summary.txt"
