#!/usr/bin/env python3
"""The browser build in headless Chromium, played as a first-time player would: the chooser, a
touch on the German flag (which starts the sound), the preload ("Lade"), the menu, a touch on
play, the match, a kick held and released, Escape for the pause; then a reload, which must find
the saved options (no chooser again); then, with a kelvarro-scores of its own on the build's
port, the page against the service (see against_service).

Each browser screenshot is compared with the headless driver's own pictures of the same screens,
taken first from the same build's kelvarro-sim: a screen counts as drawn when its screenshot is
nearer to its own reference than to any other. The driver also tells where to touch.

Usage: browser_smoke.py WEB_BUILD_DIR SIM [--shots DIR] [--measure]
"""
import argparse
import functools
import gzip
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
import png  # noqa: E402

WIDTH, HEIGHT = 960, 540
SERVICE_PORT = 8642  # the build's scoreServiceBase
SCREENS = ("chooser", "lade", "menu", "match", "pause")
# A shot shows a screen when it is nearer to the screen's reference than this share of the way
# from a black frame to it: a blank canvas or the page's loading bar never passes, even for the
# mostly black preload screen, while the browser's drawing matches the driver's within a few
# hundredths.
NEAR_SHARE = 0.4


def fail(what):
    print("FAILED:", what)
    sys.exit(1)


def objects_of(line):
    return json.loads(line)["objects"]


def centre(objects, image_prefix):
    for o in objects:
        if o.get("image", "").startswith(image_prefix):
            return o["x"], o["y"]
    fail("no %s on the screen: %s" % (image_prefix, [o.get("image", o.get("text")) for o in objects]))


