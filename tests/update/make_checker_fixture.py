#!/usr/bin/env python3
"""Makes a client pack with zipfile, extracts it with unzip and writes its update.xml with the
CRCs and sizes python's zlib computes.  Usage: make_checker_fixture.py OUTDIR"""
import os
import random
import subprocess
import sys
import zipfile
import zlib

out = sys.argv[1]
install = os.path.join(out, "install")
os.makedirs(install, exist_ok=True)
rng = random.Random(1234)
files = {
    "Game.exe": bytes(rng.getrandbits(8) for _ in range(70000)),
    "data/Level1.dat": bytes(rng.getrandbits(8) for _ in range(300000)),
    "data/empty.txt": b"",
    "Readme.TXT": b"hello\r\n",
}
pack = os.path.join(out, "client.zip")
with zipfile.ZipFile(pack, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in files.items():
        z.writestr(name, data)
subprocess.run(["unzip", "-q", "-o", pack, "-d", install], check=True)

with open(pack, "rb") as f:
    pack_bytes = f.read()
lines = ['<UPDATE modification="m1" clientVersion="1.2.7.0" launcherVersion="1.0.0.0" launcherSize="1000">']
lines.append('  <PACK type="full" file="client.zip" crc="%u" size="%d">'
             % (zlib.crc32(pack_bytes), len(pack_bytes)))
for name, data in files.items():
    lines.append('    <FILE file="%s" crc="%u" size="%d"/>'
                 % (name.replace("/", "\\"), zlib.crc32(data), len(data)))
lines.append("  </PACK>")
lines.append('  <IGNORE><FILE file="*\\*.cfg"/><FILE file="screenshots\\"/></IGNORE>')
lines.append("</UPDATE>")
with open(os.path.join(out, "update.xml"), "w") as f:
    f.write("\n".join(lines) + "\n")
