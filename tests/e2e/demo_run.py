#!/usr/bin/env python3
"""The demo's launcher run: a guest folder (guest.dat + Launcher.exe with the sample theme it
carries) started without arguments against the local update server, as far as the launcher goes
today: it shows its wizard, reads the build description and its checker reports "Server info
ready"; then the demo closes it. Prints the server's requests, the launcher's log and a summary.

  demo_run.py BUILD_DIR [SHOTS_DIR]   (build/win32 or build/win64; WINEPREFIX chooses the prefix)

With SHOTS_DIR, each page the wizard shows is saved there as a PNG (the demo does this when it
runs on its own Xvfb display).
"""
import os
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402

# Log lines after which the wizard shows a new page.
PAGE_MOMENTS = [("Dialog successfully created", "the wizard's first page"),
                ("Server info ready", "the page once the build description was checked")]


def same_page(a, b):
    """Two pictures of one page: sizes equal and at most 3% of the pixels differ (the progress
    bar's marquee moves on a page that stays)."""
    size = subprocess.run(["identify", "-format", "%w %h|", a, b], capture_output=True, text=True,
                          check=True).stdout.split("|")
    if size[0] != size[1]:
        return False
    width, height = (int(v) for v in size[0].split())
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "5%", a, b, "null:"], capture_output=True,
                         text=True)
    try:
        differing = float(out.stderr.split()[0])
    except (IndexError, ValueError):
        return False
    return differing <= 0.03 * width * height


def main():
    started = time.time()
    build_dir = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    source = os.path.dirname(os.path.dirname(HERE))
    e2e = os.path.join(build_dir, "tests", "e2e")
    build = launcher_run.Build(os.path.join(build_dir, "launcher", "Launcher.exe"),
                               os.path.join(e2e, "set_resource.exe"), os.path.join(e2e, "forge_messages.exe"),
                               os.path.join(e2e, "close_boxes.exe"), os.path.join(source, "scripts", "wine-run.sh"))
    root = tempfile.mkdtemp(prefix="demo_", dir=build.drive_c())
    guest = os.path.join(root, "guest")
    exe, config = launcher_run.prepare_launcher(build, guest, guest=True)
    pages = []  # (what, picture or None)
    with update_server.UpdateServer(os.path.join(root, "server"), launcher=exe) as server:
        print("local update server:", server.url)
        launcher_run.fill_placeholders(exe, server.url, server.url + "client/")

        def log_now():
            text = ""
            for p in launcher_run.launcher_logs(guest):
                with open(p, "rb") as f:
                    text += f.read().decode("utf-8", "replace")
            return text

        def watch(process):
            for line, what in PAGE_MOMENTS:
                if not launcher_run.wait_for(lambda: line in log_now() or process.poll() is not None, 120):
                    break
                if process.poll() is not None:
                    break
                time.sleep(2)  # the page is drawn
                picture = None
                if shots:
                    picture = os.path.join(shots, "page%02d.png" % (len(pages) + 1))
                    launcher_run.screenshot(picture)
                    if pages and pages[-1][1] and same_page(pages[-1][1], picture):
                        os.remove(picture)
                        continue  # the same page as before
                pages.append((what, picture))
            launcher_run.close_window(build, exe)

        run = launcher_run.run_launcher(build, exe, [], timeout=240, while_running=watch)
        rows = server.access_log()
    print("== server requests")
    for row in rows:
        print("  " + " | ".join(row))
    print("== launcher log (exit code %d)" % run.code)
    print(run.log)

    # What the launcher wrote, against outside references: python's zlib CRC of the configuration
    # it carries (CIF.dat) and openssl deciphering the client update data (CUD.dat).
    checked = []
    with open(os.path.join(guest, "CIF.dat"), "rb") as f:
        if f.read() == (zlib.crc32(config) & 0xFFFFFFFF).to_bytes(4, "little"):
            checked.append("CIF.dat")
    with open(os.path.join(guest, "CUD.dat"), "rb") as f:
        plain = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-K", update_server.TEST_CUD_KEY],
                               input=f.read(), capture_output=True).stdout
        if ("<SelectedURL>%s</SelectedURL>" % server.url).encode() in plain:
            checked.append("CUD.dat")
    downloaded = sum(int(r[4]) for r in rows if len(r) > 4 and r[4].isdigit())
    ok = run.code == 0 and "Server info ready" in run.log and len(checked) == 2

    print("== summary")
    print("pages passed:          %d (%s)" % (len(pages), "; ".join(what for what, _ in pages) or "none"))
    if shots:
        print("screenshots:           %s" % (", ".join(p for _, p in pages if p) or "none"))
    print("bytes downloaded:      %d in %d request(s)" % (downloaded, len(rows)))
    print("files installed:       0 (the launcher does not download packages or install yet)")
    print("files checked:         %d of 2 (%s)" % (len(checked), ", ".join(checked) or "none"))
    print("launcher log:          %s" % ", ".join(launcher_run.launcher_logs(guest)))
    print("guest folder:          %s (%s)" % (guest, ", ".join(sorted(os.listdir(guest)))))
    print("time taken:            %.1f s" % (time.time() - started))
    print("result:                %s" % ("the launcher reached \"Server info ready\"" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
