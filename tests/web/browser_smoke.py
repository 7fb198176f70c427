#!/usr/bin/env python3
"""The browser build in headless Chromium, played as a first-time player would: a first visit
over a slow network (10 Mbit/s, 40 ms), the chooser, a touch on the German flag (which starts the
sound), the preload ("Lade"), the menu, a touch on play, the match, a kick held and released, the
frame rates at full speed and with the processor slowed sixfold, Escape for the pause, the phone
held upright; then a reload, which must find the saved options (no chooser again), and one with
the network cut off; then the page against a kelvarro-scores of its own at the address the page
is given (see against_service); and the page opened where it cannot run.

Each browser screenshot is compared with the headless driver's own pictures of the same screens,
taken first from the same build's kelvarro-sim: a screen counts as drawn when its screenshot is
nearer to its own reference than to any other. The driver also tells where to touch.

Usage: browser_smoke.py SITE_DIR SIM [--shots DIR] [--measure]
"""
import argparse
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
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import cdp  # noqa: E402
import png  # noqa: E402
import web_server  # noqa: E402

WIDTH, HEIGHT = 960, 540
SLOW_NETWORK = {"latency_ms": 40, "mbit_s": 10}
SLOWDOWN = 6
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
         "wait 600", "shot " + shot("pause"))
    resume = centre(objects_of(ask("objects")), "pause-resume")
    send("quit")
    proc.stdin.close()
    proc.wait(timeout=60)
    if proc.returncode != 0:
        fail("kelvarro-sim exited with %d" % proc.returncode)
    thumbs = {name: png.thumbnail(open(shot(name), "rb").read())
              for name in SCREENS + ("hold", "kick")}
    black = [(0, 0, 0)] * len(thumbs["chooser"])
    blank = {name: png.distance(black, thumbs[name]) for name in SCREENS}  # the candidates
    return {"flag": flag, "play": play, "pitch": pitch, "leg": leg, "resume": resume,
            "thumbs": thumbs, "blank": blank, "dir": out}


def add_reference(refs, name, path):
    refs["thumbs"][name] = png.thumbnail(open(path, "rb").read())
    black = [(0, 0, 0)] * len(refs["thumbs"][name])
    refs["blank"][name] = png.distance(black, refs["thumbs"][name])


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_service(sim, work):
    """A kelvarro-scores of our own on a free port, announcing a newer version; the page is sent
    there by its address (?service=) and by config.json, never by the build's own setting."""
    program = os.path.join(os.path.dirname(os.path.abspath(sim)), "kelvarro-scores")
    if not os.access(program, os.X_OK):
        fail("no kelvarro-scores beside kelvarro-sim")
    log = open(os.path.join(work, "service.log"), "w")
    for _ in range(5):  # a port taken between the probe and the start: another one
        port = free_port()
        proc = subprocess.Popen([program, "--port", str(port), "--db",
                                 os.path.join(work, "scores.sqlite"), "--version-android", "243",
                                 "--version-ios", "243"], stdout=log, stderr=subprocess.STDOUT)
        for _ in range(200):
            if "listening" in open(log.name).read():
                return proc, log.name, "http://127.0.0.1:%d/" % port
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        else:
            proc.kill()
            break
    fail("kelvarro-scores did not start: " + open(log.name).read())


def update_reference(sim, shots, flag, work, service):
    """The driver's first run against the service: the menu with the new-version notice."""
    docs = tempfile.mkdtemp(prefix="ref-docs-", dir=work)
    path = os.path.join(shots, "reference-update.png")
    script = "tap %d %d\nwait 8000\ndump\nobjects\nshot %s\nquit\n" % (flag[0], flag[1], path)
    out = subprocess.run([sim, "--docs", docs, "--service", service],
                         input=script, capture_output=True, text=True, timeout=60).stdout
    lines = out.splitlines()
    if json.loads(lines[0])["overlays"] != ["update"]:
        fail("the driver shows no new-version notice against the service: " + out[:300])
    objects = objects_of(lines[1])
    return path, centre(objects, "button-go_"), centre(objects, "button-nah_")


