#!/bin/bash
# Installs what is missing, builds and starts the program. A local FTP server
# on loopback serves as the lobby unless MIRELAK_LOBBY_SERVER names another.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${MIRELAK_LOBBY_SERVER:-}" ]; then
  scripts/lobby-server.sh &
  lobby=$!
  trap 'kill $lobby 2>/dev/null || true' EXIT
fi
# The web engine of the start page refuses its sandbox as root.
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
build/mirelak "$@"
