#!/usr/bin/env python3
"""Gathers a page into the folder that is served, and nothing else: the page's .html, .js, .wasm
and .data, the app manifest, its icons and the favicon, the service worker, config.json, each
with Brotli (.br) and gzip (.gz) copies for the server to hand out as they are asked for.

The service worker's cache is named after the contents of the page's files, so every build that
changes them gets a new cache and the old one is dropped when the new worker takes over.

Usage: make_site.py BUILD_DIR PAGE SITE_DIR ICON_DIR WEB_SOURCE_DIR
       make_site.py --page-only BUILD_DIR PAGE SITE_DIR   (a further page beside the game's, such
                    as the frame-rate page: its own files only, outside the worker's cache)
"""
import gzip
import hashlib
import json
import os
import shutil
import subprocess
import sys

PAGE_PARTS = (".html", ".js", ".wasm", ".data")
ICONS = ("icon-192.png", "icon-512.png", "favicon.png")
THEME = "#0b3d1c"  # the loading screen's green, under the status bar of an installed page
# config.json stays as it is: the player edits it, and a copy would go stale.
COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest")


def manifest(page):
    return {
        "name": "Kelvarro",
        "short_name": "Kelvarro",
        "description": "Arcade soccer: kick the balls past the goalie.",
        "start_url": "./%s.html" % page,
        "scope": "./",
        "id": "./%s.html" % page,
        "display": "fullscreen",
        "orientation": "landscape",
        "background_color": THEME,
        "theme_color": THEME,
        # Drawn full-bleed with the picture inside the middle 80%, so launchers may cut it too.
        "icons": [{"src": "icons/" + name, "sizes": size, "type": "image/png", "purpose": purpose}
                  for name, size in (("icon-192.png", "192x192"), ("icon-512.png", "512x512"))
                  for purpose in ("any", "maskable")],
    }


def build_name(site, files):
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0")
        with open(os.path.join(site, name), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    return "kelvarro-" + digest.hexdigest()[:16]


def write_if_changed(path, data):
    """Leaves an unchanged file alone, so its date (and the server's validators) stay put."""
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def copy_if_changed(source, target):
    with open(source, "rb") as f:
        write_if_changed(target, f.read())


def compress(path):
    """path.gz and path.br beside path, remade only when path is newer."""
    for suffix, make in ((".gz", gzip_file), (".br", brotli_file)):
        out = path + suffix
        if not os.path.exists(out) or os.path.getmtime(out) < os.path.getmtime(path):
            make(path, out)


def gzip_file(path, out):
    with open(path, "rb") as f:
        data = f.read()
    with open(out + ".tmp", "wb") as f:
        f.write(gzip.compress(data, compresslevel=9, mtime=0))
    os.replace(out + ".tmp", out)


def brotli_file(path, out):
    # The best quality takes about 3 s a megabyte: worth it on the page's few small files, not on
    # a large data file, where it saves a tenth for half a minute of every build.
    quality = 11 if os.path.getsize(path) <= 4 << 20 else 9
    subprocess.run(["brotli", "--force", "--quality=%d" % quality, "--output=" + out + ".tmp",
                    path], check=True)
    os.replace(out + ".tmp", out)


def compress_all(site):
    for name in os.listdir(site):
        if name.endswith(COMPRESSED) or name == "sw.js":
            compress(os.path.join(site, name))


def main():
    args = sys.argv[1:]
    page_only = args[:1] == ["--page-only"]
    if page_only:
        args = args[1:]
    build, page, site = args[:3]
    os.makedirs(os.path.join(site, "icons"), exist_ok=True)
    for ext in PAGE_PARTS:
        copy_if_changed(os.path.join(build, page + ext), os.path.join(site, page + ext))
    if page_only:
        compress_all(site)
        return
    icons, source = args[3:5]
    for name in ICONS:
        copy_if_changed(os.path.join(icons, name), os.path.join(site, "icons", name))
    write_if_changed(os.path.join(site, "manifest.webmanifest"),
                     (json.dumps(manifest(page), indent=2) + "\n").encode())
    # The player's own choices, kept across builds; the page reads it at every start.
    config = os.path.join(site, "config.json")
    if not os.path.exists(config):
        with open(config, "w") as f:
            f.write('{\n  "service": ""\n}\n')

    kept = [page + ext for ext in PAGE_PARTS] + ["manifest.webmanifest"] + \
        ["icons/" + name for name in ICONS]
    name = build_name(site, kept)
    with open(os.path.join(source, "service_worker.js")) as f:
        worker = f.read()
    worker = worker.replace("@CACHE@", name).replace("@FILES@", json.dumps(kept))
    write_if_changed(os.path.join(site, "sw.js"), worker.encode())
    compress_all(site)


if __name__ == "__main__":
    main()