def serve(site, work):
    """The project's own server on a copy of the site, whose config.json the test may change."""
    copy = os.path.join(work, "site")
    shutil.copytree(site, copy)
    return web_server.Server(copy).start(), copy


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


# An older build's offline copy, which the new build's worker must drop as it takes over.
OLD_CACHE = "kelvarro-0000000000000000"
OLD_CACHE_SCRIPT = ("caches.open('%s').then(c => c.put('old', new Response('old'))).then(() => true)"
                    % OLD_CACHE)
CACHES_SCRIPT = "navigator.serviceWorker.ready.then(() => caches.keys())"


def check_caches(browser):
    """The page's files are kept for offline play under one cache, the build's."""
    keys = browser.evaluate_async(CACHES_SCRIPT, timeout=30)
    if not keys or len(keys) != 1 or not keys[0].startswith("kelvarro-") or keys[0] == OLD_CACHE:
        fail("the offline copy is not the build's cache alone: %s" % keys)
    return keys[0]


def against_service(s, url, site, sim, work, shots):
    """A page from another origin (its own, empty IndexedDB: a first run again) talks to a
    kelvarro-scores on loopback, at the address the page is given (?service=, then config.json),
    through the browser's fetch and the service's CORS header: the version check shows the
    notice its answer calls for, whose button reloads the page; then, named, the player loses a
    match and the page uploads the score, signed with our own MD5, which the service (OpenSSL's
    MD5) accepts. With the service answering the page logs no error."""
    service, log, address = start_service(sim, work)
    browser = s.b
    requests = lambda path: open(log).read().count("GET /" + path)  # noqa: E731
    origin = url.rsplit("/", 1)[0]
    try:
        path, get, later = update_reference(sim, shots, s.refs["flag"], work, address)
        add_reference(s.refs, "update", path)
        browser.navigate(origin + "/no-game")  # the origin, without the game
        if not browser.evaluate_async(OLD_CACHE_SCRIPT):
            fail("no cache could be made for an older build")
        asked = requests("checkupdate.php")
        browser.errors.clear()
        browser.navigate(url + "?service=" + urllib.parse.quote(address, safe=""))
        s.wait_for("chooser", 60, name="service-chooser")
        s.touch(s.refs["flag"])
        s.wait_for("update", 30, name="service-update")
        if requests("checkupdate.php") != asked + 1:
            fail("the service saw no request from the page: " + open(log).read()[-500:])
        check_caches(browser)
        if browser.errors:
            fail("a start with the service answering logged errors: %s" % browser.errors[:5])
        time.sleep(1.0)  # the notice's buttons take touches once it stands
        tabs = browser.new_tabs()
        browser.events.clear()
        s.touch(get)
        browser.wait_event("Page.loadEventFired", 20)
        opened = browser.wait_new_tab(tabs, 1)
        if opened:
            fail("the new-version button opened %s instead of reloading the page" % opened)
        s.wait_for("update", 30, name="service-reloaded")  # not answered yet: it comes again

        browser.navigate(origin + "/no-game")
        time.sleep(1.0)  # the game's last copy to IndexedDB, as it left, has landed
        if not browser.evaluate_async(NAME_SCRIPT % PLAYER):
            fail("the options record in IndexedDB could not be changed")
        # Now without ?service=: config.json beside the page names the service.
        with open(os.path.join(site, "config.json"), "w") as f:
            json.dump({"service": address}, f)
        browser.errors.clear()
        browser.infos.clear()
        browser.navigate(url)
        s.wait_for("lade", 30, name="service-named")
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
        if browser.errors:
            fail("a match with the service answering logged errors: %s" % browser.errors[:5])
        if not any("no ad network" in line for line in browser.infos):
            fail("the ads notice was not logged as information: %s" % browser.infos[:5])
        return ("the score service at the page's address (version check, reload for the new "
                "version, score upload, no console error)")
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


