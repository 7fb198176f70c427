#!/usr/bin/env python3
"""scripts/web_server.py on a small site folder: what it serves and refuses, which compressed
copy it hands out for which Accept-Encoding, its types and validators, and a port already taken."""
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import web_server  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class WebServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        top = cls.tmp.name
        site = os.path.join(top, "site")
        cls.files = {"kelvarro.html": b"<html>page</html>", "kelvarro.wasm": b"\0asm-body",
                     "kelvarro.js": b"var js;", "icons/icon-192.png": b"\x89PNG-icon",
                     "CMakeCache.txt": b"build settings", ".secret.js": b"hidden"}
        for name, data in cls.files.items():
            write(os.path.join(site, name), data)
        write(os.path.join(site, "kelvarro.wasm.br"), b"BROTLI")
        write(os.path.join(site, "kelvarro.wasm.gz"), b"GZIP")
        write(os.path.join(site, "kelvarro.js.gz"), b"GZIP-JS")
        write(os.path.join(top, "outside.js"), b"not the page's")
        os.symlink(os.path.join(top, "outside.js"), os.path.join(site, "linked.js"))
        # A copy older than its file (the file edited since the build) is no copy of it.
        write(os.path.join(site, "kelvarro.html.gz"), b"STALE")
        past = os.path.getmtime(os.path.join(site, "kelvarro.html")) - 60
        os.utime(os.path.join(site, "kelvarro.html.gz"), (past, past))
        cls.server = web_server.Server(site).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.tmp.cleanup()

    def get(self, path, headers=None, method="GET"):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=10)
        conn.request(method, path, headers=headers or {})
        r = conn.getresponse()
        body = r.read()
        conn.close()
        return r, body

    def test_serves_the_page_files_and_nothing_else(self):
        cases = [
            ("/kelvarro.html", 200), ("/kelvarro.html?service=http://x/", 200),
            ("/icons/icon-192.png", 200),
            ("/CMakeCache.txt", 404),  # not a kind of file a page is made of
            ("/.secret.js", 404), ("/icons/", 404), ("/icons", 404),
            ("/../outside.js", 404), ("/%2e%2e/outside.js", 404), ("/linked.js", 404),
            ("/kelvarro.wasm.br", 404),  # the copies go out only as encodings of their file
            ("/missing.js", 404),
        ]
        for path, status in cases:
            r, body = self.get(path, {"Accept-Encoding": "identity"})
            self.assertEqual(r.status, status, path)
            if status == 200:
                self.assertEqual(body, self.files[path.split("?")[0][1:]], path)
        r, _ = self.get("/")
        self.assertEqual((r.status, r.getheader("Location")), (302, "/kelvarro.html"))

    def test_encoding_follows_accept_encoding(self):
        cases = [
            ("br, gzip", "br", b"BROTLI"), ("gzip, deflate, br", "br", b"BROTLI"),
            ("gzip", "gzip", b"GZIP"), ("br;q=0, gzip", "gzip", b"GZIP"),
            ("*", "br", b"BROTLI"), ("*, br;q=0", "gzip", b"GZIP"),
            ("identity", None, b"\0asm-body"), ("", None, b"\0asm-body"),
            ("gzip;q=0.0, br;q=0", None, b"\0asm-body"),
        ]
        for accept, coding, body in cases:
            r, got = self.get("/kelvarro.wasm", {"Accept-Encoding": accept})
            self.assertEqual((r.getheader("Content-Encoding"), got), (coding, body), accept)
            self.assertEqual(r.getheader("Content-Type"), "application/wasm")
            self.assertEqual(r.getheader("Vary"), "Accept-Encoding")
            self.assertEqual(int(r.getheader("Content-Length")), len(body))
        # Only the copies that exist: the script has gzip alone, the page a stale one.
        r, got = self.get("/kelvarro.js", {"Accept-Encoding": "br, gzip"})
        self.assertEqual((r.getheader("Content-Encoding"), got), ("gzip", b"GZIP-JS"))
        r, got = self.get("/kelvarro.html", {"Accept-Encoding": "gzip"})
        self.assertEqual((r.getheader("Content-Encoding"), got), (None, self.files["kelvarro.html"]))

    def test_types_and_validators(self):
        types = {"/kelvarro.html": "text/html", "/kelvarro.js": "text/javascript",
                 "/icons/icon-192.png": "image/png"}
        for path, kind in types.items():
            r, _ = self.get(path)
            self.assertTrue(r.getheader("Content-Type").startswith(kind), path)
            self.assertTrue(r.getheader("Cache-Control"), path)
        r, _ = self.get("/kelvarro.wasm", {"Accept-Encoding": "br"})
        self.assertEqual(r.getheader("Cache-Control"), "no-cache")
        etag = r.getheader("ETag")
        again, body = self.get("/kelvarro.wasm", {"Accept-Encoding": "br", "If-None-Match": etag})
        self.assertEqual((again.status, body), (304, b""))
        # Another encoding is another body: its validator differs, so no 304 for it.
        other, body = self.get("/kelvarro.wasm", {"Accept-Encoding": "gzip", "If-None-Match": etag})
        self.assertEqual((other.status, body), (200, b"GZIP"))
        head, body = self.get("/kelvarro.wasm", {"Accept-Encoding": "br"}, method="HEAD")
        self.assertEqual((head.status, body, head.getheader("Content-Length")), (200, b"", "6"))

    def test_a_port_already_taken_is_a_clear_error(self):
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen()
        try:
            port = holder.getsockname()[1]
            program = [sys.executable, os.path.join(ROOT, "scripts", "web_server.py")]
            # Serving, and the check play-web.sh makes before it builds.
            runs = [subprocess.run(program + args, capture_output=True, text=True, timeout=20)
                    for args in ([os.path.join(self.tmp.name, "site"), str(port)],
                                 ["--check-port", str(port)])]
        finally:
            holder.close()
        for run in runs:
            self.assertNotEqual(run.returncode, 0, run.args)
            self.assertIn("port %d" % port, run.stderr)
            self.assertIn("taken", run.stderr)
            self.assertNotIn("open http", run.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=1)
