# A static file server for the filter update tests: serves ROOT on 127.0.0.1:PORT, waits
# DELAY seconds before each answer (so a test can press Abort during the download), and
# speaks TLS when given a certificate and its key. A file NAME.redirect beside where NAME would
# be makes the answer for NAME a redirect (302) to the address the file holds. An address with
# "?chunked" is answered in chunks, without a length. As a proxy: a request for a whole address
# is answered from its path, CONNECT opens a tunnel to the host and port asked for, and the log
# shows the Proxy-Authorization each request carried.
#   serve_update.py PORT ROOT DELAY [CERT KEY]
import functools
import http.server
import os
import select
import socket
import ssl
import sys
import time

port, root, delay = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_proxy_authorization(self):
        if "Proxy-Authorization" in self.headers:
            self.log_message("Proxy-Authorization: %s", self.headers["Proxy-Authorization"])

    def do_CONNECT(self):
        self.log_proxy_authorization()
        host, _, port = self.path.rpartition(":")
        with socket.create_connection((host, int(port)), timeout=10) as upstream:
            self.send_response(200, "Connection established")
            self.end_headers()
            self.wfile.flush()
            ends = [self.connection, upstream]
            while True:
                ready, _, _ = select.select(ends, [], [], 10)
                if not ready:
                    return
                for end in ready:
                    data = end.recv(65536)
                    if not data:
                        return
                    (upstream if end is self.connection else self.connection).sendall(data)

    def send_chunked(self):
        with open(self.translate_path(self.path), "rb") as f:
            body = f.read()
        self.protocol_version = "HTTP/1.1"
        self.close_connection = True
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        for at in range(0, len(body), 7):
            piece = body[at:at + 7]
            self.wfile.write(b"%x;piece=%d\r\n%s\r\n" % (len(piece), at, piece))
        self.wfile.write(b"0\r\n\r\n")

    def do_GET(self):
        time.sleep(delay)
        self.log_proxy_authorization()
        if self.path.startswith("http://"):
            self.path = "/" + self.path.split("/", 3)[3] if self.path.count("/") >= 3 else "/"
        redirect = self.translate_path(self.path) + ".redirect"
        if os.path.isfile(redirect):
            with open(redirect) as f:
                target = f.read().strip()
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.endswith("?chunked"):
            self.send_chunked()
            return
        super().do_GET()


server = http.server.HTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=root))
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
