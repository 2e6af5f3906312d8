#!/bin/sh
# Installs the privileged helper of Kelvra Virezar. Run as root through pkexec by the engine:
#   pkexec <bundle>/Contents/Library/LaunchServices/install-helper.sh [APPLICATION-EXECUTABLE]
# The allowed user is the one pkexec acted for (PKEXEC_UID, or SUDO_UID when run through sudo).
# Exit codes tell the engine what failed:
#   2 internal failure (copy or write failed)   4 not run as root or no user to allow
#   5 the helper tool next to this script is missing or not a program
#   7 systemd is not running                    10 the unit files next to this script are missing
set -u
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 022

ID=com.kelvra.KelvraZadirorHelper
HERE=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd) || exit 2
TOOL_DIR=/usr/local/libexec
CONFIG=/etc/$ID.conf
UNIT_DIR=/etc/systemd/system

[ "$(id -u)" -eq 0 ] || exit 4
uid=${PKEXEC_UID:-${SUDO_UID:-}}
case "$uid" in
  ''|*[!0-9]*) exit 4 ;;
esac
group=$(id -gn "$uid" 2>/dev/null) || exit 4
case "$group" in
  ''|*[!A-Za-z0-9_.-]*) exit 4 ;;
esac

[ -f "$HERE/$ID" ] && [ -x "$HERE/$ID" ] && [ ! -L "$HERE/$ID" ] || exit 5
[ -f "$HERE/$ID.socket" ] && [ -f "$HERE/$ID.service" ] || exit 10
[ -d /run/systemd/system ] || exit 7

app=${1:-}
case "$app" in
  /*) ;;
  *) app= ;;
esac
case "$app" in
  *"
"*) exit 2 ;;
esac

mkdir -p "$TOOL_DIR" || exit 2
install -o root -g root -m 0755 "$HERE/$ID" "$TOOL_DIR/$ID.new" && mv -f "$TOOL_DIR/$ID.new" "$TOOL_DIR/$ID" || exit 2

tmp=$(mktemp "$CONFIG.XXXXXX") || exit 2
{
  echo "# Written by the Kelvra Virezar helper installation."
  echo "AllowedUser=$uid"
  if [ -n "$app" ]; then echo "AllowedExecutable=$app"; fi
} > "$tmp" && chown root:root "$tmp" && chmod 0644 "$tmp" && mv -f "$tmp" "$CONFIG" || { rm -f "$tmp"; exit 2; }

sed "s/@SOCKET_GROUP@/$group/" "$HERE/$ID.socket" > "$UNIT_DIR/$ID.socket" || exit 2
install -o root -g root -m 0644 "$HERE/$ID.service" "$UNIT_DIR/$ID.service" || exit 2
chmod 0644 "$UNIT_DIR/$ID.socket" || exit 2

systemctl daemon-reload || exit 7
# A helper still running the old program ends; the next connection starts the new one.
systemctl stop "$ID.service" >/dev/null 2>&1
systemctl restart "$ID.socket" || exit 7
systemctl enable "$ID.socket" >/dev/null 2>&1 || exit 7
exit 0
