#!/usr/bin/env python3
"""The update server of the end-to-end tests, on localhost.

Makes a test CA and a "localhost" certificate signed by it (the harness trusts the CA in
its own Wine prefix only), and serves DIR/root on three ports:
  tls          https with the CA's certificate
  self_signed  https with a self-signed "localhost" certificate nobody trusts
  plain        http
plus a "down" port where nothing listens. Paths are /<how>/<file> for a file in DIR/root:
  /files/F          the file
  /truncate/F       the full Content-Length, half the body, then the connection drops
  /hold/F           the file once DIR/root/release exists (a check that takes its time)
  /redirect-http/F  302 to the same file on the plain port
  /endless/F        the file's bytes again and again, without a Content-Length, until the
                    client goes
  /oversize/F       a Content-Length of 300 MiB, then the file's bytes again and again
  /trickle/F        the full Content-Length, then 16 bytes every 0.2 s
anything else is 404. Every request is appended to DIR/root/requests.log as
"<port name> <path>", and how many bytes of an endless body went out before the client left to
DIR/root/sent.log as "<port name> <path> <bytes>". When ready, the ports are written to DIR/ports.env as shell
assignments.
"""
import argparse
import http.server
import os
import socket
import ssl
import subprocess
import threading
import time

LOCK = threading.Lock()


def make_certificates(certs):
    os.makedirs(certs, exist_ok=True)

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    p = lambda name: os.path.join(certs, name)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"),
            "-days", "3", "-subj", "/CN=Quillet Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("x509", "-in", p("ca.pem"), "-outform", "DER", "-out", p("ca.der"))
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", p("server.key"), "-out", p("server.csr"),
            "-subj", "/CN=localhost")
    with open(p("server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n")
    openssl("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-out", p("server.pem"), "-days", "3", "-extfile", p("server.ext"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("self.key"), "-out", p("self.pem"),
            "-days", "3", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost")


def handler_for(name, root, ports):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with LOCK, open(os.path.join(root, "requests.log"), "a") as log:
                log.write(f"{name} {self.path} {time.time():.3f}\n")
            parts = self.path.split("/")
            if len(parts) != 3 or parts[0] != "" or parts[2] in ("", ".", "..") or "\\" in parts[2]:
                return self.send_error(404)
            how, file_name = parts[1], parts[2]
            path = os.path.join(root, file_name)
            if how == "redirect-http":
                self.send_response(302)
                self.send_header("Location", f"http://localhost:{ports['plain']}/files/{file_name}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if how == "hold":
                end = time.time() + 60
                while not os.path.exists(os.path.join(root, "release")) and time.time() < end:
                    time.sleep(0.05)
            if how not in ("files", "truncate", "hold", "endless", "oversize", "trickle") or not os.path.isfile(path):
                return self.send_error(404)
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if how == "oversize":
                self.send_header("Content-Length", str(300 * 1024 * 1024))
            elif how != "endless":
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if how in ("endless", "oversize", "trickle"):
                return self.stream(body, how)
            if how == "truncate":
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
                return
            self.wfile.write(body)

        # Writes until the client closes the connection (or for at most ten minutes).
        def stream(self, body, how):
            self.close_connection = True
            end = time.time() + 600
            offset = 0
            sent = 0
            try:
                while time.time() < end:
                    if how == "trickle":
                        piece = body[offset:offset + 16]
                        offset += len(piece)
                        if not piece:
                            return
                        self.wfile.write(piece)
                        self.wfile.flush()
                        sent += len(piece)
                        time.sleep(0.2)
                    else:
                        self.wfile.write(body or b"x")
                        sent += len(body or b"x")
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
            with LOCK, open(os.path.join(self.server.root, "sent.log"), "a") as log:
                log.write(f"{name} {self.path} {sent}\n")

    return Handler


def serve(name, root, ports, context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_for(name, root, ports))
    server.daemon_threads = True
    server.root = root
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    ports[name] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()


def tls_context(certs, cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(certs, cert), os.path.join(certs, key))
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    args = parser.parse_args()
    root = os.path.join(args.dir, "root")
    certs = os.path.join(args.dir, "certs")
    os.makedirs(root, exist_ok=True)
    make_certificates(certs)

    ports = {}
    serve("plain", root, ports)
    serve("tls", root, ports, tls_context(certs, "server.pem", "server.key"))
    serve("self_signed", root, ports, tls_context(certs, "self.pem", "self.key"))
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    ports["down"] = probe.getsockname()[1]
    probe.close()

    ready = os.path.join(args.dir, "ports.env")
    with open(ready + ".tmp", "w") as f:
        f.write(f"QUILLET_UPDATE_ROOT={root}\n")
        f.write(f"QUILLET_UPDATE_CA={os.path.join(certs, 'ca.der')}\n")
        for name, port in ports.items():
            f.write(f"QUILLET_UPDATE_{name.upper()}_PORT={port}\n")
    os.replace(ready + ".tmp", ready)
    threading.Event().wait()


if __name__ == "__main__":
    main()
