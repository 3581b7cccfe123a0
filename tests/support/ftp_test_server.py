"""Anonymous read-only FTP server on 127.0.0.1 for the tests.

Usage: ftp_test_server.py ROOT [MAX_SECONDS]
Prints "PORT <n>" once it listens on a free port. Stops by itself when its
standard input closes (the test that started it has ended, however it ended)
or after MAX_SECONDS (default 120).
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root = sys.argv[1]
    max_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
    logging.basicConfig(level=logging.ERROR)

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root, perm="elr")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "querrin test server ready"
    Handler.passive_ports = None
    Handler.masquerade_address = None
    Handler.permit_foreign_addresses = False

    server = FTPServer(("127.0.0.1", 0), Handler)
    port = server.socket.getsockname()[1]
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()

    def watch_parent():
        try:
            while sys.stdin.buffer.read(1):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    deadline = threading.Timer(max_seconds, lambda: os._exit(0))
    deadline.daemon = True
    deadline.start()
    server.serve_forever(timeout=0.2, blocking=True, handle_exit=True)


if __name__ == "__main__":
    main()
