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
export LOBBY_USER="$user" LOBBY_PASSWORD="$password" LOBBY_FOLDER="$folder"
exec /usr/bin/python3 - <<'PY'
import os
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
auth = DummyAuthorizer()
auth.add_user(os.environ["LOBBY_USER"], os.environ["LOBBY_PASSWORD"], os.environ["LOBBY_FOLDER"], perm="elradfmw")
handler = FTPHandler
handler.authorizer = auth
handler.passive_ports = range(30000, 30100)
FTPServer(("127.0.0.1", 2121), handler).serve_forever()
PY
