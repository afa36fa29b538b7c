#!/usr/bin/env bash
# Installs every system and Python dependency of vantora on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential g++ clang libclang-rt-14-dev
  libasio-dev nlohmann-json3-dev libssl-dev libzstd-dev libcurl4-openssl-dev openssl
  libgtest-dev libgmock-dev libbenchmark-dev
  libstorm-dev libstorm9
  curl iproute2 util-linux valgrind time
)
missing=()
for package in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

python3 -m pip install -q --disable-pip-version-check -r requirements-dev.txt
