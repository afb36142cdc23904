#!/usr/bin/env python3
"""FTP server for tests: one account, a home folder, 127.0.0.1 on a free port.

    ftpserver.py HOME USER PASSWORD [BYTES_PER_SECOND]
With BYTES_PER_SECOND the server sends file data and listings that slowly, a few bytes at a time.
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
