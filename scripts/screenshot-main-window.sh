#!/usr/bin/env bash
# Opens Xandorack on the library of an offload of a generated sample card, in a private home
# (the user's own library is never touched). Usage: screenshot-main-window.sh BUILD_DIR [OUT_DIR]
# [--open]. Without --open: under xvfb-run on a virtual display, waits for the library window,
# saves OUT_DIR/main-window.png (default: the private home), quits with Ctrl+Q and checks that
# the program ended with status 0 and left the library's lock free. With --open: on the display
# of the session, until the user quits. Exits 77 (skipped) where a tool it needs is missing.
set -uo pipefail

build_dir=$(cd "${1:?usage: $0 BUILD_DIR [OUT_DIR] [--open]}" && pwd)
shift
out_dir=
open=
for argument in "$@"; do
    case "$argument" in
    --open) open=1 ;;
    *) out_dir=$argument ;;
    esac
done
demo=$build_dir/bin/korvane-offload-demo
app=$build_dir/bin/Xandorack
for program in "$demo" "$app"; do
    [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 2; }
done
needed="sqlite3 flock"
[ -z "$open" ] && needed="$needed xvfb-run xdotool xwd convert identify"
for tool in $needed; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done

home=$(mktemp -d "${TMPDIR:-/tmp}/korvane-app-XXXXXX")
[ -n "$out_dir" ] || out_dir=$home
mkdir -p "$out_dir"
for folder in home config data state cache runtime; do
    mkdir -p "$home/$folder"
done
chmod 700 "$home/runtime"
export HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state
export XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime

# The demo prints its working folder first; its library is Library.kxdb there.
demo_log=$home/offload-demo.log
if ! "$demo" >"$demo_log" 2>&1; then
    cat "$demo_log" >&2
    echo "the offload demo failed" >&2
    exit 1
fi
demo_folder=$(head -n 1 "$demo_log" | sed -n 's/^working folder //p')
library=$XDG_DATA_HOME/Korvane/Xandorack3/Xandorack3.kxdb
mkdir -p "$(dirname "$library")"
if ! sqlite3 "$demo_folder/Library.kxdb" ".backup '$library'"; then
    echo "could not copy the demo's library from $demo_folder" >&2
    exit 1
fi
echo "library $library (copied from $demo_folder)"

if [ -n "$open" ]; then
    "$app"
    exit $?
fi

# On the virtual display: wait for the window, take the picture, quit with Ctrl+Q.
xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb bash -c '
    "$0" >"$1/xandorack.log" 2>&1 &
    pid=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Xandorack$" | head -n 1)
    if [ -z "$window" ]; then
        echo "the library window did not show" >&2
        kill "$pid"
        exit 1
    fi
    sleep 2
    xwd -root -silent | convert xwd:- "$2/main-window.png" || exit 1
    xdotool windowfocus --sync "$window"
    sleep 0.5
    xdotool key --clearmodifiers ctrl+q
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "Xandorack did not quit on Ctrl+Q" >&2
        kill "$pid"
        exit 1
    fi
    wait "$pid"
' "$app" "$home" "$out_dir"
status=$?
if [ "$status" -ne 0 ]; then
    cat "$home/xandorack.log" >&2
    echo "Xandorack ended with status $status" >&2
    exit 1
fi
if ! flock -n "$library" true; then
    echo "the library's lock is still held" >&2
    exit 1
fi
size=$(identify -format %wx%h "$out_dir/main-window.png" 2>/dev/null)
if [ "$size" != "1600x1000" ]; then
    echo "main-window.png is ${size:-unreadable}, not the display's 1600x1000" >&2
    exit 1
fi
colours=$(convert "$out_dir/main-window.png" -format %k info:)
if [ "${colours:-0}" -le 1 ]; then
    echo "main-window.png is one colour" >&2
    exit 1
fi
echo "main-window.png: $size, $colours colours: $out_dir/main-window.png"
