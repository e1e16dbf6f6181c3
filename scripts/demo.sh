#!/usr/bin/env bash
# Installs what is missing, builds and runs the demo host: `scripts/demo.sh [world.wrl]`. Without
# a display it runs its scripted tour, or opens the world given, in a virtual one, writes a
# screenshot and exits with the result.
source "$(dirname "$0")/common.sh"
velmora_install_packages
velmora_build_demo
if [ -n "${DISPLAY:-}" ]; then
    "$VELMORA_ROOT/scripts/in-display-demo.sh" "$@"
else
    VELMORA_SCREEN=1280x800x24 velmora_in_display "$VELMORA_ROOT/scripts/in-display-demo.sh" --headless "$@"
fi
