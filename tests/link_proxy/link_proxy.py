#!/usr/bin/env python3
"""A store's internet line between a client and a server on 127.0.0.1: round trips and a bandwidth cap.

    link_proxy.py --target PORT [--port 0] [--port-file FILE] [--stats FILE]
                  [--link 40ms,20mbit] [--connect-delay 40ms] [--request-delay 40ms] [--rate 20mbit]

Every connection accepted on 127.0.0.1 is relayed to 127.0.0.1:TARGET. A new connection waits the connect
delay before any byte passes (the handshake's round trip). Every byte then takes half the request delay on
the way up and half on the way back, so a request and its answer cost one request delay, as on a line with
that round-trip time. The rate caps each direction of the whole line, shared by all its connections, as a
store's line is. `--link RTT,RATE` sets all three: a round trip per connection, one per request, and the
rate. Standard library only; docs/update-server.md describes it.
"""

import argparse
import json
import os
import queue
import re
import signal
import socket
import sys
import threading
import time

CHUNK = 16 * 1024
# Chunks waiting in one direction: enough for the line's bandwidth-delay product, small enough that the
# proxy holds a few megabytes and no whole file.
QUEUE_CHUNKS = 256

_DURATION = re.compile(r"^\s*([0-9]+(?:\.[0-9]+)?)\s*(ms|s)\s*$", re.IGNORECASE)
_RATE = re.compile(r"^\s*([0-9]+(?:\.[0-9]+)?)\s*(bit|kbit|mbit|gbit)\s*$", re.IGNORECASE)
_RATE_FACTORS = {"bit": 1, "kbit": 1e3, "mbit": 1e6, "gbit": 1e9}


def parse_duration(text):
    """Seconds from "40ms" or "0.04s"; ValueError for anything else."""
    match = _DURATION.match(text)
    if not match:
        raise ValueError("not a duration (say 40ms or 0.5s): %r" % text)
    value = float(match.group(1))
    return value / 1000.0 if match.group(2).lower() == "ms" else value


def parse_rate(text):
    """Bytes per second from "20mbit", "512kbit", "1gbit" or "800bit"; ValueError for anything else or 0."""
    match = _RATE.match(text)
    if not match:
        raise ValueError("not a rate (say 20mbit or 512kbit): %r" % text)
    bits = float(match.group(1)) * _RATE_FACTORS[match.group(2).lower()]
    if bits <= 0:
        raise ValueError("a rate must be above zero: %r" % text)
    return bits / 8.0


def parse_link(text):
    """(connect delay, request delay, bytes per second) from "RTT,RATE", say "40ms,20mbit"."""
    parts = text.split(",")
    if len(parts) != 2:
        raise ValueError("a link is a round trip and a rate, say 40ms,20mbit: %r" % text)
    rtt = parse_duration(parts[0])
    return rtt, rtt, parse_rate(parts[1])


class Direction:
    """One direction of the line: when the bytes handed to it leave and when they arrive.

    Bytes leave one after another at the line's rate (shared by every connection) and arrive the one-way
    delay later; with no rate they leave at once.
    """

    def __init__(self, one_way_delay, bytes_per_second):
        self.one_way_delay = one_way_delay
        self.bytes_per_second = bytes_per_second
        self.free_at = 0.0
        self.lock = threading.Lock()

    def arrival(self, size, now):
        if not self.bytes_per_second:
            return now + self.one_way_delay
        with self.lock:
            leaves = max(now, self.free_at) + size / self.bytes_per_second
            self.free_at = leaves
        return leaves + self.one_way_delay


