"""Headless Chromium driven over the DevTools protocol on a pipe (--remote-debugging-pipe): no
WebSocket, no npm package, only the browser from Debian's chromium package."""
import base64
import fcntl
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


def find_chromium():
    for name in (os.environ.get("KELVARRO_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class Browser:
    def __init__(self, width, height, executable=None):
        self.executable = executable or find_chromium()
        if not self.executable:
            raise RuntimeError("no chromium on PATH (install-deps.sh --web, or set KELVARRO_CHROMIUM)")
        self.profile = tempfile.mkdtemp(prefix="kelvarro-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # The page's WebGL and the compositing on SwiftShader, the browser's own GPU in software,
        # as a phone composites on its GPU. With --disable-gpu the compositor would read the
        # canvas back every frame, waiting for the drawing to finish: with the CPU slowed down
        # that wait alone cost a third of the display frames.
        flags = [
            "--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
            "--window-size=%d,%d" % (width, height),
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        ]
        # Chromium refuses to start as root with its sandbox; our users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")

        def wire():  # the browser reads commands on fd 3 and answers on fd 4
            read_end = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            write_end = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        self.proc = subprocess.Popen(
            [self.executable] + flags + ["about:blank"],
            preexec_fn=wire, close_fds=False, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 1
        self.events = []
        self.console = []
        self.errors = []  # console.error lines, exceptions and the browser's own error entries
        self.infos = []  # console.info lines
        self.received = 0  # bytes over the wire for the page (headers and bodies, compressed)
        self.encodings = {}  # address: the Content-Encoding it came with
        self.session = None
        self.width, self.height = width, height
        self.responses = {}  # by request id: [url, bytes over the wire] once Network is enabled

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from chromium")
            ready, _, _ = select.select([self._from_browser], [], [], left)
            if not ready:
                continue
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                err = self.proc.stderr.read().decode(errors="replace")[-2000:] if self.proc.poll() is not None else ""
                raise RuntimeError("chromium closed the pipe " + err)
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=True, timeout=30):
        msg_id = self._next_id
        self._next_id += 1
        msg = {"id": msg_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(msg).encode() + b"\0")
        while True:
            reply = self._read_message(timeout)
            if reply.get("id") == msg_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self._note_event(reply)

    def _note_event(self, event):
        method = event.get("method")
        if method == "Runtime.consoleAPICalled":
            args = event["params"].get("args", [])
            line = " ".join(str(a.get("value", a.get("description", ""))) for a in args)
            self.console.append(line)
            if event["params"]["type"] == "error":
                self.errors.append(line)
            elif event["params"]["type"] == "info":
                self.infos.append(line)
        elif method == "Runtime.exceptionThrown":
            line = "exception: " + json.dumps(event["params"]["exceptionDetails"])[:500]
            self.console.append(line)
            self.errors.append(line)
        elif method == "Log.entryAdded":  # a failed load, a refused request and the like
            entry = event["params"]["entry"]
            if entry["level"] == "error":
                self.errors.append("%s: %s %s" % (entry["source"], entry["text"], entry.get("url", "")))
        elif method == "Network.responseReceived":
            p = event["params"]
            response = p["response"]
            headers = {k.lower(): v for k, v in response.get("headers", {}).items()}
            self.encodings[response["url"]] = headers.get("content-encoding")
            self.responses[p["requestId"]] = [response["url"], 0]
        elif method == "Network.loadingFinished":
            p = event["params"]
            self.received += p["encodedDataLength"]
            if p["requestId"] in self.responses:
                self.responses[p["requestId"]][1] = p["encodedDataLength"]
        elif not method or not method.startswith("Network."):
            self.events.append(event)

    def wire_bytes(self):
        """Bytes received for each address since Network was enabled (Network.enable), headers
        and compression as they came."""
        total = {}
        for url, size in self.responses.values():
            total[url] = total.get(url, 0) + size
        return total

    def open_page(self, scale=1, mobile=False):
        """Attaches to the browser's page, emulating a screen of `scale` device pixels per CSS
        pixel (a phone: 3, mobile)."""
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Network.enable")
        self.screen(self.width, self.height, mobile=mobile, ratio=scale)
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})

    def screen(self, width, height, mobile=False, ratio=1):
        """The page's screen: its size in CSS pixels, a phone's or a desktop's."""
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile,
                   "screenOrientation": {"type": "portraitPrimary" if height > width else
                                         "landscapePrimary", "angle": 0 if height > width else 90}})

    def network(self, offline=False, latency_ms=0, mbit_s=None):
        """The network as the page sees it: cut off, or slowed to a latency and a throughput;
        without arguments as it is."""
        rate = mbit_s * 1e6 / 8 if mbit_s else -1
        self.call("Network.emulateNetworkConditions",
                  {"offline": offline, "latency": latency_ms, "downloadThroughput": rate,
                   "uploadThroughput": rate})

    def cpu_slowdown(self, rate):
        """Runs the page's main thread `rate` times slower (1: full speed), as a slow phone."""
        self.call("Emulation.setCPUThrottlingRate", {"rate": rate})

    def installability_errors(self):
        return self.call("Page.getInstallabilityErrors").get("installabilityErrors", [])

    def on_new_document(self, source):
        """Script run in every page before its own; returns the id to remove it with."""
        return self.call("Page.addScriptToEvaluateOnNewDocument", {"source": source})["identifier"]

    def remove_on_new_document(self, identifier):
        self.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": identifier})

    def wait_event(self, method, timeout=60):
        """Waits for the page's next event `method` (one that came before counts)."""
        deadline = time.monotonic() + timeout
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == method:
                    del self.events[: i + 1]
                    return e
            self.events.clear()
            self._note_event(self._read_message(max(deadline - time.monotonic(), 0.01)))

    def navigate(self, url):
        self.events.clear()
        self.call("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired")

    def reload(self):
        self.events.clear()
        self.call("Page.reload", {"ignoreCache": False})
        self.wait_event("Page.loadEventFired")

    def new_tabs(self):
        """The pages open now, by id, to tell a new one from."""
        return {t["targetId"] for t in self.call("Target.getTargets", session=False)["targetInfos"]
                if t["type"] == "page"}

    def wait_new_tab(self, before, timeout):
        """The address of a page opened since `before`, or None. The new tab is closed and ours
        brought to the front again, where its display frames run."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for t in self.call("Target.getTargets", session=False)["targetInfos"]:
                if t["type"] == "page" and t["targetId"] not in before and t["url"] not in ("", "about:blank"):
                    self.call("Target.closeTarget", {"targetId": t["targetId"]}, session=False)
                    self.call("Page.bringToFront")
                    return t["url"]
            time.sleep(0.2)
        return None

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            return None
        return result["result"].get("value")

    def evaluate_async(self, expression, timeout=60):
        """The value a promise-valued expression settles to."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            return None
        return result["result"].get("value")

    def mouse(self, kind, x, y):
        self.call("Input.dispatchMouseEvent",
                  {"type": kind, "x": x, "y": y,
                   "button": "none" if kind == "mouseMoved" else "left", "clickCount": 1,
                   "buttons": 1 if kind == "mousePressed" else 0})

    def touch(self, kind, x, y):
        """A finger: touchStart at (x, y), or touchEnd."""
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1}]
        self.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def key(self, name):
        """A key pressed and let go, by its DOM name ("Escape")."""
        codes = {"Escape": 27}
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": name, "code": name,
                                                 "windowsVirtualKeyCode": codes[name]})

    def screenshot(self, clip=None):
        """The page as a PNG at its device pixels, or only `clip` (x, y, width, height in CSS
        pixels, scale: output pixels per device pixel)."""
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(zip(("x", "y", "width", "height", "scale"), clip))
        data = self.call("Page.captureScreenshot", params)["data"]
        return base64.b64decode(data)
