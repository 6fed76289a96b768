#!/usr/bin/env python3
"""Tests of the store-line proxy: the line's settings, bytes relayed whole both ways, the ends of a
connection passed on, and the delays and the rate as lower bounds (a sleep never ends early, so these
hold on a loaded machine)."""

import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import link_proxy  # noqa: E402

PROXY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "link_proxy.py")


_PATTERN = bytes((i * 7) % 251 for i in range(251))


def payload(size):
    """size bytes that differ with the size, so that a wrong answer does not pass for a right one."""
    start = size % 251
    return (_PATTERN * (size // 251 + 2))[start:start + size]


class EchoServer:
    """A server on 127.0.0.1 for the proxy to relay to. A request is a line "SEND n" (answered with n
    bytes), "ECHO n" followed by n bytes (answered with the same bytes) or "CLOSE" (the server closes)."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        with conn, conn.makefile("rb") as reader:
            for line in reader:
                words = line.split()
                if words[0] == b"SEND":
                    conn.sendall(payload(int(words[1])))
                elif words[0] == b"ECHO":
                    conn.sendall(reader.read(int(words[1])))
                else:
                    return

    def close(self):
        self.listener.close()


def receive(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    return data


class ProxyCase(unittest.TestCase):
    def start(self, connect_delay=0.0, request_delay=0.0, rate=None):
        self.server = EchoServer()
        self.addCleanup(self.server.close)
        folder = tempfile.mkdtemp(prefix="link-proxy-test-")
        self.stats_file = os.path.join(folder, "stats.json")
        proxy = link_proxy.LinkProxy(self.server.port, 0, connect_delay, request_delay, rate, link_proxy.Stats(self.stats_file))
        self.addCleanup(proxy.listener.close)
        threading.Thread(target=proxy.serve_forever, daemon=True).start()
        self.proxy = proxy
        return proxy

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.proxy.port), timeout=30)
        self.addCleanup(sock.close)
        return sock


class LineSettings(unittest.TestCase):
    def test_link_durations_and_rates(self):
        cases = [
            ("40ms,20mbit", (0.04, 0.04, 2.5e6)),
            ("0.5s,512kbit", (0.5, 0.5, 64e3)),
            ("0ms,1gbit", (0.0, 0.0, 125e6)),
            (" 40 MS , 20 Mbit ", (0.04, 0.04, 2.5e6)),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                for got, want in zip(link_proxy.parse_link(text), expected):
                    self.assertAlmostEqual(got, want)

    def test_malformed_links_refused(self):
        for text in ["40ms", "40ms,20mbit,1", "40,20mbit", "40ms,20", "40ms,20mb", "-1ms,20mbit", "40ms,0mbit", ","]:
            with self.subTest(text=text):
                with self.assertRaises(ValueError):
                    link_proxy.parse_link(text)

    def test_command_line_writes_port_and_refuses_bad_link(self):
        with tempfile.TemporaryDirectory() as folder:
            port_file = os.path.join(folder, "port")
            bad = subprocess.run([sys.executable, "-B", PROXY, "--target", "1", "--link", "40ms"], capture_output=True, text=True)
            self.assertEqual(bad.returncode, 2)
            self.assertIn("a link is a round trip and a rate", bad.stderr)
            proxy = subprocess.Popen([sys.executable, "-B", PROXY, "--target", "1", "--link", "1ms,1gbit", "--port-file", port_file],
                                     stdout=subprocess.PIPE, text=True)
            try:
                line = proxy.stdout.readline()
                self.assertRegex(line, r"^listening on 127\.0\.0\.1:\d+$")
                with open(port_file) as f:
                    self.assertEqual(line.strip().rsplit(":", 1)[1], f.read().strip())
            finally:
                proxy.terminate()
                proxy.wait(10)
                proxy.stdout.close()


class Relay(ProxyCase):
    def test_bytes_pass_whole_both_ways_over_one_connection(self):
        self.start()
        self.assertEqual(self.proxy.listener.getsockname()[0], "127.0.0.1")
        sock = self.connect()
        for size in [1, 100000, 3 * 1024 * 1024]:
            sock.sendall(b"SEND %d\n" % size)
            self.assertEqual(receive(sock, size), payload(size), size)
        upload = payload(2 * 1024 * 1024)
        sock.sendall(b"ECHO %d\n" % len(upload) + upload)
        self.assertEqual(receive(sock, len(upload)), upload)
        second = self.connect()
        second.sendall(b"SEND 10\n")
        self.assertEqual(receive(second, 10), payload(10))
        sock.close()
        second.close()
        expected = '{"connections": 2, "open": 0, "bytes_up": %d, "bytes_down": %d}' % (
            len(b"SEND 1\nSEND 100000\nSEND 3145728\n") + len(b"ECHO 2097152\n") + len(upload) + len(b"SEND 10\n"),
            1 + 100000 + 3 * 1024 * 1024 + len(upload) + 10)
        # The file is rewritten as each connection closes; the last close gives the totals.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(self.stats_file) as f:
                written = f.read()
            if written == expected:
                break
            time.sleep(0.01)
        self.assertEqual(written, expected)

    def test_a_close_on_either_side_reaches_the_other(self):
        self.start()
        # The server closes: the client reads the end of the stream after the last answer.
        sock = self.connect()
        sock.sendall(b"SEND 5\nCLOSE\n")
        self.assertEqual(receive(sock, 6), payload(5))
        # The client ends its sending side after the request: the answer still comes, then the end.
        sock = self.connect()
        sock.sendall(b"SEND 70000\n")
        sock.shutdown(socket.SHUT_WR)
        self.assertEqual(receive(sock, 70001), payload(70000))


class Delays(ProxyCase):
    def timed_request(self, sock, size=10):
        start = time.monotonic()
        sock.sendall(b"SEND %d\n" % size)
        self.assertEqual(receive(sock, size), payload(size))
        return time.monotonic() - start

    def test_a_new_connection_costs_its_delay_once_and_each_request_its_round_trip(self):
        self.start(connect_delay=1.0, request_delay=0.2)
        sock = self.connect()
        self.assertGreaterEqual(self.timed_request(sock), 1.2)
        later = [self.timed_request(sock) for _ in range(3)]
        for seconds in later:
            self.assertGreaterEqual(seconds, 0.2)
        # The connection's delay is not paid again by its later requests (a generous bound).
        self.assertLess(min(later), 1.0)

    def test_the_rate_is_shared_by_all_connections(self):
        # 1.6 Mbit/s is 200 000 bytes a second: two answers of 100 000 bytes at once take a second.
        self.start(rate=link_proxy.parse_rate("1600kbit"))
        socks = [self.connect() for _ in range(2)]
        start = time.monotonic()
        for sock in socks:
            sock.sendall(b"SEND 100000\n")
        for sock in socks:
            self.assertEqual(receive(sock, 100000), payload(100000))
        self.assertGreaterEqual(time.monotonic() - start, 0.95)


if __name__ == "__main__":
    unittest.main()
