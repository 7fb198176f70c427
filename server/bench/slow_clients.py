#!/usr/bin/env python3
"""Holds N slow connections to the score service for a while: each sends a request line, then
one header line every INTERVAL seconds and never ends its headers. A connection the service
closes is opened again at the next line's time, so N stay attempted. From one address, or spread over
127.0.x.y (one each).

  slow_clients.py PORT N SECONDS [--spread] [--interval S]

Prints how many connections were opened, closed by the service, and open at the end."""
import argparse
import selectors
import socket
import time


def source(i, spread):
    if not spread:
        return "127.0.0.2"
    return "127.0.%d.%d" % (10 + i // 250, 1 + i % 250)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("count", type=int)
    ap.add_argument("seconds", type=float)
    ap.add_argument("--spread", action="store_true")
    ap.add_argument("--interval", type=float, default=1.0)
    args = ap.parse_args()

    sel = selectors.DefaultSelector()
    socks = [None] * args.count
    opened = closed = 0

    def connect(i):
        nonlocal opened
        s = socket.socket()
        s.setblocking(False)
        s.bind((source(i, args.spread), 0))
        try:
            s.connect(("127.0.0.1", args.port))
        except BlockingIOError:
            pass
        socks[i] = s
        sel.register(s, selectors.EVENT_READ, i)
        opened += 1
        try:
            s.send(b"GET /topscores.php HTTP/1.1\r\nHost: bench\r\n")
        except OSError:
            pass

    def drop(i):
        nonlocal closed
        sel.unregister(socks[i])
        socks[i].close()
        socks[i] = None
        closed += 1

    for i in range(args.count):
        connect(i)
    end = time.monotonic() + args.seconds
    next_line = time.monotonic() + args.interval
    while time.monotonic() < end:
        for key, _ in sel.select(timeout=0.05):
            i = key.data
            try:
                data = socks[i].recv(4096)
            except OSError:
                data = b""
            if not data:
                drop(i)
        if time.monotonic() >= next_line:
            next_line += args.interval
            for i, s in enumerate(socks):
                if s is None:
                    connect(i)
                    continue
                try:
                    s.send(b"X-Slow: 1\r\n")
                except OSError:
                    drop(i)
    still = sum(1 for s in socks if s is not None)
    print("slow connections: %d opened, %d closed by the service, %d open at the end"
          % (opened, closed, still))


if __name__ == "__main__":
    main()
