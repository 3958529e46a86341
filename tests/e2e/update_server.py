#!/usr/bin/env python3
"""The local update server of the end-to-end tests and the demo.

A sample build made from a few generated files, served by nginx on a free port of 127.0.0.1:

  /client/update.rxml        the build description as a ZIP holding update.xml
  /client-rar/update.rxml    the same description as a RAR holding update.xml
  /client[-rar]/<packs>      client.zip (ZIP), data.rar (RAR), tools.zip (ext), extras.zip (int),
                             addon.zip (add), patch.zip (increment)
  /client[-rar]/Launcher.exe the launcher the description names (when one was given)
  /client/license            the terms document (?LANG=de: the German one, license.de)
  /cud/cud.xml               client update data for the data-update request (plain XML)
  /cud/CUD.dat               the same data as a CUD.dat file, AES-128-ECB under the test key

nginx answers Range requests with 206 and HEAD requests, and logs every request as
"request|range|user agent|status|body bytes sent" in DIR/logs/access.log.

Command line:
  update_server.py make DIR [--launcher Launcher.exe] [--key HEX] [--client PROGRAM]
                                    make the build in DIR/www; PROGRAM (the stand-in game
                                    client) goes into client.zip as CLIENT_PROGRAM_PATH
  update_server.py start DIR        start nginx in the background, print the base URL
  update_server.py stop DIR         stop it
  update_server.py run DIR -- CMD   start, run CMD with UPDATE_SERVER_URL and UPDATE_SERVER_DIR
                                    set, stop on every path; exits with CMD's code

As a module:
  with UpdateServer(folder) as server:   # makes the build when folder has none
      server.url, server.access_log()
"""
import argparse
import io
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "net"))
from net_servers import free_port, nginx_temp_paths, start_nginx, stop_nginx, stop_nginx_folder  # noqa: E402
RAR4STORE = os.path.join(SOURCE, "tools", "rar4store.py")

# The CUD key the launcher uses unless its configuration names another one.
TEST_CUD_KEY = "5A3C0E7F19B24D6A8C11F0E2B7D94A63"
FACE_ID = "kelvash"
# Where the sample configuration (themes/config.xml, "launch/Process") expects the game client.
CLIENT_PROGRAM_PATH = "bin\\KelvashGame.exe"
USER_AGENT = "Mozilla/5.0 (Trident/7.0; rv:11.0)"
LICENSE_TEXT = "Terms of use<br/>Play fair.&nbsp;Have fun."
LICENSE_TEXT_DE = "Nutzungsbedingungen<br/>Fair spielen.&nbsp;Viel Spa\u00df."


def sample_bytes(seed, size):
    out = bytearray()
    state = seed
    while len(out) < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out += state.to_bytes(4, "little")
    return bytes(out[:size])


# Files of the sample client: pack -> {path inside the install folder: bytes}.
def sample_files(client_program=None, client_path=CLIENT_PROGRAM_PATH, ext_program=None):
    files = {
        "client.zip": {
            "game.exe": sample_bytes(1, 48000),
            "data\\level1.dat": sample_bytes(2, 150000),
            "readme.txt": b"The sample client.\r\n",
            "data\\empty.txt": b"",
        },
        "data.rar": {
            "data\\music.ogg": sample_bytes(3, 90000),
            "data\\voices\\en.dat": sample_bytes(4, 20000),
        },
        "tools.zip": {"tools\\editor.exe": sample_bytes(5, 12000)},
        "extras.zip": {"extras\\viewer.exe": sample_bytes(6, 8000)},
        "addon.zip": {"addon\\maps.dat": sample_bytes(7, 16000)},
        "patch.zip": {"data\\level1.dat": sample_bytes(2, 150000)},
    }
    if client_program:
        with open(client_program, "rb") as f:
            files["client.zip"][client_path] = f.read()
    if ext_program:
        with open(ext_program, "rb") as f:
            files["tools.zip"]["tools\\editor.exe"] = f.read()
    return files


def write_zip(path, files):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files.items():
            z.writestr(name.replace("\\", "/"), data)