def measure_rates(browser):
    """Game frames and display frames per second over five seconds of the page as it is, the
    loop's milliseconds per game frame (updating and drawing) and the longest display frame."""
    return browser.evaluate_async(RATE_SCRIPT)


def measure_both_speeds(browser):
    """The rates at full speed, then with the processor slowed as on a cheap phone."""
    normal = measure_rates(browser)
    browser.cpu_slowdown(SLOWDOWN)
    try:
        return normal, measure_rates(browser)
    finally:
        browser.cpu_slowdown(1)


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


def file_sizes(site):
    """The page's files as they are and as the site's gzip and Brotli copies (what a server that
    compresses sends): the totals, then each file, largest first."""
    kinds, totals = [], [0, 0, 0]
    for ext in ("html", "js", "wasm", "data"):
        base = os.path.join(site, "kelvarro." + ext)
        sizes = [os.path.getsize(f) if os.path.exists(f) else 0
                 for f in (base, base + ".gz", base + ".br")]
        kinds.append((ext, sizes))
        totals = [t + v for t, v in zip(totals, sizes)]
    mb = lambda sizes: " / ".join("%.2f" % (v / 1e6) for v in sizes)
    return "%s MB (uncompressed / gzip / Brotli); %s" % (mb(totals), ", ".join(
        "%s %s" % (ext, mb(sizes)) for ext, sizes in sorted(kinds, key=lambda k: -k[1][0])))


