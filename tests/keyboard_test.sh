#!/usr/bin/env bash
# The real program on a virtual display with its own session and accessibility buses, used
# with the keyboard alone through the X server during a run over a large sparse file
# (keyboard_read.py).
set -euo pipefail
program="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# A runtime folder and settings of this run's own (another start would take the names over).
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
truncate -s $((64 << 30)) "$scratch/big.bin"
# The desktop's opener, as the About box's link calls it: a stand-in that writes the address down.
mkdir "$scratch/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s/opened"\n' "$scratch" >"$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH"

cat >"$scratch/inner.sh" <<INNER
#!/usr/bin/env bash
set -u
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$scratch/launcher.log" 2>&1 &
launcher=\$!
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" "$scratch/big.bin" >"$scratch/program.log" 2>&1 &
app=\$!
status=0
/usr/bin/python3 "$here/keyboard_read.py" "$scratch/opened" || status=\$?
kill \$app 2>/dev/null; wait \$app 2>/dev/null
kill \$launcher 2>/dev/null; wait \$launcher 2>/dev/null
exit \$status
INNER
chmod +x "$scratch/inner.sh"
unset QT_QPA_PLATFORM
dbus-run-session -- xvfb-run -a "$scratch/inner.sh"
