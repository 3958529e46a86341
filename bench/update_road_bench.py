#!/usr/bin/env python3
"""The launcher updating a large build (at least 256 MiB of packs in many files) from nginx on
loopback, against plain blocking WinINet (bench/update_road_reference_win.cpp) fetching the same
pack files from the same server in the same run.

  update_road_bench.py BUILD_DIR [--mib 256] [--rates 0] [--dir /dev/shm]

BUILD_DIR is a Windows build folder (build/win32): its launcher/Launcher.exe,
bench/update_road_reference.exe and Wine prefix are used. An X display is started when DISPLAY
is not set. One round per server rate (nginx limit_rate per connection; 0, the default, is
unlimited: loopback makes the transfer nearly free, so the round shows how much of the
launcher's own work - unpacking, checks, writes - stays outside the transfer. nginx lets each
pack burst into the loopback socket's buffers, so a limited rate throttles these 5 MiB packs
only loosely).

Figures of a round:
  ours       from the launcher's first pack request to its exit: download, unpacking, checks and
             the steps after the download (start-up left out; it is printed apart, with the split
             of the rest read from the times the launcher's log shows its steps);
  reference  from the reference's first request to its last file written (best of two runs,
             one before and one after the launcher's);
  throughput ratio = reference seconds / ours seconds (our throughput as a share of the
             reference's; 1.0 means as fast, the aim is at least 0.8);
  peak working set of the launcher's process (VmHWM of its Wine process, the figure Windows'
             PeakWorkingSetSize reports under Wine; the aim is under 256 MiB).
The installed files are checked by size and CRC-32 (python's zlib) before a round's figures are
printed.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import launcher_run  # noqa: E402
import update_server  # noqa: E402

MIB = 1024 * 1024
FILES_PER_PACK = 6


def file_bytes(rng, size, kind):
    """Game-like data: incompressible (media), or of 64 symbols (compresses to about 3/4)."""
    data = rng.randbytes(size)
    if kind == "media":
        return data
    return data.translate(bytes((b % 64) + 32 for b in range(256)))


def make_build(folder, launcher, min_pack_bytes, seed=20261217):
    """Packs in folder/www/client until their bytes reach min_pack_bytes; returns the facts."""
    rng = random.Random(seed)
    client = os.path.join(folder, "www", "client")
    scratch = os.path.join(folder, "scratch")
    for d in (client, os.path.join(folder, "www", "cud"), scratch):
        os.makedirs(d, exist_ok=True)
    packs = {}
    total = 0
    while total < min_pack_bytes:
        name = "pack%03d.zip" % len(packs)
        files = {}
        with zipfile.ZipFile(os.path.join(client, name), "w") as z:
            for i in range(FILES_PER_PACK):
                kind = "media" if i == 0 else "data"
                path = "data\\%s\\file%d.%s" % (name[:-4], i, "ogg" if kind == "media" else "dat")
                data = file_bytes(rng, rng.randint(256 * 1024, 2 * MIB), kind)
                z.writestr(path.replace("\\", "/"), data,
                           zipfile.ZIP_STORED if kind == "media" else zipfile.ZIP_DEFLATED, compresslevel=1)
                files[path] = {"crc": zlib.crc32(data), "size": len(data)}
        with open(os.path.join(client, name), "rb") as f:
            blob = f.read()
        packs[name] = {"crc": zlib.crc32(blob), "size": len(blob), "files": files}
        total += len(blob)
    version, size, crc = update_server.launcher_facts(launcher)
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<UPDATE modification="bench-1" clientVersion="1.0.0.0" launcherVersion="%s" launcherSize="%d" '
             'launcherCRC="%u" launcherUrl="Launcher.exe">' % (version, size, crc)]
    for name, pack in packs.items():
        lines.append('  <PACK type="full" file="%s" crc="%u" size="%d">' % (name, pack["crc"], pack["size"]))
        for path, facts in pack["files"].items():
            lines.append('    <FILE file="%s" crc="%u" size="%d"/>' % (path, facts["crc"], facts["size"]))
        lines.append("  </PACK>")
    lines.append("</UPDATE>")
    with zipfile.ZipFile(os.path.join(client, "update.rxml"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("update.xml", "\n".join(lines) + "\n")
    with open(os.path.join(scratch, "cud.template"), "wb") as f:
        f.write(update_server.cud_xml(["{base}"], ["{base}cud/cud.xml"]))
    facts = {"key": update_server.TEST_CUD_KEY, "packs": packs}
    with open(os.path.join(folder, "build.json"), "w") as f:
        json.dump(facts, f)
    return facts


def peak_rss(pid):
    """VmHWM of a process in bytes (0 once it is gone)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class Watch:
    """Samples a process's peak working set and the times its log first shows some texts."""

    def __init__(self, process, folder, marks):
        self.process = process
        self.folder = folder
        self.peak = 0
        self.seen = {}
        self.marks = marks
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.process.poll() is None:
            self.peak = max(self.peak, peak_rss(self.process.pid))
            if len(self.seen) < len(self.marks):
                text = b"".join(open(p, "rb").read() for p in launcher_run.launcher_logs(self.folder))
                for mark in self.marks:
                    if mark not in self.seen and mark.encode() in text:
                        self.seen[mark] = time.time()
            time.sleep(0.02)