def page_errors(browser):
    # A file the page's data lacks (an image under the name it is packed as, say) is reported
    # and drawn as a placeholder: an error too.
    return [c for c in browser.console if c.startswith("exception") or "Aborted" in c or
            "missing asset" in c or "missing below" in c]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("web", help="the site folder (build-web/site)")
    parser.add_argument("sim")
    parser.add_argument("--shots", help="keep the browser's screenshots here")
    parser.add_argument("--measure", action="store_true",
                        help="also the frame rates of six balls in play (kelvarro-bench.html)")
    args = parser.parse_args()
    page = os.path.join(args.web, "kelvarro.html")
    if not os.path.exists(page):
        fail("no %s: build it with scripts/build-web.sh" % page)
    work = tempfile.mkdtemp(prefix="kelvarro-web-smoke-")
    try:
        run(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


TURN_SCRIPT = """(() => {
  const turn = document.getElementById('turn');
  return [getComputedStyle(turn).display !== 'none', document.getElementById('turn-title').textContent];
})()"""
CANVAS_BOX = "(() => { const r = Module.canvas.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()"
LABEL = "document.getElementById('label').textContent + ' / ' + document.getElementById('hint').textContent"


def check_fullscreen(browser):
    """The page's control asks for full screen."""
    box = browser.evaluate("(() => { const b = document.getElementById('fullscreen'); if (b.hidden) return null;"
                           " const r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
    if not box:
        fail("no full-screen control on the page")
    browser.mouse("mouseMoved", *box)
    browser.mouse("mousePressed", *box)
    browser.mouse("mouseReleased", *box)
    for _ in range(20):
        if browser.evaluate("!!document.fullscreenElement"):
            break
        time.sleep(0.1)
    else:
        fail("the full-screen control did not take the page to full screen")
    browser.evaluate_async("document.exitFullscreen().then(() => true)")


def check_upright(s, language_text):
    """A phone held upright: the notice covers the game, in the player's language; turned back,
    it goes, and the game (paused as the phone turned) shows again. The canvas keeps out of the
    phone's safe-area insets."""
    browser = s.b
    browser.screen(390, 844, mobile=True, ratio=3)
    time.sleep(0.5)
    s.shot("upright")
    shown, title = browser.evaluate(TURN_SCRIPT)
    if not shown or title != language_text:
        fail("upright phone: notice shown %s, reading %r (not %r)" % (shown, title, language_text))
    browser.screen(844, 390, mobile=True, ratio=3)
    insets = {"top": 0, "left": 47, "right": 47, "bottom": 21}
    try:
        browser.call("Emulation.setSafeAreaInsetsOverride", {"insets": insets})
    except RuntimeError:
        insets = None  # a Chromium without it
    time.sleep(0.5)
    shown, _ = browser.evaluate(TURN_SCRIPT)
    if shown:
        fail("the turn notice stayed after the phone was turned sideways")
    box = browser.evaluate(CANVAS_BOX)
    if insets and (box[0] < insets["left"] or box[2] > 844 - insets["right"] or
                   box[3] > 390 - insets["bottom"]):
        fail("the canvas %s reaches into the safe-area insets %s" % (box, insets))
    if insets:
        browser.call("Emulation.setSafeAreaInsetsOverride", {"insets": {}})
    browser.screen(WIDTH, HEIGHT)
    time.sleep(0.5)
    return insets is not None


def check_cannot_run(s, site, url):
    """Opened as a file, or in a browser without WebAssembly: the page says what is wrong."""
    browser = s.b
    browser.navigate("file://" + os.path.abspath(os.path.join(site, "kelvarro.html")))
    s.shot("opened-as-file")
    text = browser.evaluate(LABEL)
    if "web server" not in text or "play-web.sh" not in text:
        fail("opened as a file, the page says: %r" % text)
    hook = browser.on_new_document("delete window.WebAssembly;")
    try:
        browser.navigate(url)
        s.shot("no-webassembly")
        text = browser.evaluate(LABEL)
    finally:
        browser.remove_on_new_document(hook)
    if "WebAssembly" not in text:
        fail("without WebAssembly, the page says: %r" % text)


def run(args, work):
    shots = args.shots or work
    os.makedirs(shots, exist_ok=True)
    refs = references(args.sim, shots, work)
    server, site = serve(args.web, work)
    origin = "http://127.0.0.1:%d" % server.port
    url = origin + "/kelvarro.html"
    browser = cdp.Browser(WIDTH, HEIGHT)
    try:
        browser.open_page()
        s = Session(browser, refs, args.shots)
        # A first visit on a slow connection, with the server's compression.
        browser.network(**SLOW_NETWORK)
        browser.received = 0
        started = time.monotonic()
        browser.navigate(url)
        s.wait_for("chooser", 120)
        to_chooser = time.monotonic() - started
        first_visit = browser.received
        browser.network()
        # The loading bar counted both files the page waited for, to their last byte.
        counted = browser.evaluate("Module.loadingFiles") or {}
        for name in ("wasm", "data"):
            got = counted.get(name)
            if not got or not 0 < got["loaded"] == got["total"]:
                fail("the loading bar did not count the %s whole: %s" % (name, counted))
        # Chromium asks for Brotli over https only; over plain http it takes gzip.
        codings = {part: browser.encodings.get(origin + "/" + part)
                   for part in ("kelvarro.js", "kelvarro.wasm", "kelvarro.data")}
        if any(c not in ("br", "gzip") for c in codings.values()):
            fail("the page's files came uncompressed: %s" % codings)
        # The installed app: manifest, icons, worker. The worker's copies are revalidations of
        # what the page loaded, not a second download.
        check_caches(browser)
        downloads = [path for path, status in server.answered if status == 200]
        twice = sorted({p for p in downloads if downloads.count(p) > 1})
        if twice:
            fail("a first visit downloaded %s twice" % twice)
        errors = browser.installability_errors()
        if errors:
            fail("Chromium would not install the page: %s" % errors)

        # Browsers hold sound back until the player touches the page; the first touch starts it.
        if browser.evaluate(AUDIO_STATE) != "suspended":
            fail("sound before any touch: %r (the browser's autoplay policy?)" %
                 browser.evaluate(AUDIO_STATE))
        s.finger(refs["flag"])
        time.sleep(0.3)
        if browser.evaluate(AUDIO_STATE) != "running":
            fail("sound did not start with the first touch: %r" % browser.evaluate(AUDIO_STATE))
        # On a touch screen the first touch asks for full screen too.
        if not browser.evaluate("!!document.fullscreenElement"):
            fail("the first touch did not take the page to full screen")
        browser.evaluate_async("document.exitFullscreen().then(() => true)")
        s.wait_for("lade", 10)
        s.wait_for("menu", 20)
        time.sleep(1.0)  # the cross-fade into the menu
        s.wait_for("menu", 5)
        # The title music (Ogg, decoded by the page's own mixer) fades in under the menu.
        peak = browser.evaluate_async(AUDIO_PEAK)
        if not peak or peak < 0.05:
            fail("no sound under the menu: the loudest sample was %r" % peak)
        check_fullscreen(browser)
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

        rates, slowed = measure_both_speeds(browser)

        # Escape is the phone's back key: in a match it pauses.
        time.sleep(0.5)
        browser.key("Escape")
        s.wait_for("pause", 5)
        s.touch(refs["resume"])
        s.wait_for("match", 5, name="resumed")
        # Turned upright and back, the phone finds the match paused under the notice.
        insets_checked = check_upright(s, "Dreh dein Handy")
        s.wait_for("pause", 5, name="turned-back")

        # The options file went to IndexedDB: a reload is no first run, so no chooser.
        s.seen = []
        browser.reload()
        s.wait_for("lade", 30, name="reload")
        if "chooser" in s.seen:
            fail("the chooser came again after a reload: the options were not kept")
        # And with the network cut off: the worker's copy starts it, with the saves.
        check_caches(browser)
        browser.network(offline=True)
        try:
            s.seen = []
            browser.reload()
            s.wait_for("lade", 30, name="offline")
            s.wait_for("menu", 20, name="offline")
        finally:
            browser.network()
        if "chooser" in s.seen:
            fail("offline, the chooser came again: the saves were not found")
        errors = page_errors(browser)
        if errors:
            fail("the page reported errors: %s" % errors[:5])

        dense = check_pixel_density(url, refs, args.shots)
        checked = against_service(s, url.replace("127.0.0.1", "localhost"), site, args.sim, work,
                                  shots)
        errors = page_errors(browser)
        if errors:
            fail("the page reported errors against the service: %s" % errors[:5])
        check_cannot_run(s, site, url.replace("127.0.0.1", "localhost") + "?fresh")
        busy = busy_slowed = None
        bench = os.path.join(site, "kelvarro-bench.html")
        if args.measure and os.path.exists(bench):
            browser.navigate(url.replace("kelvarro.html", "kelvarro-bench.html"))
            time.sleep(4.0)  # the match's entrance, the first six balls
            s.shot("bench-six-balls")
            busy, busy_slowed = measure_both_speeds(browser)
    finally:
        browser.close()
        server.shutdown()

    sizes = {ext: os.path.getsize(os.path.join(site, "kelvarro." + ext))
             for ext in ("html", "js", "wasm", "data")}
    print("page files: " + ", ".join("%s %.1f KiB" % (k, v / 1024) for k, v in sizes.items()))
    print("first visit: %.2f MB over the wire (%s), chooser after %.2f s at %d Mbit/s and %d ms" % (
        first_visit / 1e6, ", ".join(sorted(set(codings.values()))), to_chooser,
        SLOW_NETWORK["mbit_s"], SLOW_NETWORK["latency_ms"]))
    # What the same files come to for a browser that takes gzip, or Brotli (any, over https).
    print("the page's files: " + file_sizes(site))
    line = "%.1f game frames/s, %.1f display frames/s, %.2f ms of work a game frame, " \
           "longest display frame %.0f ms"
    print("match, level 1: " + line % tuple(rates))
    print("match, level 1, CPU %dx slower: " % SLOWDOWN + line % tuple(slowed))
    if busy:
        print("match, six balls: " + line % tuple(busy))
        print("match, six balls, CPU %dx slower: " % SLOWDOWN + line % tuple(busy_slowed))
    print("pixel density: " + dense)
    print("browser smoke test passed: a first visit compressed, installable, full screen, "
          "chooser, Lade, menu and its music, match, kick, pause, upright notice%s, reload, offline reload, a phone's pixel density, %s, "
          "clear failures" % (" with safe areas" if insets_checked else "", checked))


if __name__ == "__main__":
    main()
