"""The lobby's FTP server: one account on pyftpdlib, set up from the
environment so that the password never shows on a command line.

  LOBBY_USER, LOBBY_PASSWORD, LOBBY_FOLDER  the account
  LOBBY_PORT           port on 127.0.0.1; 0 takes a free one (default 2121)
  LOBBY_PASSIVE_PORTS  "first-last" for data connections (default: any)
  LOBBY_LOG_LEVEL      e.g. DEBUG to log every command (default INFO)
  LOBBY_STORE_DELAY    seconds each upload waits before it starts, as on a
                       slow server far away (tests; default 0)

Prints "port N" on stdout once it listens.
"""
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

config_logging(level=getattr(logging, os.environ.get("LOBBY_LOG_LEVEL", "INFO")))
authorizer = DummyAuthorizer()
authorizer.add_user(os.environ["LOBBY_USER"], os.environ["LOBBY_PASSWORD"],
                    os.environ["LOBBY_FOLDER"], perm="elradfmw")
store_delay = float(os.environ.get("LOBBY_STORE_DELAY", "0"))


class Handler(FTPHandler):
    def ftp_STOR(self, file, mode="w"):
        if store_delay <= 0:
            return super().ftp_STOR(file, mode)
        # Other connections are served meanwhile.
        self.ioloop.call_later(store_delay, super().ftp_STOR, file, mode)
        return None


handler = Handler
handler.authorizer = authorizer
passive = os.environ.get("LOBBY_PASSIVE_PORTS")
if passive:
    first, last = (int(p) for p in passive.split("-"))
    handler.passive_ports = range(first, last + 1)
server = FTPServer(("127.0.0.1", int(os.environ.get("LOBBY_PORT", "2121"))), handler)
print("port", server.address[1], flush=True)
server.serve_forever()