def references(sim, out, work):
    """Runs the driver through the same steps; returns where to touch and the reference shots."""
    docs = tempfile.mkdtemp(prefix="ref-docs-", dir=work)
    proc = subprocess.Popen([sim, "--docs", docs], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)

    def send(*lines):
        for line in lines:
            proc.stdin.write(line + "\n")
        proc.stdin.flush()

    def ask(line):
        send(line)
        return proc.stdout.readline()

    shot = lambda name: os.path.join(out, "reference-%s.png" % name)  # noqa: E731
    flag = centre(objects_of(ask("objects")), "flag_de")
    send("shot " + shot("chooser"), "tap %d %d" % flag, "wait 1500", "shot " + shot("lade"))
    def wait_for_scene(scene, within_ms):
        for _ in range(within_ms // 250):
            if json.loads(ask("dump"))["scene"] == scene:
                return
            send("wait 250")
        fail("the driver did not reach %s within %d ms" % (scene, within_ms))

    wait_for_scene("menu", 10000)
    send("wait 1500")  # the cross-fade and the menu's entrance
    play = centre(objects_of(ask("objects")), "button-play")
    send("shot " + shot("menu"), "tap %d %d" % play)
    wait_for_scene("level1", 20000)
    send("wait 2000")  # the walk-in
    leg = centre(objects_of(ask("objects")), "leg-")
    pitch = (480, 300)
    send("shot " + shot("match"), "down %d %d" % pitch, "wait 400", "shot " + shot("hold"),
         "up %d %d" % pitch, "wait 150", "shot " + shot("kick"), "wait 1000", "key back",
         "wait 600", "shot " + shot("pause"), "quit")
    proc.stdin.close()
    proc.wait(timeout=60)
    if proc.returncode != 0:
        fail("kelvarro-sim exited with %d" % proc.returncode)
    thumbs = {name: png.thumbnail(open(shot(name), "rb").read())
              for name in SCREENS + ("hold", "kick")}
    black = [(0, 0, 0)] * len(thumbs["chooser"])
    blank = {name: png.distance(black, thumbs[name]) for name in SCREENS}  # the candidates
    return {"flag": flag, "play": play, "pitch": pitch, "leg": leg, "thumbs": thumbs,
            "blank": blank, "dir": out}


def add_reference(refs, name, path):
    refs["thumbs"][name] = png.thumbnail(open(path, "rb").read())
    black = [(0, 0, 0)] * len(refs["thumbs"][name])
    refs["blank"][name] = png.distance(black, refs["thumbs"][name])


def start_service(sim, work):
    """A kelvarro-scores of our own on the build's port, announcing a newer version; None where
    there is none or the port is taken (by a service that is not ours to read)."""
    program = os.path.join(os.path.dirname(os.path.abspath(sim)), "kelvarro-scores")
    if not os.access(program, os.X_OK):
        return None, "no kelvarro-scores beside kelvarro-sim"
    try:  # someone else's service there would take the page's requests
        socket.create_connection(("127.0.0.1", SERVICE_PORT), timeout=1).close()
        return None, "another program answers on port %d" % SERVICE_PORT
    except OSError:
        pass
    log = open(os.path.join(work, "service.log"), "w")
    proc = subprocess.Popen([program, "--port", str(SERVICE_PORT), "--db",
                             os.path.join(work, "scores.sqlite"), "--version-android", "243",
                             "--version-ios", "243"], stdout=log, stderr=subprocess.STDOUT)
    for _ in range(200):
        if "listening" in open(log.name).read():
            return proc, log.name
        if proc.poll() is not None:  # the port still held by closing connections, say
            return None, "kelvarro-scores did not start: " + open(log.name).read().strip()
        time.sleep(0.05)
    proc.kill()
    fail("kelvarro-scores did not start: " + open(log.name).read())


def update_reference(sim, shots, flag, work):
    """The driver's first run against the service: the menu with the new-version notice."""
    docs = tempfile.mkdtemp(prefix="ref-docs-", dir=work)
    path = os.path.join(shots, "reference-update.png")
    script = "tap %d %d\nwait 8000\ndump\nobjects\nshot %s\nquit\n" % (flag[0], flag[1], path)
    out = subprocess.run([sim, "--docs", docs, "--service", "http://127.0.0.1:%d/" % SERVICE_PORT],
                         input=script, capture_output=True, text=True, timeout=60).stdout
    lines = out.splitlines()
    if json.loads(lines[0])["overlays"] != ["update"]:
        fail("the driver shows no new-version notice against the service: " + out[:300])
    objects = objects_of(lines[1])
    return path, centre(objects, "button-go_"), centre(objects, "button-nah_")


def serve(directory):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(Quiet, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def classify(thumb, refs):
    dists = {name: png.distance(thumb, refs["thumbs"][name]) for name in refs["blank"]}
    best = min(dists, key=dists.get)
    return (best if dists[best] < NEAR_SHARE * refs["blank"][best] else None), dists


def leg_region(thumb, leg):
    """The cells around the striker's leg at rest, where a swing shows."""
    cols, lines = 96, 54
    x0, x1 = int((leg[0] - 60) * cols / WIDTH), int((leg[0] + 140) * cols / WIDTH)
    y0, y1 = int((leg[1] - 140) * lines / HEIGHT), int((leg[1] + 120) * lines / HEIGHT)
    return [thumb[y * cols + x] for y in range(max(y0, 0), min(y1, lines))
            for x in range(max(x0, 0), min(x1, cols))]


class Session:
    def __init__(self, browser, refs, shots, clip=None):
        """`clip`: the part of the page that the screens are told apart by (Browser.screenshot)."""
        self.b, self.refs, self.shots, self.clip = browser, refs, shots, clip
        self.seen = []

    def shot(self, name):
        """The screenshot's PNG, kept when asked to."""
        data = self.b.screenshot(self.clip)
        if self.shots:
            with open(os.path.join(self.shots, name + ".png"), "wb") as f:
                f.write(data)
        return data

    def wait_for(self, screen, timeout, name=None):
        """Screenshots until one shows `screen`; returns its thumbnail. Every other screen seen
        on the way is remembered in order."""
        deadline = time.monotonic() + timeout
        while True:
            thumb = png.thumbnail(self.shot(name or screen))
            got, dists = classify(thumb, self.refs)
            if not self.seen or self.seen[-1] != got:
                self.seen.append(got)
            if got == screen:
                return thumb
            if time.monotonic() > deadline:
                fail("%s not drawn within %d s; last shot looked like %s %s; console: %s" % (
                    screen, timeout, got, {k: round(v, 1) for k, v in dists.items()},
                    self.b.console[-10:]))
            time.sleep(0.2)

    def touch(self, where, hold_s=0.1):
        self.b.mouse("mouseMoved", *where)
        self.b.mouse("mousePressed", *where)
        time.sleep(hold_s)
        self.b.mouse("mouseReleased", *where)

    def finger(self, where, hold_s=0.1):
        """A touch screen's tap (the other taps are the mouse's: both reach the game)."""
        self.b.touch("touchStart", *where)
        time.sleep(hold_s)
        self.b.touch("touchEnd", *where)

    def frames(self):
        return self.b.evaluate("Module._kelvarro_frame_count ? Module._kelvarro_frame_count() : 0")


# The player has named himself: his options record in the page's IndexedDB says so. Run on a
# page of the game's origin that is not the game, so no copy of the game's overwrites it.
NAME_SCRIPT = """new Promise((done, fail) => {
  const open = indexedDB.open('/docs');
  open.onerror = () => fail('no IndexedDB /docs');
  open.onsuccess = () => {
    const db = open.result;
    const tx = db.transaction(['FILE_DATA'], 'readwrite');
    const store = tx.objectStore('FILE_DATA');
    const key = '/docs/options.kelvarro';
    const get = store.get(key);
    get.onsuccess = () => {
      const entry = get.result;
      const text = new TextDecoder().decode(entry.contents);
      entry.contents = new TextEncoder().encode(text.replace('username=*none,', 'username=%s,'));
      entry.timestamp = new Date();
      store.put(entry, key);
    };
    tx.oncomplete = () => { db.close(); done(true); };
    tx.onerror = () => fail('not written');
  };
})"""
PLAYER = "WebTester"


def against_service(s, url, sim, work, shots):
    """A page from another origin (its own, empty IndexedDB: a first run again) talks to a
    kelvarro-scores on loopback through the browser's fetch and the service's CORS header: the
    version check shows the notice its answer calls for, whose button opens the store in a new
    tab; then, named, the player loses a match and the page uploads the score, signed with our
    own MD5, which the service (OpenSSL's MD5) accepts. Returns what was checked, or None."""
    service, log = start_service(sim, work)
    if not service:
        print("browser test: the score service part skipped: " + log)
        return None
    browser = s.b
    requests = lambda path: open(log).read().count("GET /" + path)  # noqa: E731
    try:
        path, get, later = update_reference(sim, shots, s.refs["flag"], work)
        add_reference(s.refs, "update", path)
        asked = requests("checkupdate.php")
        browser.navigate(url)
        s.wait_for("chooser", 60, name="service-chooser")
        s.touch(s.refs["flag"])
        s.wait_for("update", 30, name="service-update")
        if requests("checkupdate.php") != asked + 1:
            fail("the service saw no request from the page: " + open(log).read()[-500:])
        time.sleep(1.0)  # the notice's buttons take touches once it stands
        tabs = browser.new_tabs()
        s.touch(get)
        opened = browser.wait_new_tab(tabs, 10)
        if not opened or "details?id=" not in opened:
            fail("no new tab with the store's page: %r" % opened)

        browser.navigate(url.rsplit("/", 1)[0] + "/")  # the same origin, without the game
        time.sleep(1.0)  # the game's last copy to IndexedDB, as it left, has landed
        if not browser.evaluate_async(NAME_SCRIPT % PLAYER):
            fail("the options record in IndexedDB could not be changed")
        browser.navigate(url)
        s.wait_for("lade", 30, name="service-named")
        # Not answered yet, the notice comes again; "later" leaves it for this run.
        s.wait_for("update", 30, name="service-named")
        time.sleep(1.0)
        s.touch(later)
        s.wait_for("menu", 10, name="service-named")
        time.sleep(1.0)
        s.touch(s.refs["play"])
        s.wait_for("match", 20, name="service-match")
        time.sleep(2.0)
        # Touches let go at once: the weakest kicks, which miss, until the lives are gone and
        # the score goes up.
        deadline = time.monotonic() + 150
        while requests("addscore.php") == 0:
            if time.monotonic() > deadline:
                s.shot("service-play")
                fail("no score upload within 150 s of play: " + open(log).read()[-500:])
            s.touch(s.refs["pitch"], hold_s=0)
            time.sleep(3.0)  # a kick each time a ball can be there
        time.sleep(1.5)
        s.shot("service-gameover")
        uploads = [l for l in open(log).read().splitlines() if "GET /addscore.php" in l]
        if not any(" 200 " in l and l.endswith(" " + PLAYER) for l in uploads):
            fail("the service refused the page's upload: %s" % uploads)
        return "the score service (version check, score upload), a new tab"
    finally:
        service.terminate()
        service.wait(timeout=10)


# A phone held sideways: its screen in CSS pixels, and 3 device pixels to each.
PHONE_WIDTH, PHONE_HEIGHT, PHONE_SCALE = 844, 390, 3
# The chooser's "Deutsch", in canvas units: text the game draws itself, at the screen's scale.
TEXT_BOX = (560, 310, 700, 362)
# Text drawn at the screen's pixels is at least this much sharper than the same text enlarged.
SHARPER = 1.2


def canvas_pixels(browser, ratio):
    """The canvas's pixels and CSS size; fails unless it has `ratio` pixels to each CSS pixel."""
    pixels = browser.evaluate("[canvas.width, canvas.height, canvas.clientWidth, "
                              "canvas.clientHeight, devicePixelRatio]")
    want = [int(pixels[2] * ratio), int(pixels[3] * ratio)]
    if pixels[:2] != want:
        fail("the canvas has %dx%d pixels for %sx%s CSS pixels at ratio %s, not %dx%d" % (
            tuple(pixels) + tuple(want)))
    return pixels


def check_pixel_density(url, refs, shots):
    """On a phone's screen (844x390 CSS pixels, 3 device pixels each, a fresh profile) the canvas
    has a device pixel for every pixel it shows, the game's text is drawn at that density (sharper
    than the driver's picture of it enlarged, as a canvas at CSS size looked), and a finger
    on the German flag, in CSS pixels on the letter-boxed game, lands on the flag. Moved to
    screens of ratio 2 and 4, the canvas follows with 2 and 3 pixels (3 at most)."""
    browser = cdp.Browser(PHONE_WIDTH, PHONE_HEIGHT)
    try:
        browser.open_page(scale=PHONE_SCALE, mobile=True)
        # The 960x540 canvas letter-boxed into the screen, in CSS pixels.
        scale = min(PHONE_WIDTH / WIDTH, PHONE_HEIGHT / HEIGHT)
        left, top = (PHONE_WIDTH - WIDTH * scale) / 2, (PHONE_HEIGHT - HEIGHT * scale) / 2
        css = lambda x, y: (left + x * scale, top + y * scale)  # noqa: E731
        # The screens are told apart by the game's area at the driver's 960x540.
        s = Session(browser, refs, shots,
                    (left, top, WIDTH * scale, HEIGHT * scale, 1 / (scale * PHONE_SCALE)))
        browser.navigate(url)
        s.wait_for("chooser", 60, name="dense-chooser")
        pixels = canvas_pixels(browser, PHONE_SCALE)

        x0, y0 = css(TEXT_BOX[0], TEXT_BOX[1])
        x1, y1 = css(TEXT_BOX[2], TEXT_BOX[3])
        text = browser.screenshot((x0, y0, x1 - x0, y1 - y0, 1))
        if shots:
            with open(os.path.join(shots, "dense-text.png"), "wb") as f:
                f.write(text)
        got = png.sharpness(*png.luma(text))
        # The same text as a canvas at CSS size showed it: the driver's, enlarged by the browser.
        reference = os.path.join(refs["dir"], "reference-chooser.png")
        w, h, values = png.luma(open(reference, "rb").read())
        box = [values[y * w + x] for y in range(TEXT_BOX[1], TEXT_BOX[3])
               for x in range(TEXT_BOX[0], TEXT_BOX[2])]
        blurred = png.sharpness(*png.upscaled(TEXT_BOX[2] - TEXT_BOX[0], TEXT_BOX[3] - TEXT_BOX[1],
                                              box, scale * PHONE_SCALE))
        # Drawn at the screen's pixels it measures about 0.20, enlarged about 0.15.
        if got < SHARPER * blurred:
            fail("the text at ratio %d is blurred: sharpness %.3f, enlarged from CSS size %.3f" % (
                PHONE_SCALE, got, blurred))

        s.finger(css(*refs["flag"]))
        s.wait_for("lade", 10, name="dense-lade")

        # The page moved to another screen: the canvas follows its ratio, up to 3.
        for ratio, drawn in ((2, 2), (4, 3)):
            browser.call("Emulation.setDeviceMetricsOverride",
                         {"width": PHONE_WIDTH, "height": PHONE_HEIGHT, "deviceScaleFactor": ratio,
                          "mobile": True})
            deadline = time.monotonic() + 5
            while browser.evaluate("canvas.width") != int(PHONE_WIDTH * drawn):
                if time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            canvas_pixels(browser, drawn)
        return "the canvas at %dx%d pixels for a %dx%d screen at ratio %d, text sharpness %.3f " \
               "(enlarged from CSS size %.3f)" % (pixels[0], pixels[1], PHONE_WIDTH, PHONE_HEIGHT,
                                                  PHONE_SCALE, got, blurred)
    finally:
        browser.close()


RATE_SCRIPT = """new Promise(done => {
  const frames = Module._kelvarro_frame_count(), busy = Module._kelvarro_busy_ms();
  const start = performance.now();
  let shown = 0, last = start, longest = 0;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (now - start < 5000) { shown++; requestAnimationFrame(tick); return; }
    const s = (now - start) / 1000;
    const games = Module._kelvarro_frame_count() - frames;
    done([games / s, shown / s, (Module._kelvarro_busy_ms() - busy) / games, longest]);
  };
  requestAnimationFrame(tick);
})"""
# A slow phone: the page's main thread this many times slower.
SLOW_PHONE = 6


def measure_rates(browser):
    """Game frames and display frames per second over five seconds of the page as it is, the
    loop's milliseconds per game frame (updating and drawing) and the longest display frame."""
    return browser.evaluate_async(RATE_SCRIPT)


AUDIO_STATE = "Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'"
# The loudest sample the page's mixer hands the browser over a second.
AUDIO_PEAK = """new Promise(done => {
  const node = Module.SDL2.audio.scriptProcessorNode, mix = node.onaudioprocess;
  let peak = 0;
  node.onaudioprocess = function (e) {
    mix.call(this, e);
    for (let c = 0; c < e.outputBuffer.numberOfChannels; c++)
      for (const v of e.outputBuffer.getChannelData(c)) peak = Math.max(peak, Math.abs(v));
  };
  setTimeout(() => { node.onaudioprocess = mix; done(peak); }, 1000);
})"""


def first_visit_sizes(web, urls):
    """The files a first visit fetched, as they are and with gzip and Brotli at their highest
    levels (what a compressing server sends): the totals, then each kind of file."""
    files = set()
    for url in urls:
        path = os.path.join(web, urllib.parse.urlsplit(url).path.lstrip("/"))
        if os.path.isfile(path):
            files.add(path)
    codings = {"uncompressed": lambda data, f: len(data),
               "gzip": lambda data, f: len(gzip.compress(data, 9))}
    if shutil.which("brotli"):
        codings["brotli"] = lambda data, f: len(subprocess.run(
            ["brotli", "-c", "-q", "11", f], check=True, capture_output=True).stdout)
    kinds = {}
    for f in sorted(files):
        data = open(f, "rb").read()
        sizes = kinds.setdefault(os.path.splitext(f)[1].lstrip(".") or f, [0] * len(codings))
        for i, size in enumerate(codings.values()):
            sizes[i] += size(data, f)
    totals = [sum(sizes[i] for sizes in kinds.values()) for i in range(len(codings))]
    mb = lambda sizes: " / ".join("%.2f" % (v / 1e6) for v in sizes)
    return "%s MB (%s); %s" % (mb(totals), " / ".join(codings), ", ".join(
        "%s %s" % (kind, mb(sizes)) for kind, sizes in
        sorted(kinds.items(), key=lambda item: -item[1][0])))


def page_errors(browser):
    # A file the page's data lacks (an image under the name it is packed as, say) is reported
    # and drawn as a placeholder: an error too.
    return [c for c in browser.console if c.startswith("exception") or "Aborted" in c or
            "missing asset" in c or "missing below" in c]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web")
    parser.add_argument("sim")
    parser.add_argument("--shots", help="keep the browser's screenshots here")
    parser.add_argument("--measure", action="store_true",
                        help="also print the page's size, the time to the chooser, frame rates")
    args = parser.parse_args()
    page = os.path.join(args.web, "kelvarro.html")
    if not os.path.exists(page):
        fail("no %s: build it with scripts/build-web.sh" % page)
    work = tempfile.mkdtemp(prefix="kelvarro-web-smoke-")
    try:
        run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(args, work):
    shots = args.shots or work
    os.makedirs(shots, exist_ok=True)
    refs = references(args.sim, shots, work)
    server = serve(args.web)
    url = "http://127.0.0.1:%d/kelvarro.html" % server.server_address[1]
    browser = cdp.Browser(WIDTH, HEIGHT)
    try:
        browser.open_page()
        browser.call("Network.enable")
        s = Session(browser, refs, args.shots)
        started = time.monotonic()
        browser.navigate(url)
        s.wait_for("chooser", 60)
        to_chooser = time.monotonic() - started
        first_visit = browser.wire_bytes()
        browser.call("Network.disable")
        # The loading bar counted both files the page waited for, to their last byte.
        counted = browser.evaluate("Module.loadingFiles") or {}
        for name in ("wasm", "data"):
            got = counted.get(name)
            if not got or not 0 < got["loaded"] == got["total"]:
                fail("the loading bar did not count the %s whole: %s" % (name, counted))

        # Browsers hold sound back until the player touches the page; the first touch starts it.
        if browser.evaluate(AUDIO_STATE) != "suspended":
            fail("sound before any touch: %r (the browser's autoplay policy?)" %
                 browser.evaluate(AUDIO_STATE))
        s.finger(refs["flag"])
        time.sleep(0.3)
        if browser.evaluate(AUDIO_STATE) != "running":
            fail("sound did not start with the first touch: %r" % browser.evaluate(AUDIO_STATE))
        s.wait_for("lade", 10)
        s.wait_for("menu", 20)
        time.sleep(1.0)  # the cross-fade into the menu
        s.wait_for("menu", 5)
        # The title music (Ogg, decoded by the page's own mixer) fades in under the menu.
        peak = browser.evaluate_async(AUDIO_PEAK)
        if not peak or peak < 0.05:
            fail("no sound under the menu: the loudest sample was %r" % peak)
        s.touch(refs["play"])
        s.wait_for("match", 20)
        time.sleep(2.0)  # the walk-in
        s.b.mouse("mouseMoved", *refs["pitch"])  # SDL presses where the mouse last was
        s.b.mouse("mousePressed", *refs["pitch"])
        time.sleep(0.4)
        hold = s.shot("hold")
        s.b.mouse("mouseReleased", *refs["pitch"])
        time.sleep(0.15)
        kick = png.thumbnail(s.shot("kick"))
        hold = png.thumbnail(hold)
        if classify(kick, refs)[0] != "match":
            fail("the match was not drawn after the kick")
        # The swing shows where the leg was: the kick's leg looks like the driver's swung leg,
        # the held leg like the driver's resting one.
        legs = {name: leg_region(refs["thumbs"][name], refs["leg"]) for name in ("hold", "kick")}
        swung = leg_region(kick, refs["leg"])
        held = leg_region(hold, refs["leg"])
        if not (png.distance(swung, legs["kick"]) < png.distance(swung, legs["hold"]) and
                png.distance(held, legs["hold"]) < png.distance(held, legs["kick"])):
            fail("the leg did not swing: held %.1f/%.1f, kicked %.1f/%.1f (hold/kick refs)" % (
                png.distance(held, legs["hold"]), png.distance(held, legs["kick"]),
                png.distance(swung, legs["hold"]), png.distance(swung, legs["kick"])))

        rates = measure_rates(browser) if args.measure else None

        # Escape is the phone's back key: in a match it pauses.
        time.sleep(0.5)
        browser.key("Escape")
        s.wait_for("pause", 5)

        # The options file went to IndexedDB: a reload is no first run, so no chooser.
        s.seen = []
        browser.reload()
        s.wait_for("lade", 30, name="reload")
        if "chooser" in s.seen:
            fail("the chooser came again after a reload: the options were not kept")
        errors = page_errors(browser)
        if errors:
            fail("the page reported errors: %s" % errors[:5])

        dense = check_pixel_density(url, refs, args.shots)
        checked = against_service(s, url.replace("127.0.0.1", "localhost"), args.sim, work,
                                  shots)
        errors = page_errors(browser)
        if errors:
            fail("the page reported errors against the service: %s" % errors[:5])
        busy = slow = None
        bench = os.path.join(args.web, "kelvarro-bench.html")
        if args.measure and os.path.exists(bench):
            browser.navigate(url.replace("kelvarro.html", "kelvarro-bench.html"))
            time.sleep(4.0)  # the match's entrance, the first six balls
            s.shot("bench-six-balls")
            busy = measure_rates(browser)
            browser.throttle_cpu(SLOW_PHONE)
            time.sleep(1.0)
            slow = measure_rates(browser)
            browser.throttle_cpu(1)
    finally:
        browser.close()
        server.shutdown()

    if args.measure:
        sizes = {ext: os.path.getsize(os.path.join(args.web, "kelvarro." + ext))
                 for ext in ("html", "js", "wasm", "data")}
        print("page size: " + ", ".join("%s %.1f KiB" % (k, v / 1024) for k, v in sizes.items()))
        print("first visit: %.2f MB over the wire in %d responses; its files %s" % (
            sum(first_visit.values()) / 1e6, len(first_visit),
            first_visit_sizes(args.web, first_visit)))
        print("load to chooser: %.2f s" % to_chooser)
        line = "%.1f game frames/s, %.1f display frames/s, %.2f ms of work a game frame, " \
               "longest display frame %.0f ms"
        print("match, level 1: " + line % tuple(rates))
        if busy:
            print("match, six balls: " + line % tuple(busy))
            print("match, six balls, CPU %dx slower: " % SLOW_PHONE + line % tuple(slow))
    print("pixel density: " + dense)
    print("browser smoke test passed: chooser, Lade, menu and its music, match, kick, pause, "
          "reload, a phone's pixel density" + (", " + checked if checked else ""))


if __name__ == "__main__":
    main()
