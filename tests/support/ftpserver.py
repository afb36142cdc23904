#!/usr/bin/env python3
"""FTP server for tests: one account, a home folder, 127.0.0.1 on a free port.

    ftpserver.py HOME USER PASSWORD [BYTES_PER_SECOND [CUT_AFTER]]
With BYTES_PER_SECOND (0: full speed) the server sends file data and listings that slowly, a few bytes
at a time. With CUT_AFTER it sends only that many bytes of every file fetched, gives no size, and still
answers "226 Transfer complete." (a server that cuts a transfer short and says nothing of it).
Prints "PORT <n>" once it listens, then serves until it is killed or its standard input closes.
"""
import logging
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    home, user, password = sys.argv[1:4]
    rate = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    cut = int(sys.argv[5]) if len(sys.argv) > 5 else -1
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    handler.auth_failed_timeout = 0.1
    if rate > 0:
        class Trickle(ThrottledDTPHandler):
            write_limit = rate
            ac_out_buffer_size = max(1, rate // 4)
        handler.dtp_handler = Trickle
    if cut >= 0:
        class CutProducer:
            def __init__(self, inner, left):
                self.inner = inner
                self.left = left

            def more(self):
                if self.left <= 0:
                    return b""
                data = self.inner.more()[:self.left]
                self.left -= len(data)
                return data

        class Cutting(handler):
            use_sendfile = False

            def ftp_SIZE(self, path):
                self.respond("502 Command not implemented.")

            def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
                if isproducer and cmd == "RETR":
                    data = CutProducer(data, cut)
                return super().push_dtp_data(data, isproducer, file, cmd)

        handler = Cutting
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        server.close_all()

    threading.Thread(target=watch_stdin, daemon=True).start()
    try:
        server.serve_forever(timeout=0.2)
    except Exception:
        pass


if __name__ == "__main__":
    main()
