#!/usr/bin/env bash
# The reference comparison: every world of WORLDS (*.wrl) drawn by view3dscene into
# OUT/view3dscene/ at 640 x 480 (480 x 640 for a world whose name ends in _portrait), then
# COMMAND (the comparing test) run on those pictures. Needs an X display.
# Usage: run.sh WORLDS OUT COMMAND...
set -euo pipefail
worlds=$1 out=$2
shift 2
if ! command -v view3dscene >/dev/null; then
    echo "view3dscene not installed: the comparison with the reference renderer is skipped"
    exit 77
fi
[ -n "${DISPLAY:-}" ] || { echo "view3dscene needs an X display (DISPLAY is not set)" >&2; exit 1; }
rm -rf "$out/view3dscene" && mkdir -p "$out/view3dscene"
start=$(date +%s%N)
count=0
for world in "$worlds"/*.wrl; do
    name=$(basename "$world" .wrl)
    geometry=640x480
    [[ $name != *_portrait ]] || geometry=480x640
    if ! timeout 60 view3dscene "$world" --screenshot 0 "$out/view3dscene/$name.png" \
        --geometry "$geometry" >"$out/view3dscene/$name.log" 2>&1; then
        echo "view3dscene failed on $name:" >&2
        cat "$out/view3dscene/$name.log" >&2
        exit 1
    fi
    count=$((count + 1))
done
echo "view3dscene drew $count worlds in $((($(date +%s%N) - start) / 1000000)) ms"
exec "$@"
