#!/usr/bin/env bash
# Measures what hostile answers cost the krest plugin: the peak memory, the
# time and the length of standard error when the emulator answers the instance
# listing with a 300 MB body (BODY_BYTES), with a 10 MB error body
# (ERROR_BYTES), and not at all (stalled; KREST_LOW_SPEED_TIME, default 2
# seconds here). Each run is ended after 120 seconds. Prints one line per case.
# Needs build/bin/platform-emulator; KREST may name the plugin executable.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
krest=${KREST:-$root/build/bin/krest}
size=${BODY_BYTES:-300000000}
error_size=${ERROR_BYTES:-10000000}
dir=$(mktemp -d)
trap '"$root/scripts/emulator-env.sh" --stop "$dir" >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
"$root/scripts/emulator-env.sh" "$dir" >/dev/null
# shellcheck disable=SC1091
. "$dir/env.sh"
mkdir -p "$dir/work"

fault() {
  curl -sS -o /dev/null -X DELETE "$KREST_EMULATOR_URL/_emulator/faults"
  curl -sS -o /dev/null -X POST "$KREST_EMULATOR_URL/_emulator/faults" -d "$1"
}

measure() {
  local what=$1
  shift
  rm -f "$dir/time"
  (cd "$dir/work" && env "$@" timeout 120 /usr/bin/time -f '%M %e' -o "$dir/time" "$krest" instances \
    >/dev/null 2>"$dir/err" || true)
  if ! read -r rss secs < <(tail -n 1 "$dir/time" | grep -E '^[0-9]+ [0-9.]+$'); then
    printf '%-22s did not end within 120 s\n' "$what"
    return
  fi
  printf '%-22s peak RSS %7d KiB  %6s s  stderr %9d bytes\n' "$what" "$rss" "$secs" \
    "$(wc -c <"$dir/err")"
}

fault '{"method":"GET","path_prefix":"/v2/resource_instances","status":200,"body":"{","body_bytes":'"$size"'}'
measure "large answer" KREST_LOW_SPEED_TIME=60
fault '{"method":"GET","path_prefix":"/v2/resource_instances","status":500,"body":"E","body_bytes":'"$error_size"'}'
measure "long error answer" KREST_LOW_SPEED_TIME=60
fault '{"method":"GET","path_prefix":"/v2/resource_instances","delay_ms":600000}'
measure "stalled listing" KREST_LOW_SPEED_TIME="${KREST_LOW_SPEED_TIME:-2}"
