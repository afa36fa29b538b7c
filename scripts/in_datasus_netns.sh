#!/usr/bin/env bash
# Runs a command inside a private network namespace where the publishers' host names
# resolve to loopback addresses: ftp.datasus.gov.br -> 127.0.0.1, ftp2.datasus.gov.br
# -> 127.0.0.2, and the web services' hosts to 127.0.0.3 onwards (the table below).
# Servers started by the command on those addresses then receive the unchanged engine's
# connections. Needs root (or user namespaces).
#
# The system certificate bundle is replaced, inside the namespace only, by a writable
# copy whose path is exported as VANTORA_TEST_CA_BUNDLE: a test session appends its own
# certificate authority there, and the engine's TLS client, which reads that bundle,
# then trusts the test servers for those names and still nothing else.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
exec unshare --net --mount bash -c '
  set -euo pipefail
  ip link set lo up
  hosts=$(mktemp)
  cat >"$hosts" <<HOSTS
127.0.0.1 localhost
::1 localhost ip6-localhost
127.0.0.1 ftp.datasus.gov.br
127.0.0.2 ftp2.datasus.gov.br
127.0.0.3 ghoapi.azureedge.net
127.0.0.4 servicodados.ibge.gov.br
127.0.0.5 apitempo.inmet.gov.br
127.0.0.6 terrabrasilis.dpi.inpe.br
127.0.0.7 api.openaq.org
HOSTS
  mount --bind "$hosts" /etc/hosts
  bundle=/etc/ssl/certs/ca-certificates.crt
  if [ -f "$bundle" ]; then
    copy=$(mktemp)
    cat "$bundle" >"$copy"
    mount --bind "$copy" "$bundle"
    export VANTORA_TEST_CA_BUNDLE="$bundle"
  fi
  exec "$@"
' vantora-netns "$@"
