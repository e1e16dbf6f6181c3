#!/usr/bin/env bash
# Runs inside the virtual display: the runtime, then every benchmark of the build, then the
# peer row.
source "$(dirname "$0")/common.sh"
velmora_start_runtime
for exe in "$VELMORA_BUILD"/bin/bench_*.exe; do
    [ -e "$exe" ] && wine "$exe"
done

# Seconds a command takes from start to exit, or "failed".
seconds_of() {
    local start
    start=$(date +%s%N)
    timeout 300 "$@" >/dev/null 2>&1 || { echo failed; return; }
    echo "$start $(date +%s%N)" | awk '{ printf "%.3f\n", ($2 - $1) / 1e9 }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Load to first picture of bench_load's world against a reference renderer drawing the same
# file into a 640 x 480 screenshot, less the reference's own start-up (the same run on an
# empty world). Each round runs ours, the world and the empty world in turn; the reference takes
# minutes on this file, so one round unless VELMORA_PEER_ROUNDS asks for more.
peer_row() {
    local exe="$VELMORA_BUILD/bin/bench_load.exe" dir round ours=() peer=() empty=() s
    [ -e "$exe" ] || return 0
    printf '\nLoad to first picture against a peer renderer, same file, 640 x 480\n'
    if ! command -v view3dscene >/dev/null; then
        echo "view3dscene: not installed"
        return 0
    fi
    dir=$(mktemp -d)
    wine "$exe" --write "$(winepath -w "$dir/world.wrl")" "$(winepath -w "$dir/empty.wrl")"
    for ((round = 0; round < ${VELMORA_PEER_ROUNDS:-1}; ++round)); do
        s=$(wine "$exe" --once "$(winepath -w "$dir/world.wrl")" | tr -d '\r') || s=failed
        ours+=("$s")
        peer+=("$(seconds_of view3dscene "$dir/world.wrl" --screenshot 0 "$dir/world.png" \
            --geometry 640x480)")
        empty+=("$(seconds_of view3dscene "$dir/empty.wrl" --screenshot 0 "$dir/empty.png" \
            --geometry 640x480)")
    done
    rm -rf "$dir"
    if [[ " ${ours[*]} ${peer[*]} ${empty[*]} " == *" failed "* ]]; then
        echo "a run failed: ours ${ours[*]}, view3dscene ${peer[*]}, its start-up ${empty[*]}"
        return 1
    fi
    echo "| rounds | ours | view3dscene | its start-up |"
    echo "|---|---|---|---|"
    echo "| seconds | ${ours[*]} | ${peer[*]} | ${empty[*]} |"
    awk -v o="$(median "${ours[@]}")" -v p="$(median "${peer[@]}")" \
        -v e="$(median "${empty[@]}")" 'BEGIN {
            printf "| load to first picture vs view3dscene less its start-up | %.3f s | %.3f s | %.2fx |\n",
                o, p - e, o / (p - e) }'
}
peer_row
