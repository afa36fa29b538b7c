"""A real HTTPS server on loopback for the transport tests, with hostile routes.

Usage: https_server.py ROOT CERT_DIR
Makes a test certificate authority and a certificate for localhost and 127.0.0.1 in
CERT_DIR (ca.pem is what a client must trust), serves the files under ROOT at /files/...,
prints its port, and stops when its standard input closes.

Routes besides /files/NAME:
  /missing          404            /gone             410
  /error            500            /redirect/NAME    302 to /files/NAME
  /stall            headers, a few body bytes, then silence
  /trickle          one body byte every 0.3 s
  /endless          an unending chunked body, fast
  /announced-huge   a Content-Length of one terabyte
  /endless-headers  header lines without end
"""
from __future__ import annotations

import http.server
import os
import pathlib
import ssl
import subprocess
import sys
import threading
import time


def make_certificates(directory: pathlib.Path, names: tuple[str, ...] = ("localhost",),
                      addresses: tuple[str, ...] = ("127.0.0.1",)) -> tuple[pathlib.Path, pathlib.Path]:
    """A test authority (directory/ca.pem) and a server certificate it signs for the names and
    addresses; returns the certificate and its key."""
    directory.mkdir(parents=True, exist_ok=True)
    ca_key, ca_pem = directory / "ca.key", directory / "ca.pem"
    key, request, pem = directory / "server.key", directory / "server.csr", directory / "server.pem"
    extensions = directory / "server.ext"
    alternatives = [f"DNS:{name}" for name in names] + [f"IP:{address}" for address in addresses]
    extensions.write_text("subjectAltName=" + ",".join(alternatives) + "\n")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *args: subprocess.run(["openssl", *args], check=True, capture_output=True)  # noqa: E731
    run("req", "-x509", *curve, "-keyout", str(ca_key), "-out", str(ca_pem), "-days", "2",
        "-subj", "/CN=vantora test authority")
    run("req", *curve, "-keyout", str(key), "-out", str(request), "-subj", f"/CN={names[0]}")
    run("x509", "-req", "-in", str(request), "-CA", str(ca_pem), "-CAkey", str(ca_key), "-CAcreateserial",
        "-out", str(pem), "-days", "2", "-extfile", str(extensions))
    return pem, key


class Handler(http.server.BaseHTTPRequestHandler):
    root: pathlib.Path
    protocol_version = "HTTP/1.1"

    def log_message(self, *args: object) -> None:
        pass

    def send_body(self, status: int, body: bytes) -> None:
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self) -> None:  # noqa: N802 (the server's own naming)
        path = self.path
        try:
            if path.startswith("/files/"):
                target = (self.root / path[len("/files/"):]).resolve()
                if self.root.resolve() not in target.parents or not target.is_file():
                    return self.send_body(404, b"not found")
                return self.send_body(200, target.read_bytes())
            if path == "/missing":
                return self.send_body(404, b"not found")
            if path == "/gone":
                return self.send_body(410, b"gone")
            if path == "/error":
                return self.send_body(500, b"server error")
            if path.startswith("/redirect/"):
                self.send_response(302)
                self.send_header("Location", "/files/" + path[len("/redirect/"):])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if path == "/stall":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"x" * 10)
                self.wfile.flush()
                time.sleep(60)
                return
            if path == "/trickle":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                for _ in range(100000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.3)
                return
            if path == "/endless":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                chunk = b"%x\r\n%s\r\n" % (65536, b"x" * 65536)
                while True:
                    self.wfile.write(chunk)
            if path == "/announced-huge":
                self.send_response(200)
                self.send_header("Content-Length", str(10**12))
                self.end_headers()
                self.wfile.write(b"x" * 1000)
                time.sleep(60)
                return
            if path == "/endless-headers":
                self.send_response(200)
                while True:
                    self.send_header("X-Filler", "y" * 1000)
                    self.flush_headers()
            self.send_body(404, b"not found")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass


def main() -> None:
    root, cert_dir = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    pem, key = make_certificates(cert_dir)
    Handler.root = root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(pem), str(key))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
