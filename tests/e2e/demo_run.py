#!/usr/bin/env python3
"""The demo's launcher run: Launcher.exe, downloaded into a folder of the prefix, installs the
sample build from the local update server as a player would: it accepts the terms, keeps the
offered folder, shortcuts and extra program, lets the assistant register the installation,
downloads and checks the packs and presses Play, which starts the stand-in game client. Prints
the server's requests, the launcher's log and a summary.

  demo_run.py BUILD_DIR [SHOTS_DIR]   (build/win32 or build/win64; WINEPREFIX chooses the prefix)

With SHOTS_DIR, each distinct page the wizard shows is saved there as a PNG (the demo does this
when it runs on its own Xvfb display).
"""
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402

# Buttons of the multi-page wizard, in the order a player presses them: (log line after which
# the page waits for the button, button id, what the player does).
WALK = [("Server info ready", 12348, "accepts the terms"),
        ("ID_BTN_AGREE", 12350, "keeps the offered folder"),
        ("ID_BTN_NEXT\n", 12380, "keeps the offered shortcuts"),
        ("ID_BTN_NEXT_ICONS", 12384, "keeps the offered extra program"),
        ("Apply actions (sed.exe)", 12398, "presses Play")]
# What the wizard shows after each log line; a picture is named after the latest one.
PAGES = [("Dialog successfully created", "loading"), ("Server info ready", "terms"),
         ("ID_BTN_AGREE", "install folder"), ("ID_BTN_NEXT\n", "shortcuts"),
         ("ID_BTN_NEXT_ICONS", "additional programs"), ("--- Start Install ---", "registering the installation"),
         ("processStartDownload();", "download"), ("processAfterDownload();", "installing"),
         ("Apply actions (sed.exe)", "ready to play"), ("ID_BTN_LAUNCH", "starting the game")]
# The download is paced so that a person watching sees its page.
PACE = "location ^~ /client/ { limit_rate 150k; }\n"


def same_page(a, b, share):
    """Two pictures of one page: sizes equal and at most this share of the pixels differ."""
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
    return differing <= share * width * height


def screenshot(path):
    """The screen cut to what differs from its black background (the launcher's window); the
    tool's warning about a screen that is all black is left out."""
    subprocess.run(["import", "-window", "root", "-trim", "+repage", path], check=True, timeout=60,
                   stderr=subprocess.DEVNULL)
    out = subprocess.run(["identify", "-format", "%w %h %k", path], check=True, capture_output=True,
                         text=True, timeout=60).stdout.split()
    return int(out[0]), int(out[1]), int(out[2])


class PageRecorder:
    """Pictures of the screen while the launcher runs, each kept when it differs from the last
    one kept; named after the page the log says is showing."""

    def __init__(self, shots, log_now):
        self.shots = shots
        self.log_now = log_now
        self.pages = []  # (what, picture or None)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def page_now(self):
        text = self.log_now()
        what, at = "starting", -1
        for line, name in PAGES:
            found = text.rfind(line)
            if found > at:
                what, at = name, found
        return what

    def capture(self):
        what = self.page_now()
        if not self.shots:
            if not self.pages or self.pages[-1][0] != what:
                self.pages.append((what, None))
            return
        picture = os.path.join(self.shots, "page%02d.png" % (len(self.pages) + 1))
        try:
            width, height, colours = screenshot(picture)
        except (subprocess.SubprocessError, ValueError, IndexError):
            return
        # A black screen (no window yet, or gone) trims to almost nothing.
        # The progress bar and its texts move on a page that stays: within a page the log names,
        # a picture counts as new only when a tenth of it changed (a message shown over it).
        if self.pages:
            last_what, last_picture = self.pages[-1]
            repeated = same_page(last_picture, picture, 0.1 if last_what == what else 0.002)
        if width < 200 or height < 200 or colours < 20 or (self.pages and repeated):
            os.remove(picture)
            return
        final = os.path.join(self.shots, "page%02d-%s.png" % (len(self.pages) + 1, what.replace(" ", "-")))
        os.replace(picture, final)
        self.pages.append((what, final))

    def run(self):
        while not self.stop.is_set():
            self.capture()
            self.stop.wait(0.4)

    def start(self):
        self.thread.start()

    def finish(self):
        self.stop.set()
        self.thread.join()


def client_record(folder):
    path = os.path.join(folder, "bin", "client_record.txt")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").splitlines()


