#!/usr/bin/env bash
# Benchmarks of the krest plugin against the platform emulator, printed in one
# run (see "Benchmarks" in README.md):
#   1. `instances --output json` for 200 instances with 50 ms latency per
#      answer, one request at a time (KREST_MAX_PARALLEL=1) and with the
#      default concurrency, the outputs compared byte for byte, and the ratio;
#   2. `SendMetadata` against an empty program linked with the same libraries
#      (krest-link-floor), and the ratio;
#   3. peak memory of `instances --output json` for 1 000 and 10 000
#      instances, and the growth per instance.
# Usage: scripts/bench.sh [BUILD_DIR]   (default: build; needs the krest,
# platform-emulator and krest-link-floor targets, hyperfine and GNU time)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin
for tool in krest platform-emulator krest-link-floor; do
  if [ ! -x "$bin/$tool" ]; then
    echo "$0: $bin/$tool not found; run: cmake --build $build --target krest platform-emulator krest-link-floor" >&2
    exit 1
  fi
done
for tool in hyperfine /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool not found; run scripts/setup.sh" >&2
    exit 1
  fi
done

work=$(mktemp -d /tmp/krest-bench.XXXXXX)
started=()
cleanup() {
  for dir in "${started[@]}"; do
    PLATFORM_EMULATOR=$bin/platform-emulator "$root/scripts/emulator-env.sh" --stop "$dir" >/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# A fixture with N instances of the service, each with details and two tags.
fixture() {
  local n=$1 i id
  printf '{"account":{"guid":"6163378c06af1a7b2945a4157604728c"},"instances":[\n'
  for ((i = 0; i < n; i++)); do
    id=$(printf '00000000-0000-4000-8000-%012d' "$i")
    ((i > 0)) && printf ',\n'
    printf '{"crn":"crn:v1:arvenna:public:krest:eu-de-1:a/6163378c06af1a7b2945a4157604728c:%s::",' "$id"
    printf '"name":"vs-%d","region_id":"eu-de-1","state":"active",' "$i"
    printf '"resource_plan_id":"3b13a9a0-d9cc-46c7-a202-5b7075254915","tags":["env:bench","n:%d"],' "$i"
    printf '"details":{"image":"linux-22.04","memory":17179869184,"name":"vs-%d","cpu":4,' "$i"
    printf '"storage":{"size":161061273600,"boot":107374182400,"data":53687091200},"plan":"Standard",'
    printf '"type":"linux-22.04","status":"running","network":{"public_ip":"198.51.100.23",'
    printf '"private_ip":"10.240.64.5","outbound_only":false},"updatedAt":1716890400000,"createdAt":1710151200000}}'
  done
  printf '\n]}\n'
}

# Starts an emulator for DIR with the given options; its env.sh is then in DIR.
start_emulator() {
  local dir=$1
  shift
  mkdir -p "$dir"
  PLATFORM_EMULATOR=$bin/platform-emulator "$root/scripts/emulator-env.sh" "$dir" "$@" >/dev/null
  started+=("$dir")
}

# The mean of a hyperfine CSV export, in seconds.
mean_of() { awk -F, 'NR == 2 { print $2 }' "$1"; }

echo "krest benchmarks ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
echo

echo "== 1. instances --output json: 200 instances, 50 ms per answer"
fixture 200 >"$work/f200.json"
start_emulator "$work/e200" --latency 50 --fixture "$work/f200.json"
(
  # shellcheck disable=SC1091
  . "$work/e200/env.sh"
  KREST_MAX_PARALLEL=1 "$bin/krest" instances --output json >"$work/seq.json"
  "$bin/krest" instances --output json >"$work/par.json"
  if cmp -s "$work/seq.json" "$work/par.json"; then
    echo "outputs identical ($(wc -c <"$work/seq.json") bytes)"
  else
    echo "OUTPUTS DIFFER" >&2
    exit 1
  fi
  hyperfine -N --style basic --warmup 1 --runs 3 --export-csv "$work/seq.csv" \
    -n "KREST_MAX_PARALLEL=1" "env KREST_MAX_PARALLEL=1 $bin/krest instances --output json"
  hyperfine -N --style basic --warmup 1 --runs 10 --export-csv "$work/par.csv" \
    -n "default concurrency" "$bin/krest instances --output json"
)
seq=$(mean_of "$work/seq.csv")
par=$(mean_of "$work/par.csv")
awk -v s="$seq" -v p="$par" 'BEGIN { printf "instances: %.3f s one at a time, %.3f s concurrent: %.1f times faster\n", s, p, s / p }'
echo

echo "== 2. SendMetadata against the link floor"
start_emulator "$work/e0"
(
  # shellcheck disable=SC1091
  . "$work/e0/env.sh"
  hyperfine -N --style basic --warmup 20 --runs 200 --export-csv "$work/floor.csv" \
    -n "empty program with the same libraries" "$bin/krest-link-floor"
  hyperfine -N --style basic --warmup 20 --runs 200 --export-csv "$work/meta.csv" \
    -n "krest SendMetadata" "$bin/krest SendMetadata"
)
floor=$(mean_of "$work/floor.csv")
meta=$(mean_of "$work/meta.csv")
awk -v f="$floor" -v m="$meta" 'BEGIN { printf "SendMetadata: %.1f ms, link floor %.1f ms: %.2f times the floor\n", m * 1000, f * 1000, m / f }'
echo

echo "== 3. peak memory of instances --output json"
declare -A peak
for n in 1000 10000; do
  fixture "$n" >"$work/f$n.json"
  start_emulator "$work/m$n" --fixture "$work/f$n.json"
  peak[$n]=$(
    # shellcheck disable=SC1091
    . "$work/m$n/env.sh"
    /usr/bin/time -f %M -o "$work/rss$n" "$bin/krest" instances --output json >/dev/null
    cat "$work/rss$n"
  )
  echo "$n instances: ${peak[$n]} KiB peak resident"
done
awk -v a="${peak[1000]}" -v b="${peak[10000]}" 'BEGIN { printf "growth: %.0f bytes per instance\n", (b - a) * 1024 / 9000 }'
