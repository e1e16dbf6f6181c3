# Shared by the README's commands: packages, builds, and the runtime every Wine program of ours
# needs. Source it; it sets -eu and defines the functions below.
set -euo pipefail

VELMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELMORA_BUILD=${VELMORA_BUILD:-$VELMORA_ROOT/build}
VELMORA_BUILD_CLANG=${VELMORA_BUILD_CLANG:-$VELMORA_ROOT/build-clang}
# The compiler of the main build; it also supplies the C++ runtime DLLs for both builds.
VELMORA_MINGW_GXX=x86_64-w64-mingw32-g++-posix
# The host object's default service name (m_strServiceName): the demo's files live in this
# folder of the file server.
VELMORA_SERVICE_NAME=quorbelV4

export WINEPREFIX=$VELMORA_BUILD/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
# Paths under the checkout are hashed relative to it, and the build folder's path is left out of
# the hash of objects with debug information, so several checkouts share cached objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$VELMORA_ROOT}
export CCACHE_NOHASHDIR=1
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY no_proxy NO_PROXY all_proxy ALL_PROXY

# What the demo needs: the cross compiler, the libraries it builds against, Wine, a display and
# the file server, and TrueType faces for Text. The tests add what only they need.
VELMORA_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev wine wine64 xvfb xauth x11-utils libboost-dev libglm-dev nginx python3 ccache
    libgl1-mesa-dri libglx-mesa0 libz-mingw-w64-dev duktape-dev fonts-dejavu-core)
VELMORA_TEST_PACKAGES=(googletest locales view3dscene)
# The formatter, pinned: another version formats some constructs differently.
VELMORA_CLANG_FORMAT=clang-format-14

# WINEPATH: the folders of the C++ runtime DLLs, as the compiler reports them (so a compiler
# update moves them along).
velmora_set_wine_path() {
    command -v "$VELMORA_MINGW_GXX" >/dev/null || return 0
    local dll path folders=()
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        path=$("$VELMORA_MINGW_GXX" -print-file-name="$dll")
        [ -f "$path" ] || { echo "the compiler has no $dll" >&2; return 1; }
        path=$(cd "$(dirname "$path")" && pwd -P)
        [[ " ${folders[*]} " == *" $path "* ]] || folders+=("$path")
    done
    WINEPATH=$(IFS=';'; echo "${folders[*]}")
    export WINEPATH
}
velmora_set_wine_path

# Installs the demo's packages and the extra ones given as arguments, when missing.
velmora_install_packages() {
    velmora_install "${VELMORA_PACKAGES[@]}" "$@"
}

# Installs the packages given, when missing.
velmora_install() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    if ((${#missing[@]})); then
        echo "installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" = 0 ] || sudo=sudo
        $sudo apt-get update -q
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
        velmora_set_wine_path
    fi
}

# The tests' packages too, and the locale that some tests switch Wine's code page to.
velmora_install_test_packages() {
    velmora_install_packages "${VELMORA_TEST_PACKAGES[@]}"
    velmora_ensure_locale zh_CN.UTF-8 "zh_CN.UTF-8 UTF-8"
}

# Tests switch Wine's code page through LC_ALL; the locale must exist on the host.
velmora_ensure_locale() {
    if ! locale -a 2>/dev/null | grep -qi "^${1/UTF-8/utf8}$"; then
        local sudo=""
        [ "$(id -u)" = 0 ] || sudo=sudo
        grep -q "^$2" /etc/locale.gen 2>/dev/null || echo "$2" | $sudo tee -a /etc/locale.gen >/dev/null
        $sudo locale-gen >/dev/null
    fi
}

velmora_build_with() { # <build folder> <preset in CMakePresets.json> <tests: ON|OFF> [targets...]
    local folder=$1 preset=$2 tests=$3 targets=()
    shift 3
    (($#)) && targets=(--target "$@")
    (cd "$VELMORA_ROOT" && cmake --preset "$preset" -B "$folder" -DVELMORA_BUILD_TESTS="$tests" >/dev/null)
    cmake --build "$folder" -j"$(nproc)" "${targets[@]}"
}

# The main build (GCC), which the tests, the demo and the benchmarks run.
velmora_build() {
    velmora_build_with "$VELMORA_BUILD" gcc ON
}

# Only what the demo runs: the DLL, the demo host, the stand-in servers and the packing tool. The
# test targets stay configured where GoogleTest is installed, since the tests share the folder.
velmora_build_demo() {
    local tests=OFF
    [ -d /usr/src/googletest ] && tests=ON
    velmora_build_with "$VELMORA_BUILD" gcc "$tests" VelmoraDemo standin_viewer \
        standin_transfer standin_reader velmora-pack
}

# The same tree built by clang, to keep it free of what only one compiler accepts.
velmora_build_clang() {
    velmora_build_with "$VELMORA_BUILD_CLANG" clang ON
}

# Runs its arguments in a virtual display.
velmora_in_display() {
    xvfb-run -a -s "-screen 0 ${VELMORA_SCREEN:-1920x1080x24}" "$@"
}

# A project-local 64-bit prefix that fails fast on a crash instead of showing a dialog.
velmora_prepare_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "creating Wine prefix in $WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
    # A crash fails fast instead of waiting on a dialog; without a window manager under Xvfb,
    # unmanaged windows show and hide at once instead of after a two-second wait.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
}

# One persistent wineserver for every Wine process that follows; stopped on exit.
velmora_start_wineserver() {
    wineserver -p 2>/dev/null || true  # already running: it serves us too
    trap 'wineserver -k 2>/dev/null || true' EXIT
}

# Wine's background services, started now and detached from any output pipe: started by the
# first test they would inherit its pipe and keep CTest waiting after the test has ended.
velmora_start_wine_services() {
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
}

# Registers every stand-in COM server of the build (bin/standin_*.dll) in the prefix.
velmora_register_standins() {
    local dll
    for dll in "$VELMORA_BUILD"/bin/standin_*.dll; do
        [ -e "$dll" ] || continue
        wine regsvr32 /s "$(winepath -w "$dll")" >/dev/null 2>&1 ||
            { echo "could not register $dll" >&2; return 1; }
    done
}

source "$VELMORA_ROOT/scripts/nginx.sh"

# The runtime of tests, demo and benchmarks, in its one order: the prefix, one persistent
# wineserver, Wine's services, the loopback file server (VELMORA_HTTP_PORT, VELMORA_HTTP_ROOT)
# and the stand-in COM servers. Call it inside the display; what it starts stops on exit.
velmora_start_runtime() {
    velmora_prepare_prefix
    velmora_start_wineserver
    velmora_start_wine_services
    velmora_start_nginx
    velmora_register_standins
}
