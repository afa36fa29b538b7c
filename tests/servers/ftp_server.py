"""Anonymous read-only FTP server for the transport tests and benchmarks.

Usage: ftp_server.py ROOT
Serves ROOT on 127.0.0.1 at a port the system picks, prints that port on one
line, and runs until its standard input is closed.
"""

import logging
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main() -> None:
    logging.basicConfig(level=logging.WARNING)
    root = sys.argv[1]
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "vantora test server ready"
    server = FTPServer(("127.0.0.1", 0), Handler)
    server.max_cons = 64

    print(server.address[1], flush=True)

    stop = threading.Event()

    def stop_when_stdin_closes() -> None:
        sys.stdin.read()
        stop.set()

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    while not stop.is_set():
        server.serve_forever(timeout=0.2, blocking=False, handle_exit=False)
    server.close_all()


if __name__ == "__main__":
    main()
