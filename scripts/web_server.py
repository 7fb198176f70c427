#!/usr/bin/env python3
"""Serves the browser build's site folder (build-web/site: the page's files and nothing else) on
this machine: the precompressed copies (.br, .gz) the request's Accept-Encoding takes, the
WebAssembly type browsers need to compile while downloading, and validators (ETag) so that a
reload asks again but moves nothing when nothing changed.

Usage: web_server.py SITE_DIR [PORT] [--host HOST]   (port 0: any free one, printed)
       web_server.py --check-port PORT [--host HOST]  (says whether the port is free, and exits)
"""
import argparse
import email.utils
import errno
import http.server
import os
import sys
import threading
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
}
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))  # the smaller first
# The worker and the page's own address must never be taken from a cache unasked: they are how
# a new build is found. Everything else is checked again too (the names carry no version), but a
# 304 is all that moves.
CACHE_CONTROL = "no-cache"
ICON_CACHE_CONTROL = "public, max-age=86400"


def accepted(header):
    """The content codings a request's Accept-Encoding allows, with their weights."""
    weights = {}
    for part in (header or "").split(","):
        fields = part.strip().split(";")
        coding = fields[0].strip().lower()
        if not coding:
            continue
        q = 1.0
        for f in fields[1:]:
            k, _, v = f.strip().partition("=")
            if k.strip() == "q":
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        weights[coding] = q
    return weights


def choose_encoding(header, available):
    """The coding to send: the first of ENCODINGS that the request takes and that `available`
    holds; None for the file as it is."""
    weights = accepted(header)
    for coding, _ in ENCODINGS:
        if coding in available and weights.get(coding, weights.get("*", 0.0)) > 0:
            return coding
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "kelvarro-web"
    protocol_version = "HTTP/1.1"

    def log_request(self, code="-", size="-"):
        self.server.answered.append((urllib.parse.urlsplit(self.path).path, int(code)))
        super().log_request(code, size)

    def log_message(self, fmt, *args):
        if self.server.log:
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer(head=False)

    def file_for(self, path):
        """The site's file for a request path, or None: no folders, no dot files, no
        precompressed copy asked for by its own name, nothing outside the site."""
        parts = [p for p in urllib.parse.unquote(path).split("/") if p]
        if not parts or any(p.startswith(".") or "\\" in p for p in parts):
            return None
        if parts[-1].endswith((".br", ".gz")):
            return None
        full = os.path.join(self.server.root, *parts)
        if os.path.realpath(full) != full or not os.path.isfile(full):
            return None
        ext = os.path.splitext(full)[1]
        return full if ext in TYPES else None

    def answer(self, head):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/":
            self.send_response(302)
            self.send_header("Location", "/kelvarro.html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        full = self.file_for(path)
        if not full:
            self.send_error(404, "Not a file of the page")
            return
        stat = os.stat(full)
        # A copy older than its file is left out (config.json edited since the build, say).
        available = {coding: full + suffix for coding, suffix in ENCODINGS
                     if os.path.isfile(full + suffix) and os.stat(full + suffix).st_mtime >= stat.st_mtime}
        coding = choose_encoding(self.headers.get("Accept-Encoding"), available)
        body_path = available[coding] if coding else full
        body_stat = os.stat(body_path)
        etag = '"%x-%x%s"' % (stat.st_mtime_ns, stat.st_size, "-" + coding if coding else "")
        self.send_response(304 if etag in self.headers.get("If-None-Match", "") else 200)
        self.send_header("Content-Type", TYPES[os.path.splitext(full)[1]])
        self.send_header("Cache-Control",
                         ICON_CACHE_CONTROL if full.endswith(".png") else CACHE_CONTROL)
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("X-Content-Type-Options", "nosniff")
        if coding:
            self.send_header("Content-Encoding", coding)
        if etag in self.headers.get("If-None-Match", ""):
            self.end_headers()
            return
        self.send_header("Content-Length", str(body_stat.st_size))
        self.end_headers()
        if head:
            return
        with open(body_path, "rb") as f:
            while True:
                chunk = f.read(1 << 16)
                if not chunk:
                    break
                self.wfile.write(chunk)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, host="127.0.0.1", port=0, log=False):
        self.root = os.path.realpath(root)
        self.log = log
        self.answered = []  # (path, status) of every answer, for tests
        super().__init__((host, port), Handler)

    @property
    def port(self):
        return self.server_address[1]

    def start(self):
        """Serves on a thread of its own (for tests); shutdown() stops it."""
        threading.Thread(target=self.serve_forever, daemon=True).start()
        return self


def listen(site, host, port, log):
    """The server, or None when the port cannot be had (said on stderr)."""
    try:
        return Server(site, host, port, log=log)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print("web_server: port %d on %s is taken by another program; stop it or pick "
                  "another port (play-web.sh PORT)" % (port, host), file=sys.stderr)
        else:
            print("web_server: cannot listen on %s:%d: %s" % (host, port, e.strerror),
                  file=sys.stderr)
        return None


def main():
    parser = argparse.ArgumentParser(description="Serves the browser build's site folder.")
    parser.add_argument("site", nargs="?")
    parser.add_argument("port", nargs="?", type=int, default=8080)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--quiet", action="store_true", help="no line for each request")
    parser.add_argument("--check-port", type=int, metavar="PORT",
                        help="only say whether PORT is free (before a long build)")
    args = parser.parse_args()
    if args.check_port is not None:
        server = listen(os.getcwd(), args.host, args.check_port, False)
        if server:
            server.server_close()
        return 0 if server else 2
    if not args.site or not os.path.isfile(os.path.join(args.site, "kelvarro.html")):
        print("web_server: no kelvarro.html in %s (build it with scripts/build-web.sh)" % args.site,
              file=sys.stderr)
        return 2
    server = listen(args.site, args.host, args.port, not args.quiet)
    if not server:
        return 2
    print("Kelvarro in the browser: open http://%s:%d/kelvarro.html (Ctrl-C stops)" % (
        args.host, server.port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
