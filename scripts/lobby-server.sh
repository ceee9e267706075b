#!/bin/bash
# A local FTP server on loopback holding the lobby, with the account of the
# program's settings (the shipped defaults unless overridden).
set -euo pipefail
cd "$(dirname "$0")/.."
ini=assets/mirelak.ini
setting() { sed -n "s/^$1=//p" "$ini" | head -n 1; }
user="${MIRELAK_LOBBY_USER:-$(setting LobbyUser)}"
password="${MIRELAK_LOBBY_PASSWORD:-$(setting LobbyPassword)}"
folder="${MIRELAK_LOBBY_FOLDER:-${XDG_DATA_HOME:-$HOME/.local/share}/mirelak-lobby}"
mkdir -p "$folder"
# The password is handed over in the environment, never on the command line.
# The system interpreter holds the python3-pyftpdlib package.
export LOBBY_USER="$user" LOBBY_PASSWORD="$password" LOBBY_FOLDER="$folder"
export LOBBY_PORT=2121 LOBBY_PASSIVE_PORTS=30000-30099
exec /usr/bin/python3 scripts/lobby-ftp.py
