#!/usr/bin/env bash
# Offloads a generated sample card with kvncopy to two destinations and verifies every copy with
# kvnverify, the way the job engine drives the tools. Usage: offload-sample-card.sh BUILD_DIR
# Set KORVANE_KEEP_SAMPLE=1 to keep the card, the copies and the tools' output afterwards.
set -uo pipefail

build_dir=${1:?usage: $0 BUILD_DIR}
tools=$build_dir/libexec/korvane
kvncopy=$tools/kvncopy
kvnverify=$tools/kvnverify
for tool in "$kvncopy" "$kvnverify"; do
    [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-offload-XXXXXX")
if [ -z "${KORVANE_KEEP_SAMPLE:-}" ]; then
    trap 'rm -rf "$work"' EXIT
fi
log=$work/tools.log
card=$work/CARD
dest1=$work/SHUTTLE_A/
dest2=$work/SHUTTLE_B/

# The card: movie-like files of random bytes, a symbolic link and a DPX-like image sequence.
mkdir -p "$card/A001/DPX"
head -c $((24 * 1024 * 1024)) /dev/urandom > "$card/A001/A001C001_140101_R1AB.mov"
head -c $((9 * 1024 * 1024 + 4097)) /dev/urandom > "$card/A001/A001C002_140101_R1AB.mov"
head -c $((4 * 1024 * 1024)) /dev/urandom > "$card/A001/A001C003_140101_R1AB.mov"
ln -s A001C001_140101_R1AB.mov "$card/A001/A001C001_proxy.mov"
frames=300
head -c $((frames * 64 * 1024)) /dev/urandom |
    split -b $((64 * 1024)) -a 4 -d --numeric-suffixes=100 --additional-suffix=.dpx - "$card/A001/DPX/A001C004_"
sequence="$card/A001/DPX/A001C004_100-$((100 + frames - 1))####.dpx"

now() { date +%s.%N; }
elapsed() { awk -v start="$1" -v end="$(now)" 'BEGIN { printf "%.3f", end - start }'; }
megabytes_per_second() { awk -v bytes="$1" -v seconds="$2" 'BEGIN { printf "%.1f", (seconds > 0 ? bytes / seconds / 1e6 : 0) }'; }
failures=0
total_bytes=0
total_seconds=0

fail() {
    echo "  FAILED: $*"
    failures=$((failures + 1))
}

# Runs a tool, keeping its output in the log; prints nothing on success.
run() {
    local output status
    output=$("$@" 2>&1)
    status=$?
    printf '$ %s\n%s\n[exit %d]\n' "$*" "$output" "$status" >> "$log"
    last_output=$output
    return $status
}

copies_of() {
    local name=$1 levels=$2
    echo "$dest1$levels/$name" "$dest2$levels/$name"
}

printf '%-38s %10s %8s %8s  %s\n' "item" "bytes" "seconds" "MB/s" "result"

offload_file() {
    local source=$1 name bytes start seconds digest verdict="verified" copy
    name=$(basename "$source")
    bytes=$(stat -L -c %s "$source")
    [ -L "$source" ] && bytes=0
    start=$(now)
    if ! run "$kvncopy" -v -p 1 -t sha1 "$source" "$dest1" "$dest2"; then
        fail "kvncopy $name (exit $?)"
        return
    fi
    seconds=$(elapsed "$start")
    digest=$(printf '%s\n' "$last_output" | sed -n 's/^hash SHA1://p' | tail -1)
    [ -n "$digest" ] || { fail "no hash line for $name"; return; }
    for copy in $(copies_of "$name" A001); do
        run "$kvnverify" -vv "$copy" "SHA1:$digest" || { fail "kvnverify $copy"; verdict="NOT verified"; }
        run "$kvnverify" -v -h "$(dirname "$copy")/sha1/$name.sha1" || { fail "hash list of $copy"; verdict="NOT verified"; }
    done
    report "$name" "$bytes" "$seconds" "$verdict"
}

offload_sequence() {
    local identifier=$1 name bytes start seconds verdict="verified" copy folder frame digest
    name=$(basename "$identifier")
    bytes=$(du -cb "$card"/A001/DPX/*.dpx | tail -1 | cut -f1)
    start=$(now)
    if ! run "$kvncopy" -v -s -p 2 -t sha1 "$identifier" "$dest1" "$dest2"; then
        fail "kvncopy $name (exit $?)"
        return
    fi
    seconds=$(elapsed "$start")
    [ "$(printf '%s\n' "$last_output" | grep -c '^hash SHA1:')" -eq "$frames" ] || fail "hash lines of $name"
    for folder in "${dest1}A001/DPX" "${dest2}A001/DPX"; do
        # Every frame against the digest kvncopy printed for it, then the lists, as the job engine would.
        frame=100
        while read -r digest; do
            copy=$(printf '%s/A001C004_%04d.dpx' "$folder" "$frame")
            run "$kvnverify" -vv "$copy" "SHA1:$digest" || { fail "kvnverify $copy"; verdict="NOT verified"; }
            frame=$((frame + 1))
        done < <(printf '%s\n' "$last_output" | sed -n 's/^hash SHA1://p')
        run "$kvnverify" -v -h "$folder/sha1/$name.sha1" || { fail "hash list in $folder"; verdict="NOT verified"; }
        run "$kvnverify" -v -s "$folder/$name" || { fail "searching verify in $folder"; verdict="NOT verified"; }
        run "$kvnverify" -v -e "$folder/sha1" || { fail "hash folder check in $folder"; verdict="NOT verified"; }
    done
    report "$name ($frames frames)" "$bytes" "$seconds" "$verdict"
}

report() {
    local name=$1 bytes=$2 seconds=$3 verdict=$4 rate
    rate=$(megabytes_per_second "$bytes" "$seconds")
    printf '%-38s %10d %8.2f %8s  %s (2 copies)\n' "$name" "$bytes" "$seconds" "$rate" "$verdict"
    total_bytes=$((total_bytes + bytes))
    total_seconds=$(awk -v a="$total_seconds" -v b="$seconds" 'BEGIN { printf "%.3f", a + b }')
}

for source in "$card"/A001/*.mov; do
    offload_file "$source"
done
offload_sequence "$sequence"

total_files=$(find "$card" -type f -o -type l | wc -l)
rate=$(megabytes_per_second "$total_bytes" "$total_seconds")
echo
printf 'Offloaded %d files (%d bytes) to 2 destinations in %.2f s of copying and verifying: %s MB/s.\n' \
    "$total_files" "$total_bytes" "$total_seconds" "$rate"
if [ "$failures" -eq 0 ]; then
    echo "Every copy verified: read back from disk, digests equal the source's, hash lists checked."
    exit 0
fi
echo "$failures check(s) FAILED; the tools' output follows."
tail -n 40 "$log"
exit 1
