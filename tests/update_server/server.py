#!/usr/bin/env python3
"""The test update server: serves a folder over HTTP/1.1 on 127.0.0.1, with faults injected per file.

    server.py --root DIR [--port 0] [--faults FILE] [--port-file FILE] [--log FILE] [--connection-log FILE]
              [--tls-cert FILE --tls-key FILE] [--verbose]

The folder is laid out as the maker's server is (DIR/FTP/Update/Common/Setup/..., DIR/FTP/Update/
ZentraVelmora/Setup/...). GET and HEAD only; no directory listings. docs/update-server.md describes the
faults file and the request log. Standard library only.
"""

import argparse
import email.utils
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

class Faults:
    """The faults file, re-read on every request (it is small) and parsed again only when it changed."""

    def __init__(self, path):
        self.path = path
        self.raw = None
        self.rules = {}
        self.counts = {}
        self.lock = threading.Lock()

    def _load(self):
        if not self.path:
            return {}
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
        except FileNotFoundError:
            raw = b""
        if raw != self.raw:
            try:
                rules = json.loads(raw.decode("utf-8")) if raw.strip() else {}
                if not isinstance(rules, dict):
                    raise ValueError("the faults file must hold one JSON object")
                self.rules = rules
            except ValueError as error:
                # A writer caught mid-write or a typo: keep the last good rules and say so.
                print("faults file %s ignored: %s" % (self.path, error), file=sys.stderr, flush=True)
            self.raw = raw
        return self.rules

    def take(self, url_path, method):
        """The rule that applies to this request, counting it; None when the file is served normally.

        A rule is found by the full URL path first, then by the last path component. Its "times" counts
        the requests it applied to (those whose method matches "on"); the count belongs to the rule's
        exact text, so a rewritten rule starts counting again.
        """
        with self.lock:
            rules = self._load()
            name = url_path.rsplit("/", 1)[-1]
            key = url_path if url_path in rules else name if name in rules else None
            if key is None:
                return None
            rule = rules[key]
            if not isinstance(rule, dict):
                return None
            on = str(rule.get("on", "GET" if "short" in rule else "both")).upper()
            if on != "BOTH" and on != method:
                return None
            counter = (key, json.dumps(rule, sort_keys=True))
            done = self.counts.get(counter, 0)
            times = rule.get("times")
            if times is not None and done >= int(times):
                return None
            self.counts[counter] = done + 1
            return rule


class RequestLog:
    """One line per request: METHOD PATH STATUS BYTES (PATH percent-decoded; STATUS "-" when dropped)."""

    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8", buffering=1) if path else None
        self.lock = threading.Lock()

    def write(self, method, path, status, sent):
        if self.file is None:
            return
        with self.lock:
            self.file.write("%s %s %s %d\n" % (method, path, status, sent))
            self.file.flush()


def requested_start(range_header, if_range, last_modified, size):
    """The first byte a "Range: bytes=N-" request asks for, when it is to be honoured; else None (the
    whole file). An If-Range date that is not exactly the file's Last-Modified means the client's copy is
    of another file, which is then sent whole, as the standard has it."""
    if not range_header or not range_header.startswith("bytes="):
        return None
    if if_range is not None and if_range != last_modified:
        return None
    ranges = range_header[len("bytes="):]
    first, dash, last = ranges.partition("-")
    if not dash or "," in ranges or not first.isdigit() or (last and not last.isdigit()):
        return None
    start = int(first)
    return start if 0 < start < size else None


