#!/usr/bin/env python3
"""The launcher updating a large build (at least 256 MiB of packs in many files) from nginx on
loopback, against plain blocking WinINet (bench/update_road_reference_win.cpp) fetching the same
pack files from the same server in the same run.

  update_road_bench.py BUILD_DIR [--mib 256] [--rates 0 50M 25M 12.5M] [--rounds 2]
                       [--dir /dev/shm] [--launcher EXE] [--keep-logs DIR]

BUILD_DIR is a Windows build folder (build/win32): its launcher/Launcher.exe (or --launcher),
bench/update_road_reference.exe and Wine prefix (or $WINEPREFIX) are used. When DISPLAY is not
set, an Xvfb display of its own is started with a window manager (evilwm), as a player's desktop
has one: without one Wine waits 2 s for it when the launcher's window is hidden at its end.

Rates. One round per rate of --rates:
  0          unlimited: straight to nginx. Loopback makes the transfer nearly free, so this
             round measures the launcher's own work (unpacking, checks, writes) against a bare
             download, not how well that work overlaps the download.
  12.5M ...  a player's line (12.5, 25, 50 MiB/s are 100, 200, 400 Mibit/s): a relay of ours
             (bench/link_shaper.py) in front of nginx hands the server's bytes on at that steady
             rate, one link shared by all connections, paced in steps of about a millisecond, so
             no socket buffer or new request gets a burst. Both sides fetch through it. Here the
             download is the bottleneck, and the ratio shows whether unpacking and checking
             overlap it (the aim: at least 0.8).
In each round the reference and the launcher run alternately, --rounds times each, so the
machine's load falls on both alike; the best run of each side counts.

Figures of a round:
  reference  from its first request to its last file written;
  launcher to the last file installed and checked
             from its first pack request to the log's "Finish unpack thread .. OK" (every pack
             received, checked by size and CRC-32 and unpacked; start-up before the first
             request is left out and printed apart);
  launcher to its exit
             the same, to the end of its process (the steps after the download, the window's
             end, the threads' end);
  split      seconds from the first pack request to the log lines that mark the steps (the log
             is read every 20 ms): last pack received, last file installed, update finished,
             message loop ended, window destroyed, exit;
  CPU seconds of the launcher's threads (main is the window's thread; the busiest other one is
             the unpacker) and of the wineserver while the launcher ran;
  unpacker   the unpacker thread's time as the launcher logs it after its unpacking: the
             whole time of its items, split into reading packages, writing files, creating
             and closing files, and the rest (unpacking: inflating, copying);
  throughput ratio = reference seconds / launcher seconds, to the last file installed and to exit
             (our throughput as a share of the reference's; 1.0 means as fast);
  peak working set of the launcher's process (VmHWM of its Wine process, the figure Windows'
             PeakWorkingSetSize reports under Wine; the aim is under 256 MiB).
The installed files are checked by size and CRC-32 (python's zlib) after every launcher run.
BENCH_PERF=FILE in the environment records each launcher run with perf (perf record -p) into FILE.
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
import wine_tools  # noqa: E402
import update_server  # noqa: E402
from link_shaper import LinkShaper  # noqa: E402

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


def thread_cpu(pid):
    """{tid: (name, cpu seconds)} of a process's threads (empty once it is gone)."""
    ticks = os.sysconf("SC_CLK_TCK")
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text[text.rindex(")") + 2:].split()
        out[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / ticks)
    return out


