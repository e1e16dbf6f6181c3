#!/usr/bin/env bash
# Runs inside the virtual display: the runtime, then every benchmark of the build.
source "$(dirname "$0")/common.sh"
velmora_start_runtime
for exe in "$VELMORA_BUILD"/bin/bench_*.exe; do
    [ -e "$exe" ] && wine "$exe"
done
