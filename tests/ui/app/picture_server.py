"""A local HTTPS server (and a plain HTTP one beside it) for the picture download tests.

Usage: picture_server.py CERT KEY BODY LOG PORTS
Serves BODY at /octo.png, redirects /to-http.png to the plain server and /to-https.png to
/octo.png, sends /unsized.png (300008 bytes) without a length, and answers 404 otherwise. Every
request's server, path and headers are appended to LOG. Once both listen, "HTTPS_PORT HTTP_PORT"
is written to PORTS.
"""
import http.server
import os
import ssl
import sys
import threading

cert, key, body_file, log_file, ports_file = sys.argv[1:6]
with open(body_file, "rb") as f:
    body = f.read()
log_lock = threading.Lock()
ports = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send(self, status, payload=b"", headers=(), length=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def do_GET(self):
        with log_lock, open(log_file, "a") as log:
            log.write(f"{self.server.label} {self.path}\n")
            for name, value in self.headers.items():
                log.write(f"  {name}: {value}\n")
        path = self.path.split("?")[0]
        if path == "/octo.png":
            self.send(200, body, [("Content-Type", "image/png")])
        elif path == "/to-http.png":
            self.send(302, headers=[("Location", f"http://127.0.0.1:{ports['http']}/octo.png")])
        elif path == "/to-https.png":
            self.send(302, headers=[("Location", "/octo.png")])
        elif path == "/unsized.png":
            self.send(200, body + b"\0" * (300008 - len(body)), length=False)
        else:
            self.send(404)


def serve(label, secure):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.label = label
    if secure:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    ports[label] = server.server_address[1]
    return server


secure = serve("https", True)
plain = serve("http", False)
threading.Thread(target=plain.serve_forever, daemon=True).start()
with open(ports_file + ".part", "w") as f:
    f.write(f"{ports['https']} {ports['http']}\n")
os.rename(ports_file + ".part", ports_file)
secure.serve_forever()
