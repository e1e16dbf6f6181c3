#!/usr/bin/env bash
# Fails, listing them, when the pinned clang-format with the checked-in .clang-format would
# change any C++ file of the repository. Installs that clang-format when it is missing.
source "$(dirname "$0")/common.sh"
velmora_install "$VELMORA_CLANG_FORMAT"
cd "$VELMORA_ROOT"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
# One run over all files; each file it would change is named in its complaints.
mapfile -t unformatted < <("$VELMORA_CLANG_FORMAT" --dry-run --Werror "${files[@]}" 2>&1 |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#unformatted[@]})); then
    echo "not formatted with .clang-format (run $VELMORA_CLANG_FORMAT -i on them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format wants them"