def main():
    started = time.time()
    build_dir = os.path.abspath(sys.argv[1])
    shots = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    source = os.path.dirname(os.path.dirname(HERE))
    e2e = os.path.join(build_dir, "tests", "e2e")
    build = launcher_run.Build(os.path.join(build_dir, "launcher", "Launcher.exe"),
                               os.path.join(e2e, "set_resource.exe"), os.path.join(e2e, "forge_messages.exe"),
                               os.path.join(e2e, "close_boxes.exe"), os.path.join(source, "scripts", "wine-run.sh"))
    click_tool = os.path.join(e2e, "click_buttons.exe")
    client = os.path.join(build_dir, "tests", "standins", "game_client", "game_client_standin.exe")
    root = tempfile.mkdtemp(prefix="demo_", dir=build.drive_c())
    setup = os.path.join(root, "download")
    exe, config = launcher_run.prepare_launcher(build, setup)
    recorder = None
    failure = None
    install = None
    with update_server.UpdateServer(os.path.join(root, "server"), launcher=exe, locations=PACE,
                                    client_program=client) as server:
        print("local update server:", server.url)
        launcher_run.fill_placeholders(exe, server.url, server.url + "client/")

        def log_now():
            text = ""
            for p in launcher_run.launcher_logs(setup):
                with open(p, "rb") as f:
                    text += f.read().decode("utf-8", "replace")
            return text.replace("\r\n", "\n")

        def walk(process):
            nonlocal recorder, failure
            recorder = PageRecorder(shots, log_now)
            recorder.start()
            try:
                for line, button, what in WALK:
                    if not launcher_run.wait_for(lambda: line in log_now() or process.poll() is not None
                                                 or "MessageBox" in log_now(), 180):
                        failure = "the launcher never showed %r" % line.strip()
                        break
                    if process.poll() is not None or "MessageBox" in log_now():
                        failure = "the launcher stopped before %r" % line.strip()
                        break
                    time.sleep(1.5)  # as long as a person needs to read the page
                    print("the player %s (button %d)" % (what, button), flush=True)
                    out = build.wine(click_tool, [launcher_run.WINDOW_CLASS, launcher_run.windows_path(build, exe),
                                                  str(button)], timeout=90)
                    if out.returncode != 0:
                        failure = "button %d: %s" % (button, out.stdout + out.stderr)
                        break
                if not failure:
                    launcher_run.wait_for(lambda: process.poll() is not None, 60)
            finally:
                recorder.finish()
            if process.poll() is None:
                # A page the walk did not expect (a message, a failure): the player closes it.
                if recorder.shots:
                    recorder.capture()
                launcher_run.close_window(build, exe)

        run = launcher_run.run_launcher(build, exe, [], timeout=400, while_running=walk)
        rows = server.access_log()
        facts = server.build
    print("== server requests")
    for row in rows:
        print("  " + " | ".join(row))
    print("== launcher log (exit code %d)" % run.code)
    print(run.log)

    found = re.search(r"chInstallFolder = (.+)", run.log)
    if found:
        install = os.path.join(build.drive_c(), *found.group(1).strip()[3:].split("\\"))
    # What was installed, against outside references: python's zlib CRC-32 of every file of the
    # packs the player chose, and openssl deciphering the client update data (CUD.dat).
    checked, wrong = 0, []
    for pack in ("client.zip", "data.rar", "extras.zip", "tools.zip"):
        for name, want in facts["packs"][pack]["files"].items():
            path = os.path.join(install or "", *name.split("\\"))
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                wrong.append(name)
                continue
            if (len(data), zlib.crc32(data)) == (want["size"], want["crc"]):
                checked += 1
            else:
                wrong.append(name)
    cud = os.path.join(setup, "CUD.dat")
    cud_ok = False
    if os.path.exists(cud):
        with open(cud, "rb") as f:
            plain = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-K", update_server.TEST_CUD_KEY],
                                   input=f.read(), capture_output=True).stdout
        cud_ok = ("<SelectedURL>%s</SelectedURL>" % server.url).encode() in plain
    installed = sum(len(files) for _, _, files in os.walk(install)) if install and os.path.isdir(install) else 0
    record = client_record(install) if install else []
    client_ok = "event set" in record and any(line.startswith("argv 0 ") and line.endswith("KelvashGame.exe")
                                              for line in record)
    downloaded = sum(int(r[4]) for r in rows if len(r) > 4 and r[4].isdigit())
    pages = recorder.pages if recorder else []
    ok = not failure and run.code == 0 and not wrong and checked > 0 and cud_ok and client_ok

    print("== summary")
    print("pages passed:          %d (%s)" % (len(pages), "; ".join(what for what, _ in pages) or "none"))
    if shots:
        print("screenshots:           %s" % shots)
        for _, picture in pages:
            print("                       %s" % os.path.basename(picture))
    print("bytes downloaded:      %d in %d request(s)" % (downloaded, len(rows)))
    print("files installed:       %d in %s" % (installed, install or "(no install folder)"))
    print("files checked:         %d of the build's files match size and zlib CRC-32%s; CUD.dat %s by openssl"
          % (checked, (" (wrong: %s)" % ", ".join(wrong)) if wrong else "",
             "deciphered" if cud_ok else "NOT deciphered"))
    print("game client:           %s" % ("started (%s)" % next(
        (line[7:] for line in record if line.startswith("argv 0 ")), "") if client_ok else "NOT started"))
    print("launcher log:          %s" % ", ".join(launcher_run.launcher_logs(setup)))
    print("time taken:            %.1f s" % (time.time() - started))
    print("result:                %s" % ("installed and started the client" if ok else "FAILED" + (
        ": " + failure if failure else "")))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
