#!/usr/bin/env bash
# The real program on a virtual display with its own session and accessibility buses, read
# as a screen reader reads it during a run over a large sparse file (accessibility_read.py).
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
# A runtime folder of its own: a filemd5 another test runs at the same time would otherwise
# take this start's names over the per-user instance channel.
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The SHA-256 item is pressed: its setting goes to a folder of this run's own.
export XDG_CONFIG_HOME="$scratch/config"
trap 'rm -rf "$scratch"' EXIT
size=$((64 << 30))
truncate -s "$size" "$scratch/big.bin"
steps=$(( (size + 8191) / 8192 ))

cat >"$scratch/inner.sh" <<INNER
#!/usr/bin/env bash
set -u
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$scratch/launcher.log" 2>&1 &
launcher=\$!
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$scratch/big.bin" >"$scratch/program.log" 2>&1 &
app=\$!
status=0
/usr/bin/python3 "$here/accessibility_read.py" $steps || status=\$?
kill \$app 2>/dev/null; wait \$app 2>/dev/null
kill \$launcher 2>/dev/null; wait \$launcher 2>/dev/null
exit \$status
INNER
chmod +x "$scratch/inner.sh"
unset QT_QPA_PLATFORM
dbus-run-session -- xvfb-run -a "$scratch/inner.sh"
