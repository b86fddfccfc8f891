#!/usr/bin/env bash
# Maps the local deployment's host names to 127.0.0.1 in /etc/hosts, where
# the fixture server listens. Idempotent: names already mapped there are
# left alone; only missing ones are appended (as root, else through sudo).
set -euo pipefail
names=(catalog.nolu.test media.nolu.test updates.nolu.test youtube.nolu.test youtube-nocookie.nolu.test ytimg.nolu.test ytimg-img.nolu.test)
hosts=/etc/hosts

missing=()
for n in "${names[@]}"; do
  # A non-comment line for 127.0.0.1 that lists the name.
  if ! awk -v n="$n" '{ sub(/#.*/, "") } $1 == "127.0.0.1" { for (i = 2; i <= NF; i++) if (tolower($i) == n) found = 1 }
                       END { exit !found }' "$hosts"; then
    missing+=("$n")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

line="127.0.0.1 ${missing[*]}  # nolu local catalog (scripts/hosts.sh)"
echo "[hosts] adding to $hosts: $line"
# Append in place: /etc/hosts may be a bind mount that cannot be replaced.
if [ "$(id -u)" = 0 ]; then
  printf '%s\n' "$line" >>"$hosts"
elif command -v sudo >/dev/null; then
  printf '%s\n' "$line" | sudo tee -a "$hosts" >/dev/null
else
  echo "[hosts] not root and no sudo: add this line to $hosts yourself:" >&2
  echo "  $line" >&2
  exit 1
fi

for n in "${names[@]}"; do
  got="$(getent ahostsv4 "$n" | awk 'NR == 1 { print $1 }')"
  [ "$got" = 127.0.0.1 ] || echo "[hosts] warning: $n resolves to ${got:-nothing}, not 127.0.0.1 (an earlier entry wins)" >&2
done
