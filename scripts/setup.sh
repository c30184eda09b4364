#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job ("main") or every test ("test").
#   bash scripts/setup.sh main    offload a sample card through the job engine (korvane-offload-demo)
#   bash scripts/setup.sh test    run every test
#   bash scripts/setup.sh app     offload a sample card and open Xandorack on its library
#   bash scripts/setup.sh build   only install and build (the benchmarks too: bench/README.md)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-build}
build_dir=${KORVANE_BUILD_DIR:-$here/build}
jobs=$(nproc 2>/dev/null || echo 2)

install_missing() {
    local wanted missing=()
    mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/scripts/packages.txt")
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    # The number tests run under a German locale, which must be generated once.
    if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        if [ -f /etc/locale.gen ]; then
            $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
            grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
        fi
        $sudo locale-gen >/dev/null
    fi
}

build() {
    # The benchmarks are no tests: the test run leaves them out (about a ninth of a cold build);
    # every other mode builds them. KORVANE_BENCH=ON|OFF chooses.
    local bench=${KORVANE_BENCH:-ON}
    [ "$mode" != test ] || bench=${KORVANE_BENCH:-OFF}
    if [ ! -f "$build_dir/build.ninja" ] || ! grep -qx "KORVANE_BENCH:BOOL=$bench" "$build_dir/CMakeCache.txt"; then
        # Optimised as RelWithDebInfo, with line tables only (backtraces keep their lines): a
        # good deal less to write and link than full debug information.
        cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_DEBUG_INFO=LINES \
            -DKORVANE_BENCH="$bench"
    fi
    cmake --build "$build_dir" -j "$jobs"
}

# The lines this branch changed since it left main (or, on main itself, the uncommitted ones) must
# be as .clang-format writes them; a clone with one commit or without main has nothing to compare.
format_check() {
    git -C "$here" rev-parse --verify -q HEAD >/dev/null 2>&1 || return 0
    local ref base=""
    for ref in main origin/main; do
        if git -C "$here" rev-parse --verify -q "$ref^{commit}" >/dev/null; then
            base=$(git -C "$here" merge-base HEAD "$ref" 2>/dev/null) || base=""
            break
        fi
    done
    [ -n "$base" ] || base=HEAD
    local diff
    diff=$(cd "$here" && git clang-format --binary clang-format --extensions c,cpp,h --diff "$base")
    if grep -q '^diff ' <<<"$diff"; then
        printf '%s\n' "$diff"
        echo "Changed lines differ from .clang-format; to format them: git clang-format $base" >&2
        return 1
    fi
}

install_missing

case "$mode" in
test)
    format_check
    ;;
esac
build

case "$mode" in
test)
    # The committed entity accessors must be those the library model gives.
    python3 "$here/scripts/entity-accessors.py" --check
    # Every include names its header from the root, and none reaches another library's internals.
    python3 "$here/scripts/root-includes.py" --check
    # A test that fails under the whole run's load is run once more (its failed run stays in the
    # output); a fault fails both times.
    ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 900 --repeat until-pass:2
    ;;
main)
    # The main job: a real offload of a generated card through the job engine (kvncopy to two
    # destination folders); it prints every clip and the folder it leaves behind.
    "$build_dir/bin/korvane-offload-demo"
    ;;
app)
    # The application on the offload demo's library, in a private home: on the session's display,
    # else on a virtual one, where it saves a picture of the library window and quits.
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        bash "$here/scripts/screenshot-main-window.sh" "$build_dir" --open
    else
        bash "$here/scripts/screenshot-main-window.sh" "$build_dir"
    fi
    ;;
build) ;;
*)
    echo "usage: $0 main|test|app|build" >&2
    exit 2
    ;;
esac
