#!/usr/bin/env python3
"""A TCP relay on a free port of 127.0.0.1 in front of a local server that hands the server's
bytes on at a steady rate, as a player's line would: one link shared by every connection, paced
in small steps (at most about a millisecond's worth of bytes leaves at once), so neither a large
socket buffer nor a new request gets a burst. What clients send goes on unpaced.

  with LinkShaper(upstream_port, bytes_per_second) as link:
      link.url, link.bytes_sent
"""
import socket
import threading
import time

STEP = 32 * 1024


class LinkShaper:
    def __init__(self, upstream_port, rate):
        self.upstream_port = upstream_port
        self.rate = float(rate)
        self.bytes_sent = 0
        self._lock = threading.Lock()
        self._next = 0.0  # when the link is free for the next byte
        self._listener = None
        self._sockets = set()
        self._stopping = False
        self.port = None
        self.url = None

    def start(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(16)
        self.port = self._listener.getsockname()[1]
        self.url = "http://127.0.0.1:%d/" % self.port
        threading.Thread(target=self._accept, daemon=True).start()
        return self.url

    def stop(self):
        self._stopping = True
        for s in [self._listener] + list(self._sockets):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _accept(self):
        while not self._stopping:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            try:
                upstream = socket.create_connection(("127.0.0.1", self.upstream_port))
            except OSError:
                client.close()
                continue
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self._sockets.add(s)
            threading.Thread(target=self._pump, args=(client, upstream, False), daemon=True).start()
            threading.Thread(target=self._pump, args=(upstream, client, True), daemon=True).start()

    def _wait_for_link(self, length):
        """Books length bytes on the link and sleeps until their turn has come."""
        with self._lock:
            now = time.monotonic()
            start = max(self._next, now)
            self._next = start + length / self.rate
            self.bytes_sent += length
        if start - now > 0.0005:
            time.sleep(start - now)

    def _pump(self, source, target, paced):
        try:
            while True:
                data = source.recv(256 * 1024)
                if not data:
                    break
                for at in range(0, len(data), STEP if paced else len(data)):
                    piece = data[at:at + STEP] if paced else data
                    if paced:
                        self._wait_for_link(len(piece))
                    target.sendall(piece)
        except OSError:
            pass
        finally:
            for s in (source, target):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
