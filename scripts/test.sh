#!/usr/bin/env bash
# Installs what is missing, builds with GCC and with clang, and runs the whole test suite on the
# GCC build under Wine in one virtual display. Extra arguments go to ctest (for example -R host).
source "$(dirname "$0")/common.sh"
velmora_install_packages
velmora_build
velmora_build_clang
velmora_in_display "$VELMORA_ROOT/scripts/in-display-tests.sh" "$@"
