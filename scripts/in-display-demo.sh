#!/usr/bin/env bash
# Runs inside a display: the runtime and the demo's data, then the demo host. A world file among
# the arguments is taken relative to the caller's folder and handed over as a Windows path.
source "$(dirname "$0")/common.sh"
velmora_start_runtime

args=()
for arg in "$@"; do
    case $arg in
    -*) args+=("$arg") ;;
    *) args+=("$(winepath -w "$(realpath -m -- "$arg")")") ;;
    esac
done

# The demo's models: the plain ones are copied to demo-data by the build; here one is packed
# for the model reader and one goes on the file server.
cd "$VELMORA_BUILD/bin"
mkdir -p demo-data
wine velmora-pack.exe "$(winepath -w "$VELMORA_ROOT/demo/models/stool.wrl")" 'demo-data\stool.vmpk' >/dev/null
mkdir -p "$VELMORA_HTTP_ROOT/$VELMORA_SERVICE_NAME"
cp "$VELMORA_ROOT/demo/models/chair.wrl" "$VELMORA_HTTP_ROOT/$VELMORA_SERVICE_NAME/"

wine VelmoraDemo.exe "${args[@]}"
