#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ natively with clang, under AddressSanitizer and
# UndefinedBehaviorSanitizer, replays each target's regression inputs
# (fuzz/regressions/<target>/), then fuzzes each target for the given seconds from its seeds.
# Fails on any finding; the input that found it is left in build-fuzz/findings/<target>/.
# Usage: scripts/fuzz.sh [seconds-per-target]   (default 60)
source "$(dirname "$0")/common.sh"
root=$VELMORA_ROOT
seconds=${1:-60}
build=${VELMORA_BUILD_FUZZ:-$root/build-fuzz}
fuzz=$root/fuzz

# The compiler, its fuzzer and sanitizer runtimes, and the zlib the gzip target links.
velmora_install cmake make clang libclang-rt-14-dev zlib1g-dev

cmake -S "$fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

# Each target and the seed folder it starts from; the VRML readers also get the dictionary.
targets=(vrml_text vrml_values gzip packed_model)
declare -A seeds=([vrml_text]=vrml [vrml_values]=values [gzip]=gzip [packed_model]=packed)
declare -A options=([vrml_text]=-dict=$fuzz/vrml.dict [vrml_values]=-dict=$fuzz/vrml.dict)

for target in "${targets[@]}"; do
    regressions=("$fuzz/regressions/$target"/*)
    if [ -e "${regressions[0]}" ]; then
        echo "$target: replaying ${#regressions[@]} regression inputs"
        "$build/$target" "${regressions[@]}" >"$build/$target-regressions.log" 2>&1 ||
            { cat "$build/$target-regressions.log" >&2; echo "$target: a regression input fails" >&2; exit 1; }
    fi
done

for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    echo "$target: fuzzing for $seconds s"
    # New inputs go to the corpus in the build folder, never to the checked-in seeds.
    if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/" ${options[$target]:-} "$corpus" "$fuzz/seeds/${seeds[$target]}" \
        >"$build/$target.log" 2>&1; then
        tail -n 60 "$build/$target.log" >&2
        echo "$target: finding, input in $findings/ (add it to fuzz/regressions/$target/ with the fix)" >&2
        exit 1
    fi
    grep -E "^#[0-9]+[[:space:]]+DONE" "$build/$target.log"
done
echo "fuzzing: ${#targets[@]} targets, no finding"
