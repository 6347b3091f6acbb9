# A network namespace for the program under test and a UDP flood into it: namespaces a and b
# joined by a veth pair (10.201.0.1 in a, 10.201.0.2 in b), and udp_flood sending from b to a
# for as long as the test runs. Source it after desktop.sh.
#   needs: $flood_helper (tests/helpers/udp_flood)
# Sets $ns_a (run the program there with in_ns_a) and $flood_pid.

ns_a=fwends-$$-a
ns_b=fwends-$$-b

remove_namespaces() {
    ip netns del "$ns_a" 2>/dev/null
    ip netns del "$ns_b" 2>/dev/null
}

make_namespaces() {
    remove_namespaces
    ip netns add "$ns_a" && ip netns add "$ns_b" &&
        ip -n "$ns_a" link add veth0 type veth peer name veth1 netns "$ns_b" &&
        ip -n "$ns_a" addr add 10.201.0.1/30 dev veth0 &&
        ip -n "$ns_b" addr add 10.201.0.2/30 dev veth1 &&
        ip -n "$ns_a" link set lo up && ip -n "$ns_b" link set lo up &&
        ip -n "$ns_a" link set veth0 up && ip -n "$ns_b" link set veth1 up || return 1
    # Neighbours fixed: no address resolution between the flood's datagrams.
    local mac
    mac=$(ip -n "$ns_a" -o link show veth0 | sed -E 's/.*link\/ether ([0-9a-f:]+).*/\1/')
    ip -n "$ns_b" neigh replace 10.201.0.1 lladdr "$mac" dev veth1 nud permanent
}

# Runs a command in namespace a, in the background; $last is its process id (ip netns exec
# becomes the command, so that is the command's own id and its exit status).
in_ns_a() {
    ip netns exec "$ns_a" "$@" >>"$tmp/program.log" 2>&1 &
    last=$!
    pids+=("$last")
}

# A program in namespace a reaches the X server only through the socket file of the display
# (abstract sockets belong to a network namespace), and a server that ends elsewhere on the same
# display number may remove that file. keep_x_socket links the socket of $DISPLAY into a folder
# of the test's own while the file is surely this server's; in_ns_a_x runs a command like
# in_ns_a with that folder in place of /tmp/.X11-unix.
keep_x_socket() {
    mkdir -p "$tmp/x11"
    rm -f "$tmp/x11"/X*
    ln -f "/tmp/.X11-unix/X${DISPLAY#:}" "$tmp/x11/"
}
in_ns_a_x() {
    in_ns_a unshare --mount sh -c 'mount --bind "$1" /tmp/.X11-unix && shift && exec "$@"' sh \
        "$tmp/x11" "$@"
}

# Starts the flood: RATE datagrams a second to a port nobody listens on, until the test ends.
start_flood() {
    ip netns exec "$ns_b" "$flood_helper" 10.201.0.1 9 "$1" >"$tmp/flood.log" 2>&1 &
    flood_pid=$!
    servers+=("$flood_pid")
}

# The number of datagrams that reached the program's side so far.
received_packets() { ip netns exec "$ns_a" cat /sys/class/net/veth0/statistics/rx_packets; }

# True when process pid holds an open packet socket (acceleration is on).
holds_packet_socket() {
    local pid=$1 inode
    for inode in $(awk 'NR > 1 {print $NF}' "/proc/$pid/net/packet" 2>/dev/null); do
        ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
    done
    return 1
}

flood_cleanup() {
    cleanup
    remove_namespaces
}
trap flood_cleanup EXIT

command -v ip >/dev/null && [ "$(id -u)" = 0 ] || {
    if [ -n "${CI:-}" ]; then echo "FAIL: needs root and ip"; exit 1; fi
    echo "skipped: needs root and ip"; exit 0
}
make_namespaces || { echo "FAIL: the namespaces could not be made"; exit 1; }
