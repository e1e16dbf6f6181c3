#!/usr/bin/env bash
# Builds and runs every benchmark under Wine; each prints its ratio table.
source "$(dirname "$0")/common.sh"
velmora_install_test_packages
velmora_build
velmora_in_display "$VELMORA_ROOT/scripts/in-display-bench.sh"
