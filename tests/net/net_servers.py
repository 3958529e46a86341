#!/usr/bin/env python3
"""Loopback servers for the network tests, run around a test program.

    net_servers.py COMMAND [ARGS...]

Starts, each on a free port of 127.0.0.1 only, with everything in a fresh temporary folder:
  - nginx: static files with Range/HEAD, redirect chains, a busy 503 answer, gzip, limit_rate, and a
    log of the request line, Range, Accept and User-Agent of every request;
  - nginx TLS servers with certificates made here by openssl: one signed by a test CA (trusted by the
    test program itself), one self-signed, one for a wrong host name and one expired;
  - python's http.server (HTTP/1.0, close-delimited bodies, no Range);
  - a fault server (a cut 206, 200 to a ranged request, a stall, an empty 200);
  - a misbehaving server with one scenario per path (pauses, bodies longer or shorter than
    announced, junk after the body, encoded ranges, trickles, redirects with credentials or to
    file:, endless bodies), see MisbehavingHandler.
Then runs COMMAND with NET_TEST_* variables describing them, and stops every server on every path.
"""
import gzip
import http.server
import os
import re
import shutil
import signal
import random
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

BUSY_XML = ('<html><body><div id="time"><span class="year">2031</span><span class="month">5</span>'
            '<span class="day">6</span><span class="hour">7</span><span class="minute">8</span></div>'
            '<div id="en"><p class="title">Maintenance</p><p class="line1">Servers are busy.</p>'
            '<p class="line2">Back at <b class="time"/>.</p></div></body></html>')


def _ephemeral_ports():
    """The range the kernel hands out for outgoing connections and bind(0)."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(n) for n in f.read().split())
            return low, high
    except (OSError, ValueError):
        return 32768, 60999


def free_port():
    """A port of 127.0.0.1 free now, chosen at random below the kernel's ephemeral range: servers of
    tests that run side by side, and the clients' own connections, do not pick it too."""
    low, _ = _ephemeral_ports()
    top = low - 1 if low > 12000 else 65535
    while True:
        port = random.randint(10000, top)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port


def wait_port(port, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("server on port %d did not come up" % port)


def nginx_temp_paths(folder):
    """The temporary-file lines of an nginx http block, all inside folder."""
    return "".join("    %s_temp_path %s/%s;\n" % (t, folder, t)
                   for t in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))


def start_nginx(folder, conf_text, ports, detached=False):
    """Starts nginx with conf_text (which must say "daemon off;" and keep its pid file, logs and
    temporary files in folder) as folder/nginx.conf, its errors in folder/nginx.err, and returns
    the process once every port answers. detached: in its own session, so that it outlives this
    script (stop_nginx_folder stops it by its pid file)."""
    conf = os.path.join(folder, "nginx.conf")
    if os.geteuid() == 0:
        # Started by root, nginx gives its temporary folders to the user "nobody", who is unknown
        # inside the emulated 32-bit route's namespace: they stay root's.
        conf_text = "user root;\n" + conf_text
    with open(conf, "w") as f:
        f.write(conf_text)
    with open(os.path.join(folder, "nginx.err"), "w") as err:
        process = subprocess.Popen(["nginx", "-p", folder, "-c", conf], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err, start_new_session=detached)
    try:
        for port in ports:
            end = time.time() + 10
            while True:
                if process.poll() is not None:
                    with open(os.path.join(folder, "nginx.err")) as f:
                        raise RuntimeError("nginx ended with %d: %s" % (process.returncode, f.read()))
                try:
                    with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                        break
                except OSError:
                    if time.time() > end:
                        raise RuntimeError("nginx on port %d did not come up" % port)
                    time.sleep(0.05)
    except BaseException:
        stop_nginx(process)
        raise
    return process


