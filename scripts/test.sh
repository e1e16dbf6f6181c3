#!/usr/bin/env bash
# Installs what is missing, builds with GCC and with clang, and runs the whole test suite on each
# build under Wine in a virtual display, with that build's stand-ins registered in its own
# prefix. Extra arguments go to ctest (for example -R host).
source "$(dirname "$0")/common.sh"
velmora_install_test_packages
velmora_build
velmora_build_clang
velmora_in_display "$VELMORA_ROOT/scripts/in-display-tests.sh" "$@"
VELMORA_BUILD=$VELMORA_BUILD_CLANG velmora_in_display "$VELMORA_ROOT/scripts/in-display-tests.sh" "$@"