def run_reference(build, exe, url, names, root):
    out = os.path.join(root, "reference")
    os.makedirs(out, exist_ok=True)
    listing = os.path.join(root, "reference.txt")
    with open(listing, "w") as f:
        f.write("\n".join("client/" + n for n in names) + "\n")
    try:
        result = build.wine(exe, [url, dos_path(listing), dos_path(out)], timeout=900)
        figures = dict(line.split() for line in result.stdout.splitlines() if line.startswith("reference_"))
        if result.returncode != 0 or "reference_seconds" not in figures:
            raise RuntimeError("reference failed: %d %s %s" % (result.returncode, result.stdout, result.stderr))
        return int(figures["reference_bytes"]), float(figures["reference_seconds"])
    finally:
        shutil.rmtree(out, ignore_errors=True)


def dos_path(path):
    """A path as Wine's drive Z: (the whole file system) names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def check_installed(folder, facts):
    for pack in facts["packs"].values():
        for path, want in pack["files"].items():
            full = os.path.join(folder, *path.split("\\"))
            with open(full, "rb") as f:
                data = f.read()
            if len(data) != want["size"] or zlib.crc32(data) != want["crc"]:
                raise RuntimeError("installed file differs: " + path)


def start_display():
    """An Xvfb display of our own when none is given; returns its process or None."""
    if os.environ.get("DISPLAY"):
        return None
    for n in range(151, 200):
        if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if launcher_run.wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n), 10, 0.1):
            os.environ["DISPLAY"] = ":%d" % n
            return xvfb
        xvfb.kill()
    raise RuntimeError("no X display could be started")


def start_wine(build):
    """Wine's background services started with their streams on /dev/null (started by a program
    whose output is read, they would keep its pipe open)."""
    loader = "/usr/lib/wine/wine" if os.path.exists("/usr/lib/wine/wine") else "wine"
    subprocess.run([loader, "wineboot"], env=dict(build.env, WINELOADER=loader), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


def measure(build, reference, root, exe, facts, names, pack_bytes, rate):
    """One round: the server's answers at `rate` per connection (nginx limit_rate; "0" is
    unlimited), the reference, the launcher in a fresh folder, the reference again."""
    limit = "" if rate == "0" else "location ^~ /client/pack { limit_rate %s; }\n" % rate
    server = update_server.UpdateServer(os.path.join(root, "server"), locations=limit)
    guest = os.path.join(root, "guest")
    try:
        url = server.start()
        shutil.rmtree(guest, ignore_errors=True)
        os.makedirs(guest)
        shutil.copyfile(exe, os.path.join(guest, "Launcher.exe"))
        open(os.path.join(guest, "guest.dat"), "wb").close()
        guest_exe = os.path.join(guest, "Launcher.exe")
        launcher_run.fill_placeholders(guest_exe, url, url + "client/")
        ref_bytes, ref_first = run_reference(build, reference, url, names, root)
        if ref_bytes != pack_bytes:
            raise RuntimeError("reference fetched %d bytes of %d" % (ref_bytes, pack_bytes))

        first, last = "DownloadUpdate: /client/" + names[0], "DownloadUpdate: /client/" + names[-1]
        after = "processAfterDownload();"
        started = time.time()
        process = subprocess.Popen([build.wine_run, guest_exe, "/fast"], cwd=guest, env=build.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        watch = Watch(process, guest, [first, last, after])
        code = process.wait(timeout=900)
        ended = time.time()
        watch.thread.join()
        log = "".join(open(p, "rb").read().decode("utf-8", "replace") for p in launcher_run.launcher_logs(guest))
        if code != 0 or "Fast update finished .. OK" not in log or len(watch.seen) < 3:
            raise RuntimeError("the launcher's update did not finish (exit %s):\n%s" % (code, log[-4000:]))
        check_installed(guest, facts)
        _, ref_second = run_reference(build, reference, url, names, root)
    finally:
        server.stop()
        shutil.rmtree(guest, ignore_errors=True)

    ref_seconds = min(ref_first, ref_second)
    ours = ended - watch.seen[first]
    ratio = ref_seconds / ours
    print("-- server rate per connection: %s" % ("unlimited (loopback)" if rate == "0" else rate + "B/s"))
    print("reference (blocking WinINet, files written): %.2f s, %.1f MiB/s (runs: %.2f s, %.2f s)" % (
        ref_seconds, pack_bytes / MIB / ref_seconds, ref_first, ref_second))
    print("launcher (download, unpack, check, finish):  %.2f s, %.1f MiB/s" % (ours, pack_bytes / MIB / ours))
    print("  split: start-up to the first pack request %.2f s; first to last pack request %.2f s; last request "
          "to the end of unpacking (processAfterDownload) %.2f s; after the download to exit %.2f s" % (
              watch.seen[first] - started, watch.seen[last] - watch.seen[first], watch.seen[after] - watch.seen[last],
              ended - watch.seen[after]))
    print("throughput ratio ours/reference = reference s / ours s = %.2f (aim: at least 0.80) %s" % (
        ratio, "MET" if ratio >= 0.8 else "MISSED"))
    print("launcher peak working set: %.1f MiB (aim: under 256 MiB) %s" % (
        watch.peak / MIB, "MET" if watch.peak < 256 * MIB else "MISSED"))
    return ratio >= 0.8 and watch.peak < 256 * MIB


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--mib", type=int, default=256, help="pack bytes of the build, at least (MiB)")
    parser.add_argument("--rates", nargs="+", default=["0"],
                        help="nginx limit_rate per connection of each round (0: unlimited)")
    parser.add_argument("--dir", default="/dev/shm",
                        help="where the server's files, the install folder and the reference's files go "
                             "(about 1.2 GiB; a memory file system by default, so the disk is not measured)")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    build_dir = os.path.abspath(args.build_dir)
    e2e = os.path.join(build_dir, "tests", "e2e")
    xvfb = start_display()
    build = launcher_run.Build(os.path.join(build_dir, "launcher", "Launcher.exe"),
                               os.path.join(e2e, "set_resource.exe"), os.path.join(e2e, "forge_messages.exe"),
                               os.path.join(e2e, "close_boxes.exe"), os.path.join(SOURCE, "scripts", "wine-run.sh"))
    reference = os.path.join(build_dir, "bench", "update_road_reference.exe")
    root = None
    try:
        start_wine(build)
        build.drive_c()
        root = tempfile.mkdtemp(prefix="update_road_bench_", dir=args.dir)
        exe, _ = launcher_run.prepare_launcher(build, os.path.join(root, "launcher"))
        made = time.time()
        facts = make_build(os.path.join(root, "server"), exe, args.mib * MIB)
        names = list(facts["packs"])
        pack_bytes = sum(p["size"] for p in facts["packs"].values())
        file_count = sum(len(p["files"]) for p in facts["packs"].values())
        installed_bytes = sum(f["size"] for p in facts["packs"].values() for f in p["files"].values())
        print("build: %d packs, %.1f MiB of packs, %d files, %.1f MiB installed (made in %.1f s)" % (
            len(names), pack_bytes / MIB, file_count, installed_bytes / MIB, time.time() - made))
        # A missed aim is printed, not an error: the figures are the result.
        for rate in args.rates:
            measure(build, reference, root, exe, facts, names, pack_bytes, rate)
        return 0
    finally:
        if root:
            shutil.rmtree(root, ignore_errors=True)
        if xvfb:
            xvfb.kill()
            xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
