"""Real HTTPS servers standing in for the web services the engine reads.

Inside the namespace of scripts/in_datasus_netns.sh each service's host name resolves to its
own loopback address (WEB_HOSTS) and the system certificate bundle is a writable copy named by
VANTORA_TEST_CA_BUNDLE. `WebServices` makes a test certificate authority and one certificate
for every host name (tests/servers/https_server.py's make_certificates), appends the authority
to that bundle, and serves HTTPS on port 443 of every address. Tests say what a host answers
(`answer`), including hostile behaviours, and read which paths were asked for (`requests`) with
which headers (`headers`).
"""

import http.server
import os
import ssl
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "servers"))
from https_server import make_certificates  # noqa: E402

WEB_HOSTS = {
    "ghoapi.azureedge.net": "127.0.0.3",
    "servicodados.ibge.gov.br": "127.0.0.4",
    "apitempo.inmet.gov.br": "127.0.0.5",
    "terrabrasilis.dpi.inpe.br": "127.0.0.6",
    "api.openaq.org": "127.0.0.7",
}

# Behaviours besides a plain body: headers then silence, one byte at a time, header lines
# without end, a body larger than any limit a test sets.
STALL, TRICKLE, ENDLESS_HEADERS, OVERSIZED = "stall", "trickle", "endless-headers", "oversized"


class Redirect(str):
    """An answer 302 pointing to this location."""


class Truncated(bytes):
    """A body sent whole but announced twice as long, the connection closed after it: the
    length header promises bytes that never come."""


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    services: "WebServices"

    def log_message(self, *args):
        pass

    def do_GET(self):  # noqa: N802 (the server's own naming)
        host = self.headers.get("Host", "").split(":")[0]
        self.services.requests.append((host, self.path))
        self.services.headers.append((host, dict(self.headers.items())))
        status, body = self.services.answers.get(host, (404, b"not found"))
        try:
            if body == STALL:
                self._head(200, 1000)
                self.wfile.write(b"[")
                self.wfile.flush()
                time.sleep(30)
            elif body == TRICKLE:
                self._head(200, 100000)
                for _ in range(100000):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.3)
            elif body == ENDLESS_HEADERS:
                self.send_response(200)
                while True:
                    self.send_header("X-Filler", "y" * 1000)
                    self.flush_headers()
            elif body == OVERSIZED:
                self._head(200, 10 * 1024 * 1024)
                for _ in range(160):
                    self.wfile.write(b" " * 65536)
            elif isinstance(body, Redirect):
                self.send_response(302)
                self.send_header("Location", body)
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif isinstance(body, Truncated):
                self.close_connection = True
                self._head(status, 2 * len(body) + 1)
                self.wfile.write(body)
                self.wfile.flush()
            else:
                self._head(status, len(body))
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass

    def _head(self, status, length):
        self.send_response(status)
        self.send_header("Content-Length", str(length))
        self.end_headers()


class WebServices:
    def __init__(self):
        bundle = os.environ.get("VANTORA_TEST_CA_BUNDLE")
        if not bundle:
            raise RuntimeError("no writable certificate bundle: run inside scripts/in_datasus_netns.sh")
        self.answers = {}
        self.requests = []
        # (host, request headers) of every request, in order.
        self.headers = []
        self._directory = tempfile.TemporaryDirectory()
        pem, key = make_certificates(Path(self._directory.name), tuple(WEB_HOSTS))
        with open(bundle, "a") as trusted:
            trusted.write("\n" + (Path(self._directory.name) / "ca.pem").read_text())
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(pem), str(key))
        handler = type("Handler", (_Handler,), {"services": self})
        self._servers = []
        for address in WEB_HOSTS.values():
            server = http.server.ThreadingHTTPServer((address, 443), handler)
            server.daemon_threads = True
            server.socket = context.wrap_socket(server.socket, server_side=True)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self._servers.append(server)

    def answer(self, host, body, status=200):
        """What `host` answers to any path from now on: bytes, or one of the behaviours."""
        self.answers[host] = (status, body)

    def clear(self):
        self.answers.clear()
        self.requests.clear()
        self.headers.clear()

    def close(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()
        self._directory.cleanup()
