#!/usr/bin/env bash
# Starts the platform emulator in the background (default fixture, free port)
# and writes into DIR what a shell needs to run the krest plugin against it:
#   DIR/ca.pem               the emulator's CA certificate
#   DIR/arvctl/config.json   a host configuration logged in to the emulator
#   DIR/env.sh               exports for the plugin; source it
#   DIR/emulator.log         the emulator's output
# Stop the emulator with:  kill "$KREST_EMULATOR_PID"   (after sourcing env.sh)
# PLATFORM_EMULATOR may name the executable; by default the one in build/bin.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${PLATFORM_EMULATOR:-$root/build/bin/platform-emulator}
if [ ! -x "$bin" ]; then
  echo "$0: $bin not found; build the platform-emulator target or set PLATFORM_EMULATOR" >&2
  exit 1
fi

mkdir -p "$1/arvctl"
dir=$(cd "$1" && pwd)
chmod 700 "$dir/arvctl"
log=$dir/emulator.log
rm -f "$log"

nohup "$bin" --port 0 --ca-out "$dir/ca.pem" --host-config-out "$dir/arvctl/config.json" \
  >"$log" 2>&1 </dev/null &
pid=$!

port=
for _ in $(seq 1 200); do
  port=$(grep -o '127\.0\.0\.1:[0-9]*' "$log" 2>/dev/null | head -n 1 | cut -d: -f2 || true)
  [ -n "$port" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$0: the emulator stopped:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "$0: the emulator did not report its port; see $log" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi

base=https://127.0.0.1:$port
cat >"$dir/env.sh" <<ENV
# Points the krest plugin at the platform emulator (pid $pid) at $base.
# SSL_CERT_FILE makes TLS clients of this shell trust the emulator's CA only;
# the curl tool reads CURL_CA_BUNDLE instead.
export SSL_CERT_FILE='$dir/ca.pem'
export CURL_CA_BUNDLE='$dir/ca.pem'
export KREST_BROKER_URL='$base'
export KREST_RES_CTRL_URL='$base'
export KREST_CATALOG_URL='$base'
export KREST_TAGGING_URL='$base'
export KREST_DOCKER_NOTARY_URL='$base'
export IAM_ENDPOINT='$base'
export ARVCTL_CONFIG_HOME='$dir/arvctl'
export KREST_EMULATOR_URL='$base'
export KREST_EMULATOR_PID=$pid
ENV

echo "platform emulator running at $base (pid $pid); run: . '$dir/env.sh'"
