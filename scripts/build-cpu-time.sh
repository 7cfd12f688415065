#!/usr/bin/env bash
# Measures what a clean optimised build costs: configures and builds the tree
# from scratch into a scratch directory with ccache out of the way, then prints
#   - the sum of (end - start) over every edge of .ninja_log, which with at most
#     one job per core approximates the CPU seconds spent, and
#   - the user + system CPU seconds of the build as the kernel counted them,
#     which stays right when other work shares the machine.
# usage: scripts/build-cpu-time.sh [-s SRC] [-j N] [-k] [SCRATCH_DIR] [-- CMAKE_ARGS...]
#   -s SRC source tree to build (default: this checkout), e.g. an exported
#          other revision for a before/after comparison
#   -j N   parallel jobs (default: number of cores)
#   -k     keep the scratch directory (default: removed when done)
#   -v     also list the twenty costliest edges
# Extra CMake arguments (after --) go to the configure step, e.g.
#   scripts/build-cpu-time.sh -- -DKREST_DEBUG_INFO=1
set -euo pipefail

jobs=$(nproc)
keep=0
verbose=0
scratch=
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
while (($#)); do
  case $1 in
    -s) root=$(cd "$2" && pwd); shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -k) keep=1; shift ;;
    -v) verbose=1; shift ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; break ;;
    *) scratch=$1; shift ;;
  esac
done

if [ -z "$scratch" ]; then
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/krest-build-cpu.XXXXXX")
else
  if [ -e "$scratch" ] && [ -n "$(ls -A "$scratch")" ] && [ ! -f "$scratch/CMakeCache.txt" ]; then
    echo "$0: $scratch is neither empty nor a build directory" >&2
    exit 2
  fi
  rm -rf "$scratch"
  mkdir -p "$scratch"
fi
if ((keep == 0)); then trap 'rm -rf "$scratch"' EXIT; fi

export CCACHE_DISABLE=1
cmake -S "$root" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -UCMAKE_CXX_COMPILER_LAUNCHER "$@" >"$scratch/configure.log"

# The children's CPU times of a subshell are the build's alone.
start=$(date +%s%N)
cpu=$( (cmake --build "$scratch" -j "$jobs" >"$scratch/build.log" 2>&1 || {
  tail -n 40 "$scratch/build.log" >&2
  exit 1
}; times) | tail -n 1)
end=$(date +%s%N)

# .ninja_log v5: start(ms) end(ms) mtime output command-hash, one line per
# output; an edge with several outputs is counted once.
awk -v cpu="$cpu" -v wall="$(((end - start) / 1000000))" -v jobs="$jobs" '
  function secs(t,  m, s) { m = t; sub(/m.*/, "", m); s = t; sub(/^[0-9]+m/, "", s); sub(/s$/, "", s); return m * 60 + s }
  /^#/ { next }
  !seen[$1 " " $2 " " $5]++ { sum += ($2 - $1) / 1000; n++ }
  END {
    split(cpu, c, " ")
    printf "edges:                 %d\n", n
    printf "ninja_log sum (s):     %.1f\n", sum
    printf "build CPU user+sys (s): %.1f\n", secs(c[1]) + secs(c[2])
    printf "wall clock (s):        %.1f  (-j %d)\n", wall / 1000, jobs
  }' "$scratch/.ninja_log"

if ((verbose)); then
  awk '/^#/ { next } !seen[$1 " " $2 " " $5]++ { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' \
    "$scratch/.ninja_log" | sort -rn | sed -n '1,20p'
fi
