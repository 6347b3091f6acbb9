#!/usr/bin/env bash
# The installed program given cap_net_raw+ep, as the Debian package leaves it, started by an
# ordinary user: the loader runs in secure-execution mode and must still find the skin
# library. The installed files are laid over the prefix in a mount namespace of the test's
# own, so the machine's folders stay as they are. A copy of the build folder's program, which
# finds its library through $ORIGIN, shows that the check tells the two apart.
#   usage: capability_test.sh BUILD-DIR PROGRAM SKIN-LIBRARY
set -uo pipefail
build=$1
program=$2
skin=$3
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
source "$(dirname "$0")/../e2e/desktop.sh"
# The user below reaches its home and the program's copy in here.
chmod 755 "$tmp"

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
stage=$tmp/stage
DESTDIR=$stage cmake --install "$build" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log"; exit 1; }
setcap cap_net_raw+ep "$stage$prefix/lib/fleetwing/fleetwing"

# An ordinary user with a fresh home.
user=nobody
group=$(id -gn "$user")
home=$tmp/home
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
chown -R "$user:$group" "$home"

start_x

# Starts PROGRAM as the user, with an empty capability set of its own; the program file's
# capability is all it gets. (A sanitized build's leak checker cannot trace a program that
# gained a capability, so it is off here.) With --over-prefix, in a mount namespace where the staged
# installation lies over the prefix.
as_user() {
    local over=
    if [ "$1" = --over-prefix ]; then
        over="mount -t overlay fleetwing -o lowerdir=$stage$prefix:$prefix $prefix && "
        shift
    fi
    unshare --mount --propagation private sh -c "${over}exec setpriv --reuid=$user \
        --regid=$group --clear-groups --inh-caps=-all --reset-env \"\$@\"" sh \
        env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" DISPLAY="$DISPLAY" \
        QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "$@" >>"$tmp/program.log" 2>&1 &
    pids+=($!)
    last=$!
}

# The auxiliary vector entry AT_SECURE (23) of a process: 1 in secure-execution mode.
at_secure() { od -An -tu8 -w16 -v "/proc/$1/auxv" | awk '$1 == 23 {print $2}'; }

as_user --over-prefix "$prefix/bin/fleetwing"
installed=$last
window=
# Waits (bounded) for its console, or until it has ended.
wait_for 200 eval 'window=$(visible_consoles | head -n 1)
    [ -n "$window" ] || ! kill -0 "$installed" 2>/dev/null'
if [ -n "$window" ]; then
    pass "the installed program shows its console to $user"
    [ "$(stat -c %U "/proc/$installed")" = "$user" ] && pass "it runs as $user" ||
        fail "it runs as $(stat -c %U "/proc/$installed")"
    [ "$(at_secure "$installed")" = 1 ] && pass "in secure-execution mode" ||
        fail "AT_SECURE is $(at_secure "$installed")"
    caps=$(awk '/^CapEff:/ {print $2}' "/proc/$installed/status")
    [ $((0x$caps & (1 << 13))) -ne 0 ] && pass "with CAP_NET_RAW effective" ||
        fail "effective capabilities $caps"
    [ $((0x$caps & ~(1 << 13))) -eq 0 ] && pass "and no other capability" ||
        fail "effective capabilities $caps"
    kill -TERM "$installed"
    ended "$installed" 100
    [ "$rc" = 0 ] && pass "SIGTERM ends it with 0" || fail "SIGTERM: exit $rc"
else
    ended "$installed" 100
    fail "no console window from the installed program (exit $rc)"
    cat "$tmp/program.log"
fi

# The build folder's program beside its library, given the same capability: $ORIGIN is
# ignored, so the loader does not find the library.
mkdir -p "$tmp/copy"
cp "$program" "$skin" "$tmp/copy/"
chmod -R a+rX "$tmp/copy"
setcap cap_net_raw+ep "$tmp/copy/$(basename "$program")"
: >"$tmp/program.log"
as_user "$tmp/copy/$(basename "$program")"
ended "$last" 100
if [ "$rc" != 0 ] && [ "$rc" != running ] &&
    grep -q 'libfwskin.so: cannot open shared object file' "$tmp/program.log"; then
    pass "an \$ORIGIN run path fails under a file capability, as expected"
else
    fail "the build folder's copy with a capability: exit $rc; $(cat "$tmp/program.log")"
fi

exit $((failures != 0))
