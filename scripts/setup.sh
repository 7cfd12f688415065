#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: it asks
# apt-get only for what is missing, and prints one line per package it installs.
# apt's own output goes to a log file, shown (its tail) only when apt fails.
# Needs root or sudo; as root (as in CI) it does not use sudo.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make
  libcurl4-openssl-dev nlohmann-json3-dev librnp-dev libutf8proc-dev zlib1g-dev libssl-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev
  gpg tinyproxy curl ca-certificates
  hyperfine time
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: installing packages needs root or sudo; missing: ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

log=$(mktemp "${TMPDIR:-/tmp}/krest-setup.XXXXXX.log")
fail() {
  echo "setup: $1 failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

for p in "${missing[@]}"; do echo "setup: installing $p"; done
# sudo resets the environment; env passes the setting through it.
apt=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q)
"${apt[@]}" update >>"$log" 2>&1 || fail "apt-get update"
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1 </dev/null ||
  fail "apt-get install"
echo "setup: done (apt's output: $log)"
