#!/usr/bin/env bash
# Installs what is missing, builds with GCC and runs the whole test suite under Wine in a virtual
# display, with the build's stand-ins registered in its own prefix. Extra arguments go to ctest
# (for example -R host). VELMORA_CLANG=1, as CI runs it, also builds the tree with clang and runs
# the suite on that build, to keep the code free of what only one compiler accepts.
source "$(dirname "$0")/common.sh"
velmora_install_test_packages
velmora_build
velmora_in_display "$VELMORA_ROOT/scripts/in-display-tests.sh" "$@"
if [ "${VELMORA_CLANG:-0}" = 1 ]; then
    velmora_install clang lld
    velmora_build_clang
    VELMORA_BUILD=$VELMORA_BUILD_CLANG velmora_in_display "$VELMORA_ROOT/scripts/in-display-tests.sh" "$@"
fi
