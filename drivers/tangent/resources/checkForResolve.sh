#!/bin/sh
# Exits 0 when a process of one of the given names runs (the other grading application's panel daemon), 1 otherwise or with no names.
for name in "$@"; do
    pgrep -x -- "$name" >/dev/null 2>&1 && exit 0
done
exit 1
