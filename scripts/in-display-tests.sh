#!/usr/bin/env bash
# Runs inside the virtual display: the runtime, then CTest (arguments pass through).
source "$(dirname "$0")/common.sh"
velmora_start_runtime
cd "$VELMORA_BUILD"
ctest --output-on-failure "$@"
