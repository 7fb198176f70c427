#!/usr/bin/env python3
"""Share of a core the game in a window takes under Xvfb's software OpenGL, over a span of
seconds: on the title menu, and in a match started by a click on the play button.

usage: window_cpu.py GAME [--seconds 10] [--software]"""
import argparse, ctypes, os, shutil, subprocess, sys, tempfile, time

SCREEN_W, SCREEN_H, WIN_W, WIN_H = 1280, 720, 960, 540
PLAY = (485, 425)  # the play button in canvas units (a window of the canvas's size)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def share(pid, seconds):
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu_seconds(pid) - c0) / (time.monotonic() - t0)


def click(display, x, y):
    """A left click at screen pixels through XTest; False when the libraries are missing."""
    try:
        x11 = ctypes.CDLL("libX11.so.6")
        xtst = ctypes.CDLL("libXtst.so.6")
    except OSError:
        return False
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for f in (x11.XFlush, x11.XCloseDisplay):
        f.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    d = x11.XOpenDisplay(display.encode())
    if not d:
        return False
    xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
    x11.XFlush(d)
    time.sleep(0.2)
    xtst.XTestFakeButtonEvent(d, 1, 1, 0)
    x11.XFlush(d)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(d, 1, 0, 0)
    x11.XFlush(d)
    x11.XCloseDisplay(d)
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--software", action="store_true")
    a = ap.parse_args()
    if not shutil.which("Xvfb"):
        print("Xvfb is missing"); return 1
    docs = tempfile.mkdtemp()
    # The language is chosen, so the game goes straight to the title menu.
    with open(os.path.join(docs, "options.kelvarro"), "w") as f:
        f.write("language=en,")
    display = f":{200 + os.getpid() % 500}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
                             "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
    game = None
    try:
        time.sleep(1.5)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        cmd = [a.game, "--docs", docs] + (["--software"] if a.software else [])
        game = subprocess.Popen(cmd, env=env, stderr=subprocess.DEVNULL)
        time.sleep(5)  # loaded, the menu's entrance played
        if game.poll() is not None:
            print("the game ended early"); return 1
        print(f"title menu: {share(game.pid, a.seconds):.0f} % of a core over {a.seconds:g} s")
        left, top = (SCREEN_W - WIN_W) // 2, (SCREEN_H - WIN_H) // 2
        if not click(display, left + PLAY[0], top + PLAY[1]):
            print("match: no XTest to press play"); return 0
        time.sleep(9)  # the level starts and the crowd has walked in
        print(f"match: {share(game.pid, a.seconds):.0f} % of a core over {a.seconds:g} s")
    finally:
        for p in (game, xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(docs, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
