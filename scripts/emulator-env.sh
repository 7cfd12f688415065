#!/usr/bin/env bash
# Starts the platform emulator in the background (default fixture, free port)
# and writes into DIR what a shell needs to run the krest plugin against it:
#   DIR/ca.pem               the emulator's CA certificate
#   DIR/arvctl/config.json   a host configuration logged in to the emulator
#   DIR/env.sh               exports for the plugin; source it
#   DIR/emulator.log         the emulator's output
#   DIR/emulator.pid         the emulator's process id
# Options after DIR go to the emulator, e.g. --latency 50 --fixture FILE.
# Stop the emulator with:  scripts/emulator-env.sh --stop DIR
# (or kill "$KREST_EMULATOR_PID" in a shell that sourced env.sh).
# PLATFORM_EMULATOR may name the executable; by default the one in build/bin.
set -euo pipefail

usage() {
  echo "usage: $0 DIR [OPTION...]  start the emulator (OPTIONs are its own), write DIR/env.sh" >&2
  echo "       $0 --stop DIR          stop the emulator started for DIR" >&2
  exit 2
}

if [ $# -eq 2 ] && [ "$1" = "--stop" ]; then
  pidfile=$2/emulator.pid
  if [ ! -f "$pidfile" ]; then
    echo "$0: no emulator started for $2 ($pidfile missing)" >&2
    exit 1
  fi
  pid=$(cat "$pidfile")
  # Only the process started for this directory: the id may have been reused.
  cmdline=
  if [[ "$pid" =~ ^[0-9]+$ ]]; then
    cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || true)
  fi
  if [[ "$cmdline" == *"--host-config-out $(cd "$2" && pwd)/arvctl/config.json "* ]]; then
    kill "$pid"
    echo "platform emulator stopped (pid $pid)"
  else
    echo "$0: the emulator for $2 is not running" >&2
  fi
  rm -f "$pidfile"
  exit 0
fi
if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  usage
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
  "${@:2}" >"$log" 2>&1 </dev/null &
pid=$!
echo "$pid" >"$dir/emulator.pid"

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

echo "platform emulator running at $base (pid $pid)"
echo "  use it:  . '$dir/env.sh'"
echo "  stop it: $0 --stop '$dir'"
