#!/usr/bin/env python3
"""A scripted HTTP proxy of the download tests, on a free port of 127.0.0.1 in front of the
local nginx. Each request is matched against the rules in order; the first rule whose path
part matches and whose count is not used up decides what the client gets:

  pass      the upstream answer as it is
  cut       the upstream answer cut after `after` body bytes (the connection is closed)
  full200   a ranged request answered with 200 and the whole file
  flip      the upstream answer with the byte at file offset `offset` inverted
  hang      the connection is accepted and never answered (held for `hold` seconds, or until
            the proxy stops, then closed)
  busy      503 with `body` (a busy answer)
  empty200  200 with an empty body
  slow      the upstream answer sent at `rate` bytes per second

Every request is recorded as (path, range header, action, body bytes sent) once answered;
slow_sent counts the bytes of slow answers as they go.

  with FaultProxy(upstream_port, rules) as proxy:
      proxy.url, proxy.requests
"""
import http.client
import http.server
import socket
import socketserver
import threading
import time


class Rule:
    def __init__(self, action, path="", count=None, after=0, offset=0, body=b"", status=503, hold=None, rate=0):
        self.action = action
        self.path = path
        self.count = count
        self.after = after
        self.offset = offset
        self.body = body
        self.status = status
        self.hold = hold
        self.rate = rate
        self.used = 0

    def take(self, path):
        if self.path not in path:
            return False
        if self.count is not None and self.used >= self.count:
            return False
        self.used += 1
        return True


def content_range_start(headers):
    value = headers.get("Content-Range", "")
    # "bytes 100-199/1000"
    try:
        return int(value.split()[1].split("-")[0])
    except (IndexError, ValueError):
        return 0


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class FaultProxy:
    def __init__(self, upstream_port, rules=None, port=0):
        self.upstream_port = upstream_port
        self.listen_port = port
        self.rules = list(rules or [])
        self.requests = []
        self.slow_sent = 0  # body bytes of slow answers sent so far (while they are being sent)
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.server = None
        self.url = None

    def add(self, rule):
        with self.lock:
            self.rules.append(rule)

    def choose(self, path):
        with self.lock:
            for rule in self.rules:
                if rule.take(path):
                    return rule
        return Rule("pass")

    def record(self, path, range_header, action, sent):
        with self.lock:
            self.requests.append((path, range_header, action, sent))

    def start(self):
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_HEAD(self):
                self.handle_request("HEAD")

            def do_GET(self):
                self.handle_request("GET")

            def handle_request(self, verb):
                path = self.path
                if path.startswith("http://") or path.startswith("https://"):
                    path = "/" + path.split("/", 3)[3] if path.count("/") >= 3 else "/"
                rule = proxy.choose(path)
                range_header = self.headers.get("Range", "")
                self.close_connection = True
                if rule.action == "hang":
                    proxy.record(path, range_header, "hang", 0)
                    proxy.stopping.wait(rule.hold)
                    return
                if rule.action == "busy":
                    self.answer(rule.status, rule.body, [("Content-Type", "text/xml")])
                    proxy.record(path, range_header, "busy", len(rule.body))
                    return
                if rule.action == "empty200":
                    self.answer(200, b"", [])
                    proxy.record(path, range_header, "empty200", 0)
                    return
                headers = {"User-Agent": self.headers.get("User-Agent", "")}
                if range_header and rule.action != "full200":
                    headers["Range"] = range_header
                upstream = http.client.HTTPConnection("127.0.0.1", proxy.upstream_port, timeout=30)
                upstream.request(verb, path, headers=headers)
                answer = upstream.getresponse()
                body = answer.read()
                upstream.close()
                passed = [(k, v) for k, v in answer.getheaders()
                          if k.lower() in ("content-type", "content-range", "last-modified", "etag",
                                           "accept-ranges")]
                if rule.action == "flip":
                    start = content_range_start(answer.headers)
                    at = rule.offset - start
                    if 0 <= at < len(body):
                        body = body[:at] + bytes([body[at] ^ 0xFF]) + body[at + 1:]
                if rule.action == "cut":
                    self.send_response(answer.status)
                    for k, v in passed:
                        self.send_header(k, v)
                    self.send_header("Content-Length", str(len(body)))
                    self.send_header("Connection", "close")
                    self.end_headers()
                    if verb == "GET":
                        self.wfile.write(body[:rule.after])
                        self.wfile.flush()
                    proxy.record(path, range_header, "cut", min(rule.after, len(body)))
                    try:
                        self.connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    return
                if rule.action == "slow" and verb == "GET":
                    self.answer(answer.status, b"", passed, length=len(body))
                    step = max(1, rule.rate // 10)
                    for at in range(0, len(body), step):
                        if proxy.stopping.is_set():
                            break
                        try:
                            self.wfile.write(body[at:at + step])
                            self.wfile.flush()
                        except OSError:
                            break
                        with proxy.lock:
                            proxy.slow_sent += len(body[at:at + step])
                        time.sleep(0.1)
                    proxy.record(path, range_header, "slow", len(body))
                    return
                self.answer(answer.status, body if verb == "GET" else b"", passed,
                            length=len(body))
                proxy.record(path, range_header, rule.action, len(body) if verb == "GET" else 0)

            def answer(self, status, body, headers, length=None):
                self.send_response(status)
                for k, v in headers:
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(body) if length is None else length))
                self.send_header("Connection", "close")
                self.end_headers()
                if body:
                    self.wfile.write(body)

        self.server = _Server(("127.0.0.1", self.listen_port), Handler)
        self.port = self.server.server_address[1]
        self.url = "http://127.0.0.1:%d/" % self.port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def stop(self):
        self.stopping.set()
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    def file_requests(self, name):
        with self.lock:
            return [r for r in self.requests if r[0].split("?")[0].endswith("/" + name)]