def stop_nginx(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def stop_nginx_folder(folder):
    """Stops the nginx whose pid file is folder/nginx.pid (a detached one)."""
    pid_file = os.path.join(folder, "nginx.pid")
    try:
        with open(pid_file) as f:
            pid = int(f.read().strip())
    except (FileNotFoundError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    end = time.time() + 10
    while time.time() < end:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        time.sleep(0.05)
    else:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        os.remove(pid_file)
    except FileNotFoundError:
        pass


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_files(www):
    os.makedirs(os.path.join(www, "files"))
    os.makedirs(os.path.join(www, "gz"))
    os.makedirs(os.path.join(www, "slow"))
    data = bytes((i * 7 + (i >> 8) * 13) & 0xFF for i in range(3 * 1024 * 1024 + 123))
    big_mb = int(os.environ.get("NET_SERVERS_HUGE_MB", "0"))
    if big_mb:
        block = bytes(range(256)) * 4096
        with open(os.path.join(www, "files", "huge.bin"), "wb") as f:
            for _ in range(big_mb):
                f.write(block)
    for rel, blob in (("files/big.bin", data), ("files/small.bin", data[:5000]), ("files/kb.msu", data[:300000]),
                      ("slow/big.bin", data), ("gz/terms.xml", b"<LICENSE>" + b"terms text " * 5000 + b"</LICENSE>"),
                      ("files/update.rxml", b"<update>" + b"x" * 1000 + b"</update>")):
        with open(os.path.join(www, rel), "wb") as f:
            f.write(blob)
    return data


def make_certs(d):
    """A test CA, a server certificate it signs (localhost, 127.0.0.1), one for a wrong host,
    an expired one, and a self-signed one."""
    c = os.path.join(d, "pki")
    os.makedirs(os.path.join(c, "newcerts"))
    open(os.path.join(c, "index.txt"), "w").close()
    with open(os.path.join(c, "serial"), "w") as f:
        f.write("1000\n")
    ca_conf = os.path.join(c, "ca.cnf")
    with open(ca_conf, "w") as f:
        f.write("""[ ca ]
default_ca = test_ca
[ test_ca ]
dir = %s
database = $dir/index.txt
new_certs_dir = $dir/newcerts
serial = $dir/serial
certificate = $dir/ca.crt
private_key = $dir/ca.key
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[ any ]
commonName = supplied
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = Launcher Test CA
[ v3_ca ]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[ server ]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
""" % c)
    run(["openssl", "req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", os.path.join(c, "ca.key"),
         "-out", os.path.join(c, "ca.crt"), "-days", "30", "-config", ca_conf, "-extensions", "v3_ca"])
    run(["openssl", "x509", "-in", os.path.join(c, "ca.crt"), "-outform", "DER", "-out", os.path.join(c, "ca.der")])

    def signed(name, cn, sans, dates):
        key, csr, crt = (os.path.join(c, name + e) for e in (".key", ".csr", ".crt"))
        run(["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
             "-subj", "/CN=" + cn, "-addext", "subjectAltName=" + sans])
        run(["openssl", "ca", "-batch", "-config", ca_conf, "-extensions", "server", "-in", csr, "-out", crt,
             "-notext"] + dates)
        return crt, key

    good = signed("good", "localhost", "DNS:localhost,IP:127.0.0.1", ["-days", "10"])
    wrong = signed("wrong", "wrong.example", "DNS:wrong.example", ["-days", "10"])
    expired = signed("expired", "localhost", "DNS:localhost,IP:127.0.0.1",
                     ["-startdate", "20200101000000Z", "-enddate", "20200201000000Z"])
    self_key, self_crt = os.path.join(c, "self.key"), os.path.join(c, "self.crt")
    run(["openssl", "req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", self_key, "-out", self_crt,
         "-days", "10", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"])
    return {"ca": os.path.join(c, "ca.der"), "ca_pem": os.path.join(c, "ca.crt"), "good": good, "wrong": wrong,
            "expired": expired, "self": (self_crt, self_key)}


def nginx_conf(d, www, ports, certs):
    logs = os.path.join(d, "logs")
    os.makedirs(logs)
    tls = ""
    for name in ("good", "wrong", "expired", "self"):
        crt, key = certs[name]
        tls += """
    server {
        listen 127.0.0.1:%d ssl;
        ssl_certificate %s;
        ssl_certificate_key %s;
        root %s;
        absolute_redirect off;
        location = /to-http { return 302 http://127.0.0.1:%d/files/small.bin; }
        location = /to-https { return 302 https://localhost:%d/files/small.bin; }
    }""" % (ports["tls_" + name], crt, key, www, ports["nginx"], ports["tls_good"])
    temp = nginx_temp_paths(d)
    return """daemon off;
master_process off;
worker_processes 1;
pid %(d)s/nginx.pid;
error_log %(logs)s/error.log warn;
events { worker_connections 512; }
http {
%(temp)s
    types { application/octet-stream bin msu; text/xml xml rxml; }
    default_type application/octet-stream;
    log_format wire '$request|$http_range|$http_accept|$http_user_agent|$status|$http_accept_encoding';
    access_log %(logs)s/access.log wire;
    keepalive_timeout 30;
    server {
        listen 127.0.0.1:%(port)d;
        root %(www)s;
        absolute_redirect off;
        location = /busy { default_type text/xml; return 503 '%(busy)s'; }
        location = /chain/1 { return 302 /chain/2; }
        location = /chain/2 { return 302 /chain/3; }
        location = /chain/3 { return 302 /files/update.rxml; }
        location = /two/1 { return 301 http://127.0.0.1:%(port)d/two/2; }
        location = /two/2 { return 302 /files/update.rxml; }
        location = /base/rel { return 302 /base/files/update.rxml; }
        location /base/files/ { alias %(www)s/files/; }
        location /gz/ { gzip on; gzip_types *; gzip_min_length 0; }
        location /slow/ { limit_rate 400k; }
    }
%(tls)s
}
""" % {"d": d, "logs": logs, "temp": temp, "port": ports["nginx"], "www": www, "busy": BUSY_XML, "tls": tls}


class FaultHandler(socketserver.BaseRequestHandler):
    """Misbehaving answers, chosen by the request path."""
    data = b""
    stalled = []

    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.request.recv(4096)
            if not chunk:
                return
            head += chunk
        text = head.decode("latin-1")
        path = text.split(" ")[1]
        m = re.search(r"(?im)^range:\s*bytes=(\d+)-(\d*)", text)
        begin = int(m.group(1)) if m else 0
        data = self.data
        if path.startswith("/cut"):
            body = data[begin:]
            keep = int(path.split("/")[2]) if path.count("/") > 1 else 1000
            self.request.sendall(("HTTP/1.1 206 Partial Content\r\nContent-Length: %d\r\n"
                                  "Content-Range: bytes %d-%d/%d\r\n\r\n" % (len(body), begin, len(data) - 1,
                                                                             len(data))).encode() + body[:keep])
            time.sleep(0.2)
        elif path.startswith("/whole"):
            self.request.sendall(("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(data)).encode() + data)
        elif path.startswith("/wrongrange"):
            body = data[:1000]
            self.request.sendall(("HTTP/1.1 206 Partial Content\r\nContent-Length: %d\r\n"
                                  "Content-Range: bytes 0-999/%d\r\n\r\n" % (len(body), len(data))).encode() + body)
        elif path.startswith("/empty"):
            self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
        elif path.startswith("/stall"):
            FaultHandler.stalled.append(self.request)
            time.sleep(60)
            return
        try:
            self.request.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class MisbehavingHandler(socketserver.BaseRequestHandler):
    """One scenario per path: /<scenario>/<resource>, resource "big" (the 3 MiB file) or "small"
    (its first 5000 bytes). Answers honour Range unless the scenario breaks it, and keep the
    connection alive unless the scenario ends it."""
    data = b""
    port = 0
    auth_log = ""
    stalled = []

    def read_head(self, pending):
        while b"\r\n\r\n" not in pending:
            chunk = self.request.recv(65536)
            if not chunk:
                return None, b""
            pending += chunk
        head, rest = pending.split(b"\r\n\r\n", 1)
        return head.decode("latin-1"), rest

    def send(self, status, headers, body=b"", version="HTTP/1.1"):
        lines = ["%s %s" % (version, status)] + ["%s: %s" % h for h in headers]
        self.request.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)

    def handle(self):
        pending = b""
        try:
            while True:
                head, pending = self.read_head(pending)
                if head is None:
                    return
                if not self.answer(head):
                    break
            self.request.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def answer(self, head):
        """Answers one request; False ends the connection."""
        method, path = head.split(" ")[:2]
        path = path.split("?")[0]
        parts = path.strip("/").split("/")
        scenario = parts[0]
        body = self.data if parts[-1] == "big" else self.data[:5000]
        m = re.search(r"(?im)^range:\s*bytes=(\d+)-(\d*)", head)
        status, headers = "200 OK", []
        part = body
        if m:
            first = int(m.group(1))
            last = min(int(m.group(2)), len(body) - 1) if m.group(2) else len(body) - 1
            if first >= len(body):
                self.send("416 Range Not Satisfiable", [("Content-Range", "bytes */%d" % len(body)),
                                                       ("Content-Length", "0")])
                return True
            part = body[first:last + 1]
            status = "206 Partial Content"
            headers.append(("Content-Range", "bytes %d-%d/%d" % (first, last, len(body))))
        if scenario == "nosize":
            # A HEAD answer without a size, then the body in chunks: the size is never known.
            if method == "HEAD":
                self.send("200 OK", [])
                return True
            self.send("200 OK", [("Transfer-Encoding", "chunked")])
            self.request.sendall(b"%x\r\n" % len(body) + body + b"\r\n0\r\n\r\n")
            return True
        if method == "HEAD":
            self.send(status, headers + [("Content-Length", str(len(part)))])
            return True
        if scenario == "ok":
            self.send(status, headers + [("Content-Length", str(len(part)))], part)
            return True
        if scenario.startswith("pause"):
            self.send(status, headers + [("Content-Length", str(len(part)))])
            time.sleep(int(scenario[5:]) / 1000.0)
            self.request.sendall(part)
            return True
        if scenario == "midpause":
            self.send(status, headers + [("Content-Length", str(len(part)))])
            step = max(1, len(part) // 4)
            for i in range(0, len(part), step):
                self.request.sendall(part[i:i + step])
                time.sleep(0.7)
            return True
        if scenario == "longer1":
            self.send(status, headers + [("Connection", "close")], part + b"X")
            return False
        if scenario == "longer1cl":
            self.send(status, headers + [("Content-Length", str(len(part) + 1))], part + b"X")
            return True
        if scenario == "cl10junk":
            self.send(status, [("Content-Length", "10")], body[:10] + b"JUNK\r\n" * 40000)
            return True
        if scenario == "http10":
            self.send("200 OK", [], body, version="HTTP/1.0")
            return False
        if scenario == "half":
            self.send("200 OK", [("Connection", "close")], body[:len(body) // 2])
            return False
        if scenario == "chunkcut":
            self.send(status, headers + [("Transfer-Encoding", "chunked")])
            half = part[:len(part) // 2]
            rest = part[len(half):len(half) + 100]
            self.request.sendall(b"%x\r\n" % len(half) + half + b"\r\n" + b"1000\r\n" + rest)
            time.sleep(0.2)
            return False
        if scenario == "gzip":
            packed = gzip.compress(part)
            self.send(status, headers + [("Content-Encoding", "gzip"), ("Content-Length", str(len(packed)))],
                      packed)
            return True
        if scenario == "gzipcut":
            packed = gzip.compress(part)
            self.send("200 OK", [("Content-Encoding", "gzip"), ("Content-Length", str(len(packed)))],
                      packed[:len(packed) // 2])
            time.sleep(0.2)
            return False
        if scenario == "trickle":
            self.send(status, headers + [("Content-Length", str(len(part)))])
            for i in range(len(part)):
                self.request.sendall(part[i:i + 1])
                time.sleep(0.05)
            return True
        if scenario == "steady":
            # Fast enough for any rate window, never finished before a short deadline.
            self.send(status, headers + [("Content-Length", str(len(part)))])
            for i in range(0, len(part), 100000):
                self.request.sendall(part[i:i + 100000])
                time.sleep(0.25)
            return True
        if scenario == "redir-userinfo":
            self.send("302 Found", [("Location", "http://user:secret@127.0.0.1:%d/auth/small" % self.port),
                                    ("Content-Length", "0")])
            return True
        if scenario == "auth":
            if re.search(r"(?im)^authorization:", head):
                with open(self.auth_log, "a") as f:
                    f.write("Authorization sent\n")
            self.send("401 Unauthorized", [("WWW-Authenticate", 'Basic realm="x"'), ("Content-Length", "0")])
            return True
        if scenario == "redir-file":
            self.send("302 Found", [("Location", "file:///etc/passwd"), ("Content-Length", "0")])
            return True
        if scenario == "loop":
            self.send("302 Found", [("Location", "/loop/small"), ("Content-Length", "0")])
            return True
        if scenario == "late":
            first = int(m.group(1)) + 1 if m else 1
            late = body[first:]
            self.send("206 Partial Content", [("Content-Range", "bytes %d-%d/%d" % (first, len(body) - 1, len(body))),
                                              ("Content-Length", str(len(late)))], late)
            return True
        if scenario == "endless":
            self.send("200 OK", [("Transfer-Encoding", "chunked")])
            block = b"E" * 65536
            for _ in range(128):
                self.request.sendall(b"%x\r\n" % len(block) + block + b"\r\n")
            return False
        if scenario == "bigcl":
            self.send("200 OK", [("Content-Length", str(2 * len(self.data)))], self.data + self.data)
            return True
        self.send("404 Not Found", [("Content-Length", "0")])
        return True


class ThreadingServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if not shutil.which("nginx") or not shutil.which("openssl"):
        print("nginx or openssl missing: the network tests need both")
        return 1
    d = tempfile.mkdtemp(prefix="net-servers-")
    procs = []
    servers = []
    nginx = None
    try:
        www = os.path.join(d, "www")
        data = make_files(www)
        certs = make_certs(d)
        ports = {k: free_port() for k in ("nginx", "tls_good", "tls_wrong", "tls_expired", "tls_self", "pyhttp",
                                          "fault", "misbehave")}
        nginx = start_nginx(d, nginx_conf(d, www, ports, certs), [])  # its ports are awaited below
        procs.append(subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory", www,
                                       str(ports["pyhttp"])], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        FaultHandler.data = data
        fault = ThreadingServer(("127.0.0.1", ports["fault"]), FaultHandler)
        servers.append(fault)
        threading.Thread(target=fault.serve_forever, daemon=True).start()
        MisbehavingHandler.data = data
        MisbehavingHandler.port = ports["misbehave"]
        MisbehavingHandler.auth_log = os.path.join(d, "auth_seen.txt")
        misbehave = ThreadingServer(("127.0.0.1", ports["misbehave"]), MisbehavingHandler)
        servers.append(misbehave)
        threading.Thread(target=misbehave.serve_forever, daemon=True).start()
        for p in ports.values():
            wait_port(p)
        # Reference bodies fetched by curl, which the test compares byte for byte.
        refs = os.path.join(d, "curl")
        os.makedirs(refs)
        for name, rng in (("range_0_", "0-"), ("range_1000_", "1000-"), ("range_1048576_", "1048576-"),
                          ("range_5_9", "5-9")):
            run(["curl", "-s", "-r", rng, "-o", os.path.join(refs, name + ".bin"),
                 "http://127.0.0.1:%d/files/big.bin" % ports["nginx"]])
        run(["curl", "-sI", "-o", os.path.join(refs, "head_kb.txt"), "http://127.0.0.1:%d/files/kb.msu" % ports["nginx"]])
        env = dict(os.environ)
        env.update({"NET_TEST_DIR": d, "NET_TEST_WWW": www, "NET_TEST_CURL": refs, "NET_TEST_CA": certs["ca"],
                    "NET_TEST_ACCESS_LOG": os.path.join(d, "logs", "access.log"),
                    "NET_TEST_AUTH_LOG": MisbehavingHandler.auth_log})
        for k, v in ports.items():
            env["NET_TEST_PORT_" + k.upper()] = str(v)
        return subprocess.call(sys.argv[1:], env=env)
    finally:
        for s in servers:
            s.shutdown()
            s.server_close()
        for sock in FaultHandler.stalled:
            try:
                sock.close()
            except OSError:
                pass
        if nginx:
            stop_nginx(nginx)
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if os.environ.get("NET_TEST_KEEP"):
            print("kept", d)
        else:
            shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
