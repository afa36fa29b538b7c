#!/usr/bin/env bash
# Sets up a fresh machine, installs vantora and runs the main job: a real SIH ingestion.
# From DATASUS itself when its FTP server answers; otherwise from a local real FTP
# server holding the bundled DATASUS file, reached under the DATASUS host name.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
python3 -m pip install -q --disable-pip-version-check --no-build-isolation .

if timeout 5 bash -c 'exec 3<>/dev/tcp/ftp.datasus.gov.br/21' 2>/dev/null; then
  python3 scripts/demo.py
else
  echo "ftp.datasus.gov.br is out of reach: serving the bundled DATASUS file locally."
  bash scripts/in_datasus_netns.sh python3 scripts/demo.py --local
fi
