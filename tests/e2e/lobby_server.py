"""The lobby: an FTP account on pyftpdlib, as the players' programs expect it.

Run with Debian's interpreter (/usr/bin/python3, which has python3-pyftpdlib)
inside the lobby computer's network namespace. Everything comes from the
environment, the password too, so it never shows on a command line:
LOBBY_ADDRESS, LOBBY_PORT, LOBBY_USER, LOBBY_PASSWORD, LOBBY_FOLDER.
Prints "ready" on stdout once it listens, then "received NAME" each time an
upload has finished: until then a file may hold only part of what is sent.
"""

import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    def on_file_received(self, file):
        print('received ' + os.path.basename(file), flush=True)


def main():
    authorizer = DummyAuthorizer()
    authorizer.add_user(os.environ['LOBBY_USER'], os.environ['LOBBY_PASSWORD'],
                        os.environ['LOBBY_FOLDER'], perm='elradfmw')
    handler = Handler
    handler.authorizer = authorizer
    handler.passive_ports = range(30000, 30100)
    server = FTPServer((os.environ['LOBBY_ADDRESS'], int(os.environ['LOBBY_PORT'])), handler)
    print('ready', flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
