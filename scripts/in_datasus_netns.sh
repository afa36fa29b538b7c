#!/usr/bin/env bash
# Runs a command inside a private network namespace where the DATASUS FTP host names
# resolve to loopback addresses: ftp.datasus.gov.br -> 127.0.0.1, ftp2.datasus.gov.br
# -> 127.0.0.2. Servers started by the command on those addresses then receive the
# unchanged engine's connections. Needs root (or user namespaces).
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
exec unshare --net --mount bash -c '
  set -euo pipefail
  ip link set lo up
  hosts=$(mktemp)
  printf "127.0.0.1 localhost\n::1 localhost ip6-localhost\n127.0.0.1 ftp.datasus.gov.br\n127.0.0.2 ftp2.datasus.gov.br\n" >"$hosts"
  mount --bind "$hosts" /etc/hosts
  exec "$@"
' vantora-netns "$@"