def write_rar(path, files, scratch):
    root = os.path.join(scratch, os.path.basename(path) + ".d")
    shutil.rmtree(root, ignore_errors=True)
    for name, data in files.items():
        full = os.path.join(root, *name.split("\\"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    subprocess.run([sys.executable, RAR4STORE, "-o", path, "-C", root] + [n.replace("\\", "/") for n in files],
                   check=True)
    shutil.rmtree(root)


def launcher_facts(launcher):
    """Version, size and image CRC of a launcher file (the CRC leaves the placeholders out)."""
    import pefile
    sys.path.insert(0, os.path.join(SOURCE, "tests", "update"))
    from image_crc_pe_check import expected_crc
    pe = pefile.PE(launcher)
    ms, ls = pe.VS_FIXEDFILEINFO[0].FileVersionMS, pe.VS_FIXEDFILEINFO[0].FileVersionLS
    pe.close()
    version = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return version, os.path.getsize(launcher), expected_crc(launcher)


def update_xml(packs, launcher):
    """A build description with every section: root attributes, every pack type, INFO of the
    extra applications, IGNORE and ACTIONS."""
    version, size, crc = launcher if launcher else ("1.0.0.0", 0, None)
    root = '<UPDATE modification="sample-1" clientVersion="1.2.7.0" launcherVersion="%s" launcherSize="%d"' % (
        version, size)
    if crc is not None:
        root += ' launcherCRC="%u" launcherUrl="Launcher.exe"' % crc
    lines = ['<?xml version="1.0" encoding="utf-8"?>', root + ">"]
    types = {"client.zip": "full", "data.rar": "full", "tools.zip": "ext", "extras.zip": "int",
             "addon.zip": "add", "patch.zip": "increment"}
    infos = {
        "tools.zip": '<INFO lang="en" sel="1"><NAME>Map editor</NAME><EXEC>tools\\editor.exe</EXEC>'
                     '<CMDL>-welcome</CMDL><HELP>Builds maps.\\nNeeds the client.</HELP></INFO>',
        "extras.zip": '<INFO lang="en"><NAME>Replay viewer</NAME><EXEC>extras\\viewer.exe</EXEC></INFO>',
    }
    for name, (files, blob) in packs.items():
        lines.append('  <PACK type="%s" file="%s" crc="%u" size="%d">' % (types.get(name, "add"), name, zlib.crc32(blob), len(blob)))
        if name in infos:
            lines.append("    " + infos[name])
        for path, data in files.items():
            lines.append('    <FILE file="%s" crc="%u" size="%d"/>' % (path, zlib.crc32(data), len(data)))
        lines.append("  </PACK>")
    lines.append('  <IGNORE><FILE file="*\\*.cfg"/><FILE file="screenshots\\"/></IGNORE>')
    lines.append('  <ACTIONS><RENAME id="1" name="old_readme.txt" toname="readme_old.txt"/></ACTIONS>')
    lines.append("</UPDATE>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def cud_xml(login_urls, data_urls):
    parts = ['<ClientUpdateData><Face id="%s"><LoginURLs>' % FACE_ID]
    parts += ["<URL>%s</URL>" % u for u in login_urls]
    parts.append("</LoginURLs><DataUpdateURLs>")
    parts += ["<URL>%s</URL>" % u for u in data_urls]
    parts.append("</DataUpdateURLs></Face></ClientUpdateData>")
    return "".join(parts).encode("utf-8")


def encrypt_cud(text, key_hex):
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    padder = padding.PKCS7(128).padder()
    data = padder.update(text) + padder.finalize()
    enc = Cipher(algorithms.AES(bytes.fromhex(key_hex)), modes.ECB()).encryptor()
    return enc.update(data) + enc.finalize()


def decrypt_cud(data, key_hex):
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    dec = Cipher(algorithms.AES(bytes.fromhex(key_hex)), modes.ECB()).decryptor()
    plain = dec.update(data) + dec.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(plain) + unpadder.finalize()


def make_build(folder, launcher=None, key=TEST_CUD_KEY, client_program=None, client_path=CLIENT_PROGRAM_PATH,
               add_packs=None, ext_program=None, unlisted=None, files=None):
    """Writes the sample build into folder/www and its facts into folder/build.json; the client
    program, when given, is carried at client_path, and ext_program replaces the extra
    application's program. add_packs: more optional ("add") packs,
    {pack name: {path inside the install folder: bytes}}. unlisted: entries a pack holds after
    its files that the description does not name, {pack name: {entry name: bytes}}. files: the
    packs of another build instead of the sample's, in the same form."""
    www = os.path.join(folder, "www")
    shutil.rmtree(www, ignore_errors=True)
    scratch = os.path.join(folder, "scratch")
    os.makedirs(scratch, exist_ok=True)
    client = os.path.join(www, "client")
    client_rar = os.path.join(www, "client-rar")
    cud = os.path.join(www, "cud")
    for d in (client, client_rar, cud):
        os.makedirs(d)
    packs = {}
    all_files = dict(files) if files is not None else sample_files(client_program, client_path, ext_program)
    all_files.update(add_packs or {})
    for name, files in all_files.items():
        path = os.path.join(client, name)
        entries = dict(files, **(unlisted or {}).get(name, {}))
        if name.endswith(".rar"):
            write_rar(path, entries, scratch)
        else:
            write_zip(path, entries)
        with open(path, "rb") as f:
            packs[name] = (files, f.read())
        shutil.copyfile(path, os.path.join(client_rar, name))
    facts = launcher_facts(launcher) if launcher else None
    if launcher:
        for d in (client, client_rar):
            shutil.copyfile(launcher, os.path.join(d, "Launcher.exe"))
    description = update_xml(packs, facts)
    with open(os.path.join(scratch, "update.xml"), "wb") as f:
        f.write(description)
    with zipfile.ZipFile(os.path.join(client, "update.rxml"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("update.xml", description)
    subprocess.run([sys.executable, RAR4STORE, "-o", os.path.join(client_rar, "update.rxml"), "-C", scratch,
                    "update.xml"], check=True)
    with open(os.path.join(client, "license"), "wb") as f:
        f.write(('<?xml version="1.0" encoding="utf-8"?><TERMS><LICENSE><![CDATA[%s]]></LICENSE></TERMS>'
                 % LICENSE_TEXT).encode("utf-8"))
    with open(os.path.join(client, "license.de"), "wb") as f:
        f.write(('<?xml version="1.0" encoding="utf-8"?><TERMS><LICENSE><![CDATA[%s]]></LICENSE></TERMS>'
                 % LICENSE_TEXT_DE).encode("utf-8"))
    shutil.copyfile(os.path.join(client, "license"), os.path.join(client_rar, "license"))
    # The URLs are filled in when the server knows its port; "{base}" stands for it.
    cud_text = cud_xml(["{base}"], ["{base}cud/cud.xml"])
    with open(os.path.join(scratch, "cud.template"), "wb") as f:
        f.write(cud_text)
    facts_out = {
        "key": key,
        "update_xml": description.decode("utf-8"),
        "packs": {name: {"crc": zlib.crc32(blob), "size": len(blob),
                         "files": {p: {"crc": zlib.crc32(d), "size": len(d)} for p, d in files.items()}}
                  for name, (files, blob) in packs.items()},
        "launcher": {"version": facts[0], "size": facts[1], "crc": facts[2]} if facts else None,
        "license_text": LICENSE_TEXT,
    }
    with open(os.path.join(folder, "build.json"), "w") as f:
        json.dump(facts_out, f, indent=1)
    return facts_out


def nginx_conf(folder, port, locations=""):
    """locations: more location blocks of the server (faults of the end-to-end scenarios)."""
    logs = os.path.join(folder, "logs")
    os.makedirs(logs, exist_ok=True)
    temp = nginx_temp_paths(folder)
    return """daemon off;
master_process off;
worker_processes 1;
pid %(d)s/nginx.pid;
error_log %(logs)s/error.log warn;
events { worker_connections 256; }
http {
%(temp)s
    types { application/octet-stream rxml zip rar dat exe; text/xml xml; }
    default_type application/octet-stream;
    log_format wire '$request|$http_range|$http_user_agent|$status|$body_bytes_sent';
    access_log %(logs)s/access.log wire;
    keepalive_timeout 30;
    server {
        listen 127.0.0.1:%(port)d;
        root %(www)s;
        absolute_redirect off;
        location = /client/license {
            default_type text/xml;
            if ($arg_LANG = "de") { rewrite ^ /client/license.de break; }
        }
        location = /client-rar/license { default_type text/xml; }
%(locations)s    }
}
""" % {"d": folder, "logs": logs, "temp": temp, "port": port, "www": os.path.join(folder, "www"),
       "locations": "".join("        " + line + "\n" for line in locations.splitlines())}


class UpdateServer:
    def __init__(self, folder, launcher=None, key=TEST_CUD_KEY, locations="", client_program=None):
        self.folder = os.path.abspath(folder)
        self.locations = locations
        self.process = None
        os.makedirs(self.folder, exist_ok=True)
        if not os.path.exists(os.path.join(self.folder, "build.json")):
            make_build(self.folder, launcher, key, client_program)
        with open(os.path.join(self.folder, "build.json")) as f:
            self.build = json.load(f)
        self.port = None
        self.url = None

    @property
    def access_log_path(self):
        return os.path.join(self.folder, "logs", "access.log")

    def access_log(self):
        try:
            with open(self.access_log_path) as f:
                return [line.rstrip("\n").split("|") for line in f]
        except FileNotFoundError:
            return []

    def start(self, detached=False):
        """detached: nginx outlives this script (stop_folder stops it)."""
        if shutil.which("nginx") is None:
            raise RuntimeError("nginx is not installed (scripts/setup.sh installs it)")
        self.port = free_port()
        self.url = "http://127.0.0.1:%d/" % self.port
        self._write_cud()
        self.process = start_nginx(self.folder, nginx_conf(self.folder, self.port, self.locations), [self.port],
                                   detached=detached)
        with open(os.path.join(self.folder, "url"), "w") as f:
            f.write(self.url + "\n")
        return self.url

    def serve_as(self, url):
        """Clients are given url (a proxy in front of this server) in the server list too."""
        self.url = url
        self._write_cud()

    def _write_cud(self):
        with open(os.path.join(self.folder, "scratch", "cud.template"), "rb") as f:
            text = f.read().replace(b"{base}", self.url.encode())
        cud = os.path.join(self.folder, "www", "cud")
        with open(os.path.join(cud, "cud.xml"), "wb") as f:
            f.write(text)
        with open(os.path.join(cud, "CUD.dat"), "wb") as f:
            f.write(encrypt_cud(text, self.build["key"]))

    def stop(self):
        if self.process:
            stop_nginx(self.process)
            self.process = None
        stop_folder(self.folder)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def stop_folder(folder):
    stop_nginx_folder(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["make", "start", "stop", "run"])
    parser.add_argument("folder")
    parser.add_argument("--launcher")
    parser.add_argument("--key", default=TEST_CUD_KEY)
    parser.add_argument("--client", help="the stand-in game client, packed as " + CLIENT_PROGRAM_PATH)
    parser.add_argument("rest", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.command == "make":
        make_build(os.path.abspath(args.folder), args.launcher, args.key, args.client)
        return 0
    if args.command == "stop":
        stop_folder(os.path.abspath(args.folder))
        return 0
    server = UpdateServer(args.folder, args.launcher, args.key, client_program=args.client)
    if args.command == "start":
        print(server.start(detached=True))
        return 0
    rest = args.rest[1:] if args.rest[:1] == ["--"] else args.rest
    if not rest:
        parser.error("run needs a command")
    try:
        server.start()
        env = dict(os.environ, UPDATE_SERVER_URL=server.url, UPDATE_SERVER_DIR=server.folder)
        return subprocess.call(rest, env=env)
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
