#!/usr/bin/env bash
# The uninstaller feature offscreen on the uninstall engine's bench home (400 application bundles,
# 100,000 items in the Library folders, 20,000 more named after one application):
#   - the scan driver from start to end, against a find per application for its related items plus
#     du -sb over the bundle and what find found (goal: at least 10 times faster);
#   - reviewReload(), choosing and ticking the largest application, to the painted screen, against
#     QTreeViews over QStandardItemModels showing and ticking the same rows (goal: no slower);
#   - the longest GUI stall of either run, by a 5 ms timer (goal: none over 100 ms).
# Ratios from one run.  Usage: bench/uninstaller.sh [build dir] [data folder]
#   (defaults: build, /tmp/kelvra-bench-uninstaller; its own folder, as uninstall-scan.sh makes a home
#   without the 20,000 extra items in /tmp/kelvra-bench-uninstall)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/uninstaller-screens"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }

data="${2:-/tmp/kelvra-bench-uninstaller}"
python3 "$root/bench/uninstall-data.py" "$data" 400 100000 20000
export HOME="$data/home" KELVRA_ROOT="$data/root"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
folders=("$KELVRA_ROOT"/Library/{Preferences,PreferencePanes,LaunchAgents,LaunchDaemons,PrivilegedHelperTools,StartupItems}
         "$HOME/.config"
         "$HOME"/Library/{PreferencePanes,LaunchAgents,"Saved Application State",Containers,WebKit,Cache,Cookies,Logs}
         "$HOME/.local/share" "$KELVRA_ROOT/Users/Shared")
value() { sed -n "s/^$1=//p"; }

scan=$("$tool" --scan)
scanms=$(echo "$scan" | value scan_ms)
now() { date +%s%N; }
start=$(now)
for app in "$KELVRA_ROOT"/Applications/*.app; do
  name=$(basename "$app" .app)
  id=$(sed -n 's:.*<key>CFBundleIdentifier</key><string>\([^<]*\)</string>.*:\1:p' "$app/Contents/Info.plist")
  find "${folders[@]}" -mindepth 1 -maxdepth 1 ! -name '.*' \( -name "$name*" -o -name "$id*" \) -print0 \
    | xargs -0 du -sb "$app" > /dev/null
done
peerms=$(( ($(now) - start) / 1000000 ))

kit=$("$tool" --kit)
tree=$("$tool" --tree)
kitms=$(echo "$kit" | value load_tick_ms)
treems=$(echo "$tree" | value load_tick_ms)
echo "scan: ${scanms} ms for $(echo "$scan" | value apps) applications; find + du per application: ${peerms} ms"
echo "load and tick: kit ${kitms} ms, QTreeView ${treems} ms"
echo "longest stall: scan $(echo "$scan" | value stall_ms) ms, results $(echo "$kit" | value stall_ms) ms"
python3 - "$scanms" "$peerms" "$kitms" "$treems" <<'PY'
import sys
scan, peer, kit, tree = map(float, sys.argv[1:])
print("ratio scan find+du/ours = %.1f (goal >= 10)" % (peer / max(scan, 1)))
print("ratio load+tick QTreeView/kit = %.2f (goal >= 1)" % (tree / max(kit, 0.01)))
PY