class Stats:
    """Connections and bytes so far, written to a JSON file (whole, then renamed) when a connection opens
    or closes."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.values = {"connections": 0, "open": 0, "bytes_up": 0, "bytes_down": 0}

    def add(self, write=True, **changes):
        with self.lock:
            for key, change in changes.items():
                self.values[key] += change
            if self.path and write:
                temporary = self.path + ".tmp"
                with open(temporary, "w") as f:
                    json.dump(self.values, f)
                os.replace(temporary, self.path)


def pump(source, target, direction, stats, counter):
    """Relays source to target through direction until source ends; then ends target's sending side.

    A reader thread takes the bytes as they come, stamped with their arrival time at the far end; this
    thread sends each chunk when its time has come, so a long answer flows at the line's rate and not one
    delay per chunk.
    """
    chunks = queue.Queue(QUEUE_CHUNKS)

    def read():
        try:
            while True:
                data = source.recv(CHUNK)
                if not data:
                    break
                chunks.put((direction.arrival(len(data), time.monotonic()), data))
        except OSError:
            pass
        chunks.put((None, None))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        while True:
            due, data = chunks.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            target.sendall(data)
            stats.add(write=False, **{counter: len(data)})
        target.shutdown(socket.SHUT_WR)
    except OSError:
        # The far side went away: end both ways, so the other pump stops too.
        for sock in (source, target):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
    # The reader may be waiting on a full queue after a failed send: empty it so that it can end.
    while reader.is_alive():
        try:
            chunks.get(timeout=0.1)
        except queue.Empty:
            pass


class LinkProxy:
    """Accepts on 127.0.0.1 and relays each connection to the target over the simulated line."""

    def __init__(self, target_port, port, connect_delay, request_delay, bytes_per_second, stats):
        self.target_port = target_port
        self.connect_delay = connect_delay
        self.up = Direction(request_delay / 2.0, bytes_per_second)
        self.down = Direction(request_delay / 2.0, bytes_per_second)
        self.stats = stats
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(64)

    @property
    def port(self):
        return self.listener.getsockname()[1]

    def serve_forever(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.relay, args=(client,), daemon=True).start()

    def relay(self, client):
        self.stats.add(connections=1, open=1)
        server = None
        try:
            # The handshake's round trip: nothing passes until it is over.
            time.sleep(self.connect_delay)
            server = socket.create_connection(("127.0.0.1", self.target_port))
            for sock in (client, server):
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            upward = threading.Thread(target=pump, args=(client, server, self.up, self.stats, "bytes_up"), daemon=True)
            upward.start()
            pump(server, client, self.down, self.stats, "bytes_down")
            upward.join()
        except OSError as error:
            print("link proxy: connection to port %d failed: %s" % (self.target_port, error), file=sys.stderr, flush=True)
        finally:
            for sock in (client, server):
                if sock is not None:
                    sock.close()
            self.stats.add(open=-1)


def main():
    parser = argparse.ArgumentParser(description="A simulated store line between a client and a server on 127.0.0.1.")
    parser.add_argument("--target", type=int, required=True, help="the server's port on 127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="the proxy's port; 0 takes a free one")
    parser.add_argument("--port-file", help="written with the chosen port once the proxy listens")
    parser.add_argument("--stats", help="JSON file of connections and bytes, rewritten after each change")
    parser.add_argument("--link", help="RTT,RATE: a round trip per connection and per request, and the rate")
    parser.add_argument("--connect-delay", default="0ms", help="the wait before a new connection passes bytes")
    parser.add_argument("--request-delay", default="0ms", help="the round trip of every request and its answer")
    parser.add_argument("--rate", help="the line's rate in each direction, say 20mbit; none for no cap")
    args = parser.parse_args()

    try:
        connect_delay = parse_duration(args.connect_delay)
        request_delay = parse_duration(args.request_delay)
        rate = parse_rate(args.rate) if args.rate else None
        if args.link:
            connect_delay, request_delay, rate = parse_link(args.link)
    except ValueError as error:
        parser.error(str(error))

    proxy = LinkProxy(args.target, args.port, connect_delay, request_delay, rate, Stats(args.stats))
    if args.port_file:
        # Written whole and then renamed, so that a waiting caller never reads half a number.
        temporary = args.port_file + ".tmp"
        with open(temporary, "w") as f:
            f.write("%d\n" % proxy.port)
        os.replace(temporary, args.port_file)
    print("listening on 127.0.0.1:%d" % proxy.port, flush=True)
    try:
        proxy.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        proxy.listener.close()


def stop(signum, frame):
    raise KeyboardInterrupt()


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, stop)
    main()
