#!/usr/bin/env python3
"""web/make_site.py on a stand-in build: what goes into the served folder, the compressed copies,
the worker's cache name (new exactly when a kept file changes), and config.json left as edited."""
import gzip
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAKE_SITE = os.path.join(ROOT, "web", "make_site.py")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class MakeSiteTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        top = self.tmp.name
        self.build, self.icons = os.path.join(top, "build"), os.path.join(top, "icons")
        self.site = os.path.join(top, "build", "site")
        for ext in (".html", ".js", ".wasm", ".data"):
            write(os.path.join(self.build, "kelvarro" + ext), b"kelvarro" + ext.encode() * 200)
        write(os.path.join(self.build, "CMakeCache.txt"), b"not for the web")
        write(os.path.join(self.build, "compile_commands.json"), b"[]")
        for name in ("icon-192.png", "icon-512.png", "favicon.png"):
            write(os.path.join(self.icons, name), b"\x89PNG " + name.encode())

    def tearDown(self):
        self.tmp.cleanup()

    def make(self):
        subprocess.run([sys.executable, MAKE_SITE, self.build, "kelvarro", self.site, self.icons,
                        os.path.join(ROOT, "web")], check=True)

    def cache_name(self):
        return re.search(r"const CACHE = '([^']+)'", read(os.path.join(self.site, "sw.js")).decode()).group(1)

    def test_the_site_holds_the_page_and_its_compressed_copies_only(self):
        self.make()
        found = sorted(os.path.relpath(os.path.join(d, f), self.site)
                       for d, _, files in os.walk(self.site) for f in files)
        served = [f for f in found if not f.endswith((".gz", ".br"))]
        self.assertEqual(served, sorted([
            "config.json", "icons/favicon.png", "icons/icon-192.png", "icons/icon-512.png",
            "kelvarro.data", "kelvarro.html", "kelvarro.js", "kelvarro.wasm",
            "manifest.webmanifest", "sw.js"]))
        for name in ("kelvarro.html", "kelvarro.js", "kelvarro.wasm", "kelvarro.data", "sw.js",
                     "manifest.webmanifest"):
            path = os.path.join(self.site, name)
            self.assertEqual(gzip.decompress(read(path + ".gz")), read(path), name)
            unpacked = subprocess.run(["brotli", "-d", "-c", path + ".br"], capture_output=True,
                                      check=True).stdout
            self.assertEqual(unpacked, read(path), name)
        manifest = json.loads(read(os.path.join(self.site, "manifest.webmanifest")))
        self.assertEqual((manifest["display"], manifest["orientation"]), ("fullscreen", "landscape"))
        for icon in manifest["icons"]:
            self.assertTrue(os.path.isfile(os.path.join(self.site, icon["src"])), icon)
        # The worker keeps what the page needs, each of them a file of the site.
        kept = json.loads(re.search(r"const FILES = (\[.*\]);",
                                    read(os.path.join(self.site, "sw.js")).decode()).group(1))
        self.assertIn("kelvarro.wasm", kept)
        self.assertNotIn("config.json", kept)  # the player's, fetched fresh
        for name in kept:
            self.assertTrue(os.path.isfile(os.path.join(self.site, name)), name)

    def test_the_cache_is_new_exactly_when_a_kept_file_changes(self):
        self.make()
        first = self.cache_name()
        self.assertTrue(first.startswith("kelvarro-"))
        self.make()
        self.assertEqual(self.cache_name(), first, "an unchanged build renamed the cache")
        for changed in (os.path.join(self.build, "kelvarro.wasm"),
                        os.path.join(self.icons, "icon-192.png")):
            write(changed, read(changed) + b"!")
            before = self.cache_name()
            self.make()
            self.assertNotEqual(self.cache_name(), before, changed)
        # A stale compressed copy is made again.
        wasm = os.path.join(self.site, "kelvarro.wasm")
        self.assertEqual(gzip.decompress(read(wasm + ".gz")), read(wasm))

    def test_config_json_is_the_players(self):
        self.make()
        config = os.path.join(self.site, "config.json")
        self.assertEqual(json.loads(read(config)), {"service": ""})
        write(config, b'{"service": "https://scores.example/"}')
        self.make()
        self.assertEqual(json.loads(read(config)), {"service": "https://scores.example/"})


if __name__ == "__main__":
    unittest.main(verbosity=1)