def decode_path(raw_target):
    """The URL path as text: percent-escapes and raw bytes both read as UTF-8; None when it is not."""
    path = urllib.parse.urlsplit(raw_target).path
    try:
        # http.server reads the request line as Latin-1: take the bytes back before decoding them.
        return urllib.parse.unquote_to_bytes(path.encode("latin-1")).decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TalvonaTestUpdate/1.0"
    # An idle keep-alive connection is closed after this many seconds.
    timeout = 60
    # The headers and the body go out in two writes: with Nagle's algorithm a small body would wait for
    # the client's delayed acknowledgement of the headers (40 ms and more a response), as no web server
    # makes it wait.
    disable_nagle_algorithm = True

    def setup(self):
        super().setup()
        self.server.connections.write_new()

    def do_GET(self):
        self.answer_guarded(head=False)

    def do_HEAD(self):
        self.answer_guarded(head=True)

    def answer_guarded(self, head):
        # A client that gave up (a time-out, a cancel) is normal here, not a server error.
        try:
            self.answer(head)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            self.close_connection = True

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)

    def answer(self, head):
        method = "HEAD" if head else "GET"
        path = decode_path(self.path)
        if path is None:
            return self.plain(method, self.path, 400, "bad path\n", head)
        rule = self.server.faults.take(path, method)
        if rule and rule.get("delay"):
            time.sleep(float(rule["delay"]))
        if rule and rule.get("drop"):
            self.drop(method, path)
            return
        if rule and rule.get("redirect"):
            return self.plain(method, path, int(rule.get("status", 302)), "moved\n", head, rule["redirect"])
        if rule and rule.get("length") is not None:
            return self.bad_length(method, path, str(rule["length"]), head)
        if rule and rule.get("status"):
            status = int(rule["status"])
            return self.plain(method, path, status, "%d injected\n" % status, head)

        file_path, refused = self.server.locate(path)
        if refused:
            return self.plain(method, path, 403, "refused\n", head)
        if file_path is None:
            return self.plain(method, path, 404, "not found\n", head)
        try:
            f = open(file_path, "rb")
        except OSError:
            return self.plain(method, path, 404, "not found\n", head)
        with f:
            stat = os.fstat(f.fileno())
            size = stat.st_size
            last_modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
            # "norange": the server ignores Range, as some servers do, and always sends the whole file.
            start = None
            if not head and not (rule and rule.get("norange")):
                start = requested_start(self.headers.get("Range"), self.headers.get("If-Range"), last_modified, size)
            first = start or 0
            end = 0 if head else size
            # "short" cuts the file at this offset, wherever the body starts.
            if not head and rule and rule.get("short") is not None:
                end = max(first, min(size, int(rule["short"])))
            # "partial": a 206 with this many bytes from "from" (0), whatever was asked for, as a broken
            # proxy or cache may answer.
            if not head and rule and rule.get("partial") is not None:
                start = max(0, min(size - 1, int(rule.get("from", 0))))
                first, end = start, min(size, start + max(1, int(rule["partial"])))
            partial = bool(not head and rule and rule.get("partial") is not None)
            # The line is in the log before the client can see the answer, so that a test reading the
            # log right after its request finds it; BYTES is what the server sends.
            self.server.log.write(method, path, 206 if start or partial else 200, max(0, end - first))
            self.send_response(206 if start or partial else 200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Accept-Ranges", "bytes")
            # "nolength": the body is delimited by the connection's close, as some servers send it.
            no_length = bool(rule and rule.get("nolength"))
            if no_length:
                # Said in the header too, as servers do: a client then never reuses the connection the
                # server is about to close.
                self.close_connection = True
                self.send_header("Connection", "close")
            elif partial:
                self.send_header("Content-Length", str(end - first))
            else:
                self.send_header("Content-Length", str(size - first))
            if partial:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, end - 1, size))
            elif start:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
            self.send_header("Last-Modified", last_modified)
            self.end_headers()
            if head:
                return
            rate = float(rule["rate"]) if rule and rule.get("rate") else 0
            count = end - first
            sent = self.send_body_slowly(f, first, count, rate) if rate > 0 else self.send_body(f, first, count)
            if (first + sent < size and not partial) or no_length:
                self.close_connection = True
                self.shut()

    def send_body(self, f, offset, count):
        """Sends count bytes of the file from offset; the count that went out (less when the client left)."""
        if count <= 0:
            return 0
        try:
            # The kernel's sendfile where there is one; socket.sendfile falls back to plain sends itself.
            return self.connection.sendfile(f, offset, count)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            self.close_connection = True
            # sendfile leaves the file positioned after what it sent, even when it fails.
            return f.tell() - offset

    def send_body_slowly(self, f, offset, limit, rate):
        """Sends limit bytes from offset at about rate bytes a second, a tenth of a second's worth at a
        time, as a slow line would; the count that went out."""
        f.seek(offset)
        sent = 0
        chunk = max(1, int(rate / 10))
        try:
            while sent < limit:
                data = f.read(min(chunk, limit - sent))
                if not data:
                    break
                self.connection.sendall(data)
                sent += len(data)
                time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            self.close_connection = True
        return sent

    def plain(self, method, path, status, text, head, location=None):
        body = text.encode("utf-8")
        self.server.log.write(method, path, status, 0 if head else len(body))
        try:
            self.send_response(status)
            if location:
                self.send_header("Location", location)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def bad_length(self, method, path, length, head):
        """Answers 200 with this Content-Length text and a short body, then closes: the length cannot be
        trusted to end the body."""
        body = b"length fault\n"
        self.server.log.write(method, path, 200, 0 if head else len(body))
        self.close_connection = True
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", length)
            self.send_header("Connection", "close")
            self.end_headers()
            if not head:
                self.wfile.write(body)
            self.shut()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def drop(self, method, path):
        self.server.log.write(method, path, "-", 0)
        self.close_connection = True
        self.shut()

    def shut(self):
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class ConnectionLog:
    """One line per connection accepted ("connection N"), so that a test can tell kept-alive requests
    from new connections."""

    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8", buffering=1) if path else None
        self.count = 0
        self.lock = threading.Lock()

    def write_new(self):
        with self.lock:
            self.count += 1
            if self.file is not None:
                self.file.write("connection %d\n" % self.count)
                self.file.flush()


class UpdateServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, root, port, faults, log, verbose, connections=None, tls=None):
        self.tls = tls
        self.root = os.path.realpath(root)
        self.faults = faults
        self.log = log
        self.connections = connections or ConnectionLog(None)
        self.verbose = verbose
        super().__init__(("127.0.0.1", port), Handler)

    def finish_request(self, request, client_address):
        if self.tls is None:
            return super().finish_request(request, client_address)
        # The handshake happens on the connection's own thread, so that a client that refuses the
        # certificate (the point of some tests) holds up nobody else.
        try:
            secure = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(secure, client_address)
        finally:
            secure.close()

    def locate(self, url_path):
        """(file path, refused): the file a URL path names, None when there is none; refused for a path
        that tries to leave the root."""
        parts = [p for p in url_path.split("/") if p]
        if any(p in (".", "..") or "\0" in p for p in parts):
            return None, True
        full = os.path.realpath(os.path.join(self.root, *parts))
        if full != self.root and not full.startswith(self.root + os.sep):
            return None, True
        if not os.path.isfile(full):
            return None, False
        return full, False


def main():
    parser = argparse.ArgumentParser(description="The setup's test update server (127.0.0.1 only).")
    parser.add_argument("--root", required=True, help="the folder served; it holds FTP/Update/...")
    parser.add_argument("--port", type=int, default=0, help="the port; 0 takes a free one")
    parser.add_argument("--faults", help="JSON file of faults per file name, re-read on each request")
    parser.add_argument("--port-file", help="written with the chosen port once the server listens")
    parser.add_argument("--log", help="request log: one line per request")
    parser.add_argument("--connection-log", help="connection log: one line per connection accepted")
    parser.add_argument("--tls-cert", help="serve https: the server's certificate chain (PEM), leaf first")
    parser.add_argument("--tls-key", help="the private key of --tls-cert (PEM)")
    parser.add_argument("--verbose", action="store_true", help="also log each request to stderr")
    args = parser.parse_args()

    if not os.path.isdir(args.root):
        parser.error("--root %s is not a folder" % args.root)
    tls = None
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    if args.tls_cert:
        # TLS 1.2 at least, as the maker's servers require.
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.minimum_version = ssl.TLSVersion.TLSv1_2
        try:
            tls.load_cert_chain(args.tls_cert, args.tls_key)
        except (ssl.SSLError, OSError) as error:
            parser.error("--tls-cert %s / --tls-key %s: %s" % (args.tls_cert, args.tls_key, error))
    server = UpdateServer(args.root, args.port, Faults(args.faults), RequestLog(args.log), args.verbose,
                          ConnectionLog(args.connection_log), tls)
    port = server.server_address[1]
    if args.port_file:
        # Written whole and then renamed, so that a waiting caller never reads half a number.
        temporary = args.port_file + ".tmp"
        with open(temporary, "w") as f:
            f.write("%d\n" % port)
        os.replace(temporary, args.port_file)
    print("listening on 127.0.0.1:%d" % port, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


def stop(signum, frame):
    # SIGTERM ends the server as Ctrl+C does, closing the listening socket on the way out.
    raise KeyboardInterrupt()


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, stop)
    main()
