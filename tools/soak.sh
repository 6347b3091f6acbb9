#!/usr/bin/env bash
# The long soak: an hour (or SECONDS) of the soak that the test suite runs for two minutes. The
# program runs in a network namespace under a UDP flood while the switch is clicked every
# 200 ms and the adapter changes every second; descriptors, threads and resident memory are
# sampled every second and must stay level. Needs root (namespaces).
#   usage: tools/soak.sh [SECONDS]      BUILD_DIR: build folder (default build-soak)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-soak}
seconds=${1:-3600}
"$root/tools/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fleetwing fwskin udp_flood e2e_dialog_size >&2

exec bash "$root/tests/e2e/soak_e2e.sh" "$build/fleetwing" "$build/libfwskin.so" \
    "$build/tests/helpers/udp_flood" "$build/tests/e2e/e2e_dialog_size" "$seconds"
