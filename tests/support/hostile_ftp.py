"""A hostile lobby server for tests and benchmarks: just enough FTP for the
lobby's transfer control, with one misbehaviour chosen by HOSTILE_MODE:

  withhold-list    a listing is sent and its data connection closed, but the
                   final "226" reply never comes
  withhold-store   an upload is taken whole, but its final "226" never comes
  names:N          a listing of N names (10.a.b.c), sent as fast as the data
                   connection takes them

Any user name and password are taken. Listens on 127.0.0.1 on a free port
and prints "port N" on stdout once it does; logs every command received
("<- COMMAND argument", the password masked) on stderr.
"""
import os
import socket
import sys
import threading

MODE = os.environ.get("HOSTILE_MODE", "")


def log(text):
    print(text, file=sys.stderr, flush=True)


def listing():
    count = int(MODE.split(":")[1]) if MODE.startswith("names:") else 3
    for start in range(0, count, 10000):
        yield "".join("10.%d.%d.%d\r\n" % (i >> 16 & 255, i >> 8 & 255, i & 255)
                      for i in range(start, min(count, start + 10000))).encode()


class Session(threading.Thread):
    def __init__(self, control):
        super().__init__(daemon=True)
        self.control = control
        self.passive = None

    def reply(self, text):
        self.control.sendall((text + "\r\n").encode())

    def data_connection(self):
        self.passive.settimeout(10)
        connection, _ = self.passive.accept()
        self.passive.close()
        self.passive = None
        return connection

    def run(self):
        try:
            self.reply("220 hostile lobby")
            for raw in self.control.makefile("rb"):
                line = raw.decode("latin-1").rstrip("\r\n")
                command, _, argument = line.partition(" ")
                command = command.upper()
                log("<- " + ("PASS ****" if command == "PASS" else line))
                handler = getattr(self, "ftp_" + command, None)
                if handler is None:
                    self.reply("502 not here")
                elif handler(argument) is False:
                    break
        except OSError:
            pass
        finally:
            self.control.close()

    def ftp_USER(self, _):
        self.reply("331 password please")

    def ftp_PASS(self, _):
        self.reply("230 logged in")

    def ftp_PWD(self, _):
        self.reply('257 "/"')

    def ftp_TYPE(self, _):
        self.reply("200 type set")

    def ftp_EPSV(self, _):
        self.passive = socket.socket()
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        self.reply("229 passive (|||%d|)" % self.passive.getsockname()[1])

    def ftp_NLST(self, _):
        self.reply("150 listing")
        connection = self.data_connection()
        try:
            for block in listing():
                connection.sendall(block)
        except OSError:
            pass   # the client stopped reading
        connection.close()
        if MODE != "withhold-list":
            self.reply("226 listed")

    def ftp_STOR(self, _):
        self.reply("150 send it")
        connection = self.data_connection()
        while connection.recv(65536):
            pass
        connection.close()
        if MODE != "withhold-store":
            self.reply("226 stored")

    def ftp_DELE(self, _):
        self.reply("250 deleted")

    def ftp_QUIT(self, _):
        self.reply("221 bye")
        return False


server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
print("port", server.getsockname()[1], flush=True)
while True:
    Session(server.accept()[0]).start()
