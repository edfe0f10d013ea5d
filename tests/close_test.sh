#!/usr/bin/env bash
# Closes the program's window in the middle of a run over a multi-GB file, several times:
# each time the process must end within a second of the close, with status 0 and no
# sanitizer report.
set -euo pipefail
driver="$1"
rounds="${2:-5}"
scratch="$(mktemp -d)"
# A runtime folder of its own: a filemd5 another test runs at the same time would otherwise
# take this start's names over the per-user instance channel.
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$scratch"' EXIT
big="$scratch/big file 大.bin"
truncate -s 6G "$big"
export QT_QPA_PLATFORM=offscreen

for round in $(seq 1 "$rounds"); do
    coproc DRIVER { exec "$driver" "$big" 2>"$scratch/stderr"; }
    pid=$DRIVER_PID
    if ! IFS= read -r -t 60 line <&"${DRIVER[0]}" || [[ "$line" != closing ]]; then
        kill -9 "$pid" 2>/dev/null || true
        echo "FAIL round $round: no progress before the close"; cat "$scratch/stderr"; exit 1
    fi
    closed=$(date +%s%N)
    # Give it two seconds at most, then take it down and fail.
    status=0
    for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"; echo "FAIL round $round: still running 2 s after the close"; exit 1
    fi
    wait "$pid" || status=$?
    ended=$(date +%s%N)
    ms=$(( (ended - closed) / 1000000 ))
    echo "round $round: ended ${ms} ms after the close, status $status"
    if grep -E "Sanitizer|runtime error" "$scratch/stderr"; then echo "FAIL: sanitizer report"; exit 1; fi
    (( status == 0 )) || { echo "FAIL: status $status"; cat "$scratch/stderr"; exit 1; }
    (( ms < 1000 )) || { echo "FAIL: took ${ms} ms"; exit 1; }
done
echo "close during a run: ok"
