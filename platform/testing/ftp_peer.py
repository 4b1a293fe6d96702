#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the tests: pyftpdlib with one user, a log of every command, and faults
to inject. Run with Debian's /usr/bin/python3 (python3-pyftpdlib).

    ftp_peer.py --root DIR --ready FILE --log FILE [--tls CERT KEY] [--fail-cwd DIR]
                [--fail-stor NAME [--refuse-delay SECONDS]] [--throttle BYTES_PER_SECOND] [--user U --password P]

The port is written to the ready file once the server listens. The server stops when its parent dies.
"""
import argparse
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--ready", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--user", default="user")
parser.add_argument("--password", default="secret")
parser.add_argument("--tls", nargs=2)
parser.add_argument("--fail-cwd", default="")
parser.add_argument("--fail-stor", default="")
parser.add_argument("--refuse-delay", type=float, default=0.0)
parser.add_argument("--throttle", type=int, default=0)
args = parser.parse_args()

log = open(args.log, "a", buffering=1)


def record(line):
    log.write(line + "\n")


class Logging:
    def pre_process_command(self, line, cmd, arg):
        record("PASS ****" if cmd == "PASS" else line)
        if cmd == "CWD" and args.fail_cwd and arg.rstrip("/").endswith(args.fail_cwd):
            self.respond("550 No such directory (injected).")
            return
        super().pre_process_command(line, cmd, arg)

    def on_file_received(self, file):
        record("RECEIVED " + os.path.relpath(file, args.root))

    def on_incomplete_file_received(self, file):
        record("INCOMPLETE " + os.path.relpath(file, args.root))


def refusing_stor(base):
    class Refusing(base):
        def handle_close(self):
            # A server that keeps the data and then rejects the file: 552 after the bytes.
            name = os.path.basename(getattr(self.file_obj, "name", "") or "")
            if args.fail_stor and name == args.fail_stor and self.receive and not self._closed:
                cmd = self.cmd_channel
                self.transfer_finished = False
                self._resp = None
                self.close()
                refuse = lambda: cmd.respond("552 Storage allocation exceeded (injected).")
                if args.refuse_delay > 0:
                    # The verdict comes late: the client has sent every byte and waits for it.
                    cmd.ioloop.call_later(args.refuse_delay, refuse)
                else:
                    refuse()
                return
            super().handle_close()

    return Refusing


if args.tls:
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    class DTP(TLS_DTPHandler):
        # libcurl begins the data channel's TLS before the transfer command: the channel must stay
        # readable while the handshake runs, or pyftpdlib drops it as idle.
        def readable(self):
            if getattr(self, "_ssl_accepting", False) or getattr(self, "_ssl_want_read", False):
                return True
            return super().readable()

    if args.throttle:
        class Throttled(DTP, ThrottledDTPHandler):
            pass
        Throttled.read_limit = args.throttle
        dtp = Throttled
    else:
        dtp = DTP

    class Handler(Logging, TLS_FTPHandler):
        pass

    Handler.certfile = args.tls[0]
    Handler.keyfile = args.tls[1]
else:
    from pyftpdlib.handlers import DTPHandler

    if args.throttle:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.throttle
    else:
        dtp = DTPHandler

    class Handler(Logging, FTPHandler):
        pass

Handler.dtp_handler = refusing_stor(dtp)
authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.permit_foreign_addresses = False
Handler.banner = "test peer ready"

server = FTPServer(("127.0.0.1", 0), Handler)
port = server.socket.getsockname()[1]
with open(args.ready + ".tmp", "w") as f:
    f.write(str(port))
os.rename(args.ready + ".tmp", args.ready)

parent = os.getppid()


def watch():
    while True:
        time.sleep(0.2)
        if os.getppid() != parent:
            os._exit(0)


threading.Thread(target=watch, daemon=True).start()
server.serve_forever(timeout=0.1)