def wineserver_of(prefix):
    """The process id of the wineserver of a Wine prefix, or None."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if ("WINEPREFIX=" + prefix).encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    return None


def process_cpu(pid):
    """CPU seconds of a process (None once it is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, TypeError):
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Watch:
    """Samples a process's peak working set and its threads' CPU times, and stamps each line of
    its log with the time it was first seen (to 20 ms)."""

    def __init__(self, process, folder, prefix):
        self.process = process
        self.prefix = prefix
        self.server = None
        self.server_cpu = [None, None]  # the wineserver's CPU seconds when first and last seen
        self.folder = folder
        self.peak = 0
        self.lines = []  # (time, text)
        self.threads = {}
        self.offsets = {}
        self.partial = {}
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def read_log(self):
        now = time.time()
        for path in launcher_run.launcher_logs(self.folder):
            with open(path, "rb") as f:
                f.seek(self.offsets.get(path, 0))
                data = f.read()
            self.offsets[path] = self.offsets.get(path, 0) + len(data)
            text = self.partial.get(path, b"") + data
            *done, self.partial[path] = text.split(b"\n")
            self.lines.extend((now, line.decode("utf-8", "replace").rstrip("\r")) for line in done)

    def run(self):
        while self.process.poll() is None:
            self.peak = max(self.peak, peak_rss(self.process.pid))
            self.threads.update(thread_cpu(self.process.pid))
            if self.server is None:
                self.server = wineserver_of(self.prefix)
            cpu = process_cpu(self.server)
            if cpu is not None:
                self.server_cpu = [self.server_cpu[0] if self.server_cpu[0] is not None else cpu, cpu]
            self.read_log()
            time.sleep(0.02)
        self.read_log()

    def first(self, text):
        """The time the first line holding text was seen, or None."""
        return next((t for t, line in self.lines if text in line), None)

    def last(self, text):
        return next((t for t, line in reversed(self.lines) if text in line), None)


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
    """An Xvfb display of our own when none is given, with a window manager as a player's desktop
    has one; returns the processes started."""
    if os.environ.get("DISPLAY"):
        return []
    for n in range(151, 200):
        if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if launcher_run.wait_for(lambda: os.path.exists("/tmp/.X11-unix/X%d" % n), 10, 0.1):
            os.environ["DISPLAY"] = ":%d" % n
            # Without one, Wine's X11 driver waits 2 s for a window manager's answer each time a
            # window is hidden (the launcher's, as it ends).
            wm = subprocess.Popen(["evilwm", "-fn", "fixed"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) \
                if shutil.which("evilwm") else None
            if not wm:
                print("no window manager (evilwm) found: the launcher's exit includes Wine's 2 s wait for one")
            return [p for p in (wm, xvfb) if p]
        xvfb.kill()
    raise RuntimeError("no X display could be started")


def start_wine(build):
    """Wine's background services started with their streams on /dev/null (started by a program
    whose output is read, they would keep its pipe open)."""
    wine_tools.start_services(build.launcher, build.env)


def parse_rate(text):
    """Bytes per second of a rate given as "0" (unlimited), "12.5M" (MiB/s), "800K" or bytes."""
    scale = {"K": 1024, "M": MIB}.get(text[-1:].upper(), 1)
    return float(text[:-1] if scale != 1 else text) * scale


def run_ours(build, exe, url, root, facts, names, keep_log):
    """The launcher updating a fresh folder; its figures (times from its first pack request)."""
    guest = os.path.join(root, "guest")
    shutil.rmtree(guest, ignore_errors=True)
    os.makedirs(guest)
    guest_exe = os.path.join(guest, "Launcher.exe")
    shutil.copyfile(exe, guest_exe)
    open(os.path.join(guest, "guest.dat"), "wb").close()
    try:
        started = time.time()
        process = subprocess.Popen([build.wine_run, guest_exe, "/fast"], cwd=guest, env=build.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        watch = Watch(process, guest, build.prefix)
        if os.environ.get("BENCH_PERF"):
            subprocess.Popen(["perf", "record", "-q", "-o", os.environ["BENCH_PERF"], "-p", str(process.pid)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        code = process.wait(timeout=900)
        ended = time.time()
        watch.thread.join()
        server_cpu = (watch.server_cpu[1] or 0) - (watch.server_cpu[0] or 0)
        log = "".join(open(p, "rb").read().decode("utf-8", "replace") for p in launcher_run.launcher_logs(guest))
        if keep_log:
            with open(keep_log, "w") as f:
                f.writelines("%.3f %s\n" % (t - started, line) for t, line in watch.lines)
        if code != 0 or "Fast update finished .. OK" not in log:
            raise RuntimeError("the launcher's update did not finish (exit %s):\n%s" % (code, log[-4000:]))
        check_installed(guest, facts)
    finally:
        shutil.rmtree(guest, ignore_errors=True)
    first = watch.first("DownloadUpdate: /client/" + names[0])
    marks = {"start-up": first - started,
             "download": watch.first("filePartReceived: file: " + names[-1]) - first,
             "installed": watch.first("Finish unpack thread .. OK") - first,
             "finished": watch.first("Fast update finished .. OK") - first,
             "loop end": watch.first("Msg cycle - finish") - first,
             "window gone": watch.first("pLogic->run() succeed") - first,
             "exit": ended - first}
    main_tid = process.pid
    busy = sorted(watch.threads.items(), key=lambda t: (t[0] != main_tid, -t[1][1]))
    cpu = ", ".join("%s %.2f" % ("main" if tid == main_tid else "thread %d" % tid, seconds)
                    for tid, (_, seconds) in busy if seconds >= 0.05 or tid == main_tid)
    timed = next((line for _, line in watch.lines if "Unpack thread time: " in line), "")
    unpacker = timed[timed.index("Unpack thread time: ") + len("Unpack thread time: "):] if timed else "not logged"
    return {"marks": marks, "peak": watch.peak, "cpu": cpu, "wineserver": server_cpu, "unpacker": unpacker}


def measure(build, reference, root, exe, facts, names, pack_bytes, rate, rounds, keep_logs=None):
    """The runs at one rate: the reference and the launcher alternately, `rounds` times each,
    so that the machine's load falls on both alike; the best run of each side counts."""
    server = update_server.UpdateServer(os.path.join(root, "server"))
    link = None
    bytes_per_second = parse_rate(rate)
    rate_text = "unlimited (loopback, straight to nginx)" if not bytes_per_second else \
        "%g MiB/s (%g Mibit/s) link shared by all connections" % (bytes_per_second / MIB, bytes_per_second * 8 / MIB)
    refs, ours = [], []
    try:
        url = server.start()
        if bytes_per_second:
            link = LinkShaper(server.port, bytes_per_second)
            url = link.start()
            server.serve_as(url)
        guest_exe = os.path.join(root, "Launcher-%s.exe" % rate)
        shutil.copyfile(exe, guest_exe)
        launcher_run.fill_placeholders(guest_exe, url, url + "client/")
        for n in range(rounds):
            sent = link.bytes_sent if link else 0
            ref_bytes, seconds = run_reference(build, reference, url, names, root)
            if ref_bytes != pack_bytes or (link and link.bytes_sent - sent < pack_bytes):
                raise RuntimeError("reference fetched %d bytes of %d" % (ref_bytes, pack_bytes))
            refs.append(seconds)
            sent = link.bytes_sent if link else 0
            log = os.path.join(keep_logs, "launcher-%s-%d.log" % (rate, n + 1)) if keep_logs else None
            ours.append(run_ours(build, guest_exe, url, root, facts, names, log))
            if link and link.bytes_sent - sent < pack_bytes:
                raise RuntimeError("the launcher's packs did not all pass the shaped link")
    finally:
        if link:
            link.stop()
        server.stop()

    ref = min(refs)
    best_installed = min(ours, key=lambda o: o["marks"]["installed"])
    best_exit = min(ours, key=lambda o: o["marks"]["exit"])
    installed, ended = best_installed["marks"]["installed"], best_exit["marks"]["exit"]
    print("-- server rate: %s; best of %d alternating runs each" % (rate_text, rounds))
    print("reference (blocking WinINet, files written): %.2f s, %.1f MiB/s (runs: %s)" % (
        ref, pack_bytes / MIB / ref, ", ".join("%.2f" % r for r in refs)))
    print("launcher to the last file installed and checked: %.2f s, %.1f MiB/s (runs: %s)" % (
        installed, pack_bytes / MIB / installed, ", ".join("%.2f" % o["marks"]["installed"] for o in ours)))
    print("launcher to its exit: %.2f s (runs: %s)" % (ended, ", ".join("%.2f" % o["marks"]["exit"] for o in ours)))
    m = best_installed["marks"]
    print("  split of its best run, seconds from the first pack request: last pack received %.2f; last file "
          "installed %.2f; update finished %.2f; message loop ended %.2f; window destroyed %.2f; exit %.2f "
          "(start-up before the first request %.2f, not counted)" % (
              m["download"], m["installed"], m["finished"], m["loop end"], m["window gone"], m["exit"],
              m["start-up"]))
    print("  CPU seconds of its threads: %s; wineserver %.2f" % (best_installed["cpu"], best_installed["wineserver"]))
    print("  unpacker thread's time (its own clock): %s" % best_installed["unpacker"])
    peak = max(o["peak"] for o in ours)
    print("throughput ratio ours/reference = reference s / ours s: %.2f to the last file installed and checked, "
          "%.2f to exit (aim: at least 0.80)" % (ref / installed, ref / ended))
    print("launcher peak working set: %.1f MiB (aim: under 256 MiB) %s" % (
        peak / MIB, "MET" if peak < 256 * MIB else "MISSED"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--mib", type=int, default=256, help="pack bytes of the build, at least (MiB)")
    parser.add_argument("--rates", nargs="+", default=["0", "50M", "25M", "12.5M"],
                        help="the link's rate of each round: 0 (unlimited, straight to nginx), or bytes per "
                             "second with K or M for KiB and MiB (paced by a relay of ours)")
    parser.add_argument("--rounds", type=int, default=2,
                        help="runs of each side at each rate, alternating; the best counts")
    parser.add_argument("--dir", default="/dev/shm",
                        help="where the server's files, the install folder and the reference's files go "
                             "(about 1.2 GiB; a memory file system by default, so the disk is not measured)")
    parser.add_argument("--launcher", help="another build of Launcher.exe than BUILD_DIR's (to compare builds)")
    parser.add_argument("--keep-logs", help="a folder where the launcher's log of each round is kept")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    build_dir = os.path.abspath(args.build_dir)
    e2e = os.path.join(build_dir, "tests", "e2e")
    xvfb = start_display()
    build = launcher_run.Build(os.path.abspath(args.launcher or os.path.join(build_dir, "launcher", "Launcher.exe")),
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
            measure(build, reference, root, exe, facts, names, pack_bytes, rate, args.rounds, args.keep_logs)
        return 0
    finally:
        if root:
            shutil.rmtree(root, ignore_errors=True)
        for p in xvfb:
            p.kill()
            p.wait()


if __name__ == "__main__":
    sys.exit(main())
