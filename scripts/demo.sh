#!/usr/bin/env bash
# The main job: start the platform emulator with its default fixture, list the
# account's instances through the arvctl stand-in, show one of them as JSON,
# and stop the emulator again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build=$root/$build ;; esac

dir=$(mktemp -d /tmp/krest-demo.XXXXXX)
PLATFORM_EMULATOR=$build/bin/platform-emulator "$root/scripts/emulator-env.sh" "$dir" >/dev/null
# shellcheck disable=SC1091
. "$dir/env.sh"
trap 'kill "$KREST_EMULATOR_PID" 2>/dev/null || true; rm -rf "$dir"' EXIT

arvctl=$build/bin/arvctl
echo "\$ arvctl krest instances"
"$arvctl" krest instances

name=$("$arvctl" krest instances --output json | sed -n 's/^    "name": "\(.*\)",$/\1/p' | head -n 1)
echo
echo "\$ arvctl krest instance $name --output json"
"$arvctl" krest instance "$name" --output json
echo
