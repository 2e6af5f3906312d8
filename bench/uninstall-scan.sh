#!/usr/bin/env bash
# Times the uninstaller's related-item search on 400 generated application bundles and 100,000
# top-level items in the 17 Library folders (a tenth named after the applications): one listing of
# the folders plus the name test for every application (uninstall-scan --match), against one find per
# application over the same folders; checks that both find the same items and prints the ratio from
# one run (goal: at least 20).
# Usage: bench/uninstall-scan.sh [build dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
tool="$build/bench/uninstall-scan"
[ -x "$tool" ] || { echo "missing $tool (run tools/build)"; exit 1; }

data="/tmp/kelvra-bench-uninstall"
python3 "$root/bench/uninstall-data.py" "$data" 400 100000
export HOME="$data/home" KELVRA_ROOT="$data/root"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
folders=("$KELVRA_ROOT"/Library/{Preferences,PreferencePanes,LaunchAgents,LaunchDaemons,PrivilegedHelperTools,StartupItems}
         "$HOME/.config"
         "$HOME"/Library/{PreferencePanes,LaunchAgents,"Saved Application State",Containers,WebKit,Cache,Cookies,Logs}
         "$HOME/.local/share" "$KELVRA_ROOT/Users/Shared")

now() { date +%s%N; }
ours=$("$tool" --match 2>/tmp/kelvra-bench-uninstall.ms)
ms=$(cat /tmp/kelvra-bench-uninstall.ms)

start=$(now)
theirs=$(for app in "$KELVRA_ROOT"/Applications/*.app; do
  name=$(basename "$app" .app)
  id=$(sed -n 's:.*<key>CFBundleIdentifier</key><string>\([^<]*\)</string>.*:\1:p' "$app/Contents/Info.plist")
  find "${folders[@]}" -mindepth 1 -maxdepth 1 ! -name '.*' \( -name "$name*" -o -name "$id*" \) -printf "match\t$app\t%p\n"
done | LC_ALL=C sort)
findms=$(( ($(now) - start) / 1000000 ))

if [ "$(echo "$ours" | LC_ALL=C sort)" = "$theirs" ]; then
  echo "matches: identical ($(echo "$theirs" | wc -l) items)"
else
  echo "matches: DIFFER"; diff <(echo "$ours" | LC_ALL=C sort) <(echo "$theirs") | head; exit 1
fi
echo "listing + name tests: ${ms} ms   find per application: ${findms} ms"
python3 -c "import sys; o,f=map(float,sys.argv[1:]); print('ratio find/ours = %.1f (goal >= 20)' % (f/max(o,1)))" "$ms" "$findms"
