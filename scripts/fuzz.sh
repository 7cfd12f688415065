#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build tree for a set time each, one after
# the other, and prints a summary. Usage: scripts/fuzz.sh BUILD_DIR SECONDS
# Each target starts from its seed corpus in fuzz/corpus/<target>/ (read only)
# and keeps what it finds in BUILD_DIR/fuzz/work/<target>/; an input that
# crashes, leaks, hangs or trips a sanitizer is saved under
# BUILD_DIR/fuzz/findings/<target>/ and fails the run.
set -uo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz.sh BUILD_DIR SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
list="$build/fuzz/targets.txt"
[ -f "$list" ] || { echo "fuzz: $list is missing; build the fuzz tree first" >&2; exit 2; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
summary=()
while read -r target; do
  [ -n "$target" ] || continue
  work="$build/fuzz/work/$target"
  findings="$build/fuzz/findings/$target"
  log="$build/fuzz/logs/$target.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  seeds="$root/fuzz/corpus/$target"
  echo "fuzz: $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$rc" -eq 0 ]; then
    summary+=("$(printf '%-20s clean   %4ss  %s runs' "$target" "$seconds" "${runs:-?}")")
  else
    failed=1
    summary+=("$(printf '%-20s FAILED  exit %s; log %s; input in %s' "$target" "$rc" "$log" "$findings")")
    tail -n 40 "$log" >&2
  fi
done <"$list"

echo "fuzz: summary"
printf '  %s\n' "${summary[@]}"
exit "$failed"
