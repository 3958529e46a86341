#!/usr/bin/env python3
"""The download road under Wine: a guest folder updated from the local nginx through a fault
proxy of our own. Every scenario checks the installed files by size and CRC with python's zlib,
the launcher's log and the requests nginx and the proxy saw.

  download_e2e_test.py Launcher.exe set_resource.exe forge_messages.exe close_boxes.exe WINE_RUN
                       [TEST_CLASS_OR_METHOD ...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402
from fault_proxy import FaultProxy, Rule  # noqa: E402

BUILD = None
UPDATE_PATH = "/client/"
MBOX_YES = 12417  # the "yes" button of the wizard's message page
BUSY_BODY = (b'<html><body><div id="en"><p class="title">Maintenance</p>'
             b'<p class="line1">The servers are being updated.</p></div></body></html>')


def english_strings():
    """The sample theme's English language strings by number."""
    strings = {}
    with open(os.path.join(os.path.dirname(os.path.dirname(HERE)), "themes", "lang", "en.txt"),
              encoding="utf-8") as f:
        for line in f:
            number, sep, text = line.partition(" = ")
            if sep and number.strip().isdigit():
                strings[int(number)] = text.rstrip("\n")
    return strings


TEXT = english_strings()


MESSAGE_HEAD = "|              MessageBox              |\n|--------------------------------------|\n"
MESSAGE_END = "\n --------------------------------------"
OK_BUTTON = 12419


def shown_messages(log):
    """The texts of the message pages a log shows, in order. The page logs its text wrapped into
    the list's lines (a log has Windows line ends); each text is given back on one line."""
    texts = []
    log = log.replace("\r\n", "\n")
    at = log.find(MESSAGE_HEAD)
    while at >= 0:
        start = at + len(MESSAGE_HEAD)
        end = log.find(MESSAGE_END, start)
        if end < 0:
            break
        texts.append(" ".join(log[start:end].split()))
        at = log.find(MESSAGE_HEAD, end)
    return texts


def message_text(number):
    """A language string as the message page shows it, on one line."""
    return " ".join(TEXT[number].split())


def logs_of(folder):
    return "\n".join(file_bytes(p).decode("utf-8", "replace") for p in launcher_run.launcher_logs(folder))


def wait_for_message(folder, number, timeout=240):
    """Waits until a launcher log of the folder shows message `number` on its page."""
    return launcher_run.wait_for(lambda: message_text(number) in shown_messages(logs_of(folder)), timeout)


def click(exe, *ids):
    """Clicks buttons of the wizard of the launcher running exe, as a player would."""
    out = BUILD.wine(os.path.join(os.path.dirname(BUILD.close_boxes), "click_buttons.exe"),
                     [launcher_run.WINDOW_CLASS, launcher_run.windows_path(BUILD, exe)] + [str(i) for i in ids],
                     timeout=120)
    return out.returncode == 0, out.stdout + out.stderr


def crc_of(path):
    with open(path, "rb") as f:
        return zlib.crc32(f.read()) & 0xFFFFFFFF


class DownloadCase(unittest.TestCase):
    """A guest folder (guest.dat + Launcher.exe) and the sample build on a local nginx."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="dl_", dir=BUILD.drive_c())
        if not os.environ.get("DOWNLOAD_E2E_KEEP"):
            self.addCleanup(shutil.rmtree, self.root, True)
        self.guest = os.path.join(self.root, "guest")
        # The configuration's data-update address is a proxy port chosen now and opened later.
        self.cud_port = update_server.free_port()
        self.exe, _ = launcher_run.prepare_launcher(BUILD, self.guest, config_text=self.launcher_config(),
                                                    guest=True)
        # The build names this very launcher, so no self-update runs.
        self.server = update_server.UpdateServer(os.path.join(self.root, "server"), launcher=self.exe)
        self.server.start()
        self.addCleanup(self.server.stop)
        self.cud_proxy = self.proxy(port=self.cud_port)

    def launcher_config(self):
        return launcher_run.sample_config().replace(
            b"https://update.kelvash.example/cud/", b"http://127.0.0.1:%d/cud/cud.xml" % self.cud_port)

    def proxy(self, rules=(), port=0):
        proxy = FaultProxy(self.server.port, rules, port).start()
        self.addCleanup(proxy.stop)
        return proxy

    def fill(self, server_urls):
        launcher_run.set_placeholders.fill(self.exe, self.exe,
                                           {"server_url": list(server_urls), "update_path": UPDATE_PATH})

    def run_launcher(self, args=("/fast",), timeout=240, while_running=None):
        run = launcher_run.run_launcher(BUILD, self.exe, list(args), timeout=timeout,
                                        while_running=while_running)
        if os.environ.get("DOWNLOAD_E2E_LOG"):
            with open(os.environ["DOWNLOAD_E2E_LOG"], "a", encoding="utf-8") as f:
                f.write("==== %s\n%s\n" % (self.id(), run.log))
        return run

    def pack_requests(self):
        return [r for r in self.server.access_log()
                if r[0].startswith("GET /client/") and "update.rxml" not in r[0]
                and "license" not in r[0]]

    def assertInstalled(self, packs=("client.zip", "data.rar")):
        """Every file of the packs lies in the guest folder with its size and CRC; tmp is gone."""
        build = self.server.build
        for pack in packs:
            for name, facts in build["packs"][pack]["files"].items():
                path = os.path.join(self.guest, *name.split("\\"))
                self.assertTrue(os.path.exists(path), name)
                self.assertEqual(os.path.getsize(path), facts["size"], name)
                self.assertEqual(crc_of(path), facts["crc"] & 0xFFFFFFFF, name)
        self.assertFalse(os.path.exists(os.path.join(self.guest, "tmp")))

    def assertInOrder(self, log, lines):
        at = 0
        for line in lines:
            found = log.find(line, at)
            self.assertGreaterEqual(found, 0, "missing %r after position %d in:\n%s" % (line, at, log[-6000:]))
            at = found + len(line)

    def pack_bytes_served(self, name):
        size = self.server.build["packs"][name]["size"]
        return size


class CompleteInstallTest(DownloadCase):
    def test_update_over_the_road_installs_every_file(self):
        proxy = self.proxy()
        self.fill([proxy.url])
        run = self.run_launcher()
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInOrder(run.log, ["update.rxml Received", "processStartDownload();",
                                     "Init/start unpack thread", "filePartReceived: file: ",
                                     "Add task for unpacker: ", "Finish unpack thread .. OK",
                                     "processAfterDownload();", "Remove tmp directory",
                                     "Fast update finished .. OK", "Launcher finished"])
        self.assertInstalled()
        # One request per pack, from byte 0 to its last byte (inclusive), answered 206 by nginx
        # with the whole pack.
        for name in ("client.zip", "data.rar"):
            size = self.server.build["packs"][name]["size"]
            rows = [r for r in self.pack_requests() if r[0].startswith("GET /client/%s" % name)]
            self.assertEqual(len(rows), 1, rows)
            self.assertEqual(rows[0][1], "bytes=0-%d" % (size - 1), rows)
            self.assertEqual(rows[0][3], "206", rows)
            self.assertEqual(rows[0][4], str(size), rows)
        self.assertIn("Save update.xml", run.log)
        with open(os.path.join(self.guest, "update.xml"), "rb") as f:
            self.assertEqual(f.read().decode("utf-8"), self.server.build["update_xml"])


class DownloadPageTest(DownloadCase):
    def test_download_page_mid_way(self):
        # client.zip comes at 20 kB/s: the page is photographed while it arrives.
        proxy = self.proxy([Rule("slow", "client.zip", rate=20000)])
        self.fill([proxy.url])
        picture = os.path.join(BUILD.output_dir(), "download_page_mid_way.png")
        taken = []

        def photograph(process):
            started = launcher_run.wait_for(lambda: any(
                b"DownloadUpdate: /client/client.zip" in file_bytes(p) for p in launcher_run.launcher_logs(self.guest)),
                120)
            self.assertTrue(started)
            time.sleep(5)
            taken.append(launcher_run.screenshot(picture))

        run = self.run_launcher(while_running=photograph)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        width, height, colours = taken[0]
        self.assertGreater(width, 200)
        self.assertGreater(colours, 16)


class DroppedConnectionTest(DownloadCase):
    def test_dropped_range_continues_at_the_received_offset(self):
        proxy = self.proxy([Rule("cut", "client.zip", count=1, after=60000)])
        self.fill([proxy.url])
        run = self.run_launcher()
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        rows = proxy.file_requests("client.zip")
        self.assertEqual([r[2] for r in rows], ["cut", "pass"], rows)
        size = self.server.build["packs"]["client.zip"]["size"]
        self.assertEqual(rows[0][1], "bytes=0-%d" % (size - 1))
        # The second request starts where the first stopped: no byte is fetched twice.
        self.assertEqual(rows[1][1], "bytes=60000-%d" % (size - 1))
        self.assertEqual(rows[0][3] + rows[1][3], size)
        self.assertInOrder(run.log, ["filePartReceived: file: client.zip (part size: 60000)",
                                     "fireFilePartReceived() : bError", "Network error, Request: client.zip",
                                     "continue downloading attempt #1",
                                     "(begin: 60000, length: %d)" % (size - 60000),
                                     "filePartReceived: file: client.zip (part size: %d)" % (size - 60000),
                                     "Fast update finished .. OK"])

    def test_whole_file_for_a_ranged_request_is_never_stored(self):
        proxy = self.proxy([Rule("cut", "client.zip", count=1, after=50000),
                            Rule("full200", "client.zip", count=1)])
        self.fill([proxy.url])
        run = self.run_launcher()
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        rows = proxy.file_requests("client.zip")
        self.assertEqual([r[2] for r in rows], ["cut", "full200", "pass"], rows)
        size = self.server.build["packs"]["client.zip"]["size"]
        self.assertEqual([r[1] for r in rows[1:]], ["bytes=50000-%d" % (size - 1)] * 2)
        self.assertIn("CDownloader: answer refused (error 0x20000001", run.log)
        self.assertNotIn("(part size: %d)" % size, run.log)


class FallbackTest(DownloadCase):
    def test_server_that_never_answers_gives_way_to_the_next(self):
        # The stalled answer is held for a minute (WinINet gives up long before).
        stalled = self.proxy([Rule("hang", "client.zip", hold=60)])
        good = self.proxy()
        self.fill([stalled.url, good.url])
        run = self.run_launcher(timeout=300)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        self.assertEqual([r[2] for r in stalled.file_requests("client.zip")], ["hang"])
        self.assertEqual([r[2] for r in good.file_requests("client.zip")], ["pass"])
        # One stalled request ends the server's attempts: no second try there.
        self.assertInOrder(run.log, ["Network error, Request: client.zip", "attempts run out",
                                     "Selecting server URL: ", "continue downloading attempt #1",
                                     "filePartReceived: file: client.zip", "Fast update finished .. OK"])

    def test_player_quits_while_a_server_stalls_and_the_launcher_ends(self):
        # The stalled connection is held until the proxy stops: a launcher that waited for it
        # at its end would run into the time-out below.
        stalled = self.proxy([Rule("hang", "client.zip")])
        self.fill([stalled.url])
        click = os.path.join(os.path.dirname(BUILD.forge_messages), "click_buttons.exe")

        def quit_while_stalled(process):
            self.assertTrue(launcher_run.wait_for(
                lambda: any(r[2] == "hang" for r in stalled.file_requests("client.zip")), 120))
            self.assertEqual(launcher_run.close_window(BUILD, self.exe).returncode, 0)
            self.assertTrue(launcher_run.wait_for(lambda: any(
                b"Do you really want to quit?" in file_bytes(p) for p in launcher_run.launcher_logs(self.guest)), 60))
            out = BUILD.wine(click, [launcher_run.WINDOW_CLASS, launcher_run.windows_path(BUILD, self.exe),
                                     str(MBOX_YES)], timeout=90)
            self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

        run = self.run_launcher(timeout=120, while_running=quit_while_stalled)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInOrder(run.log, ["ID_MBOX_BTN_YES", "Downloader uninit .. OK",
                                     "Net transport shutdown .. OK", "Launcher finished"])
        self.assertEqual([r[2] for r in stalled.file_requests("client.zip")], ["hang"])

    def test_busy_answer_shows_its_text_then_the_client_data_leads_on(self):
        proxy = self.proxy([Rule("busy", "client.zip", count=1, body=BUSY_BODY)])
        self.fill([proxy.url])
        run = self.run_launcher(timeout=300)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        self.assertIn("Server busy: The servers are being updated.", run.log)
        self.assertIn(TEXT[33], run.log)
        # The only server is used up at once; the client data names the server itself.
        self.assertInOrder(run.log, ["Network error, Request: client.zip", "attempts run out",
                                     "Selecting update URL: ", "CDownloader::DownloadCUDFile",
                                     "filePartReceived: file: client.zip", "Fast update finished .. OK"])
        self.assertEqual(len(self.cud_proxy.file_requests("cud.xml")), 1, self.cud_proxy.requests)


RETRY_BUTTON = 12420
# Where the multi-page skin puts the message page's edit box and OK button
# (themes/default/config.xml).
MESSAGE_EDIT_AT = (184, 318)
MESSAGE_OK_CENTRE = (504 + 56, 402 + 18)


class FlippedByteTest(DownloadCase):
    def test_flipped_byte_asks_to_retry_and_the_retry_installs(self):
        size = self.server.build["packs"]["client.zip"]["size"]
        proxy = self.proxy([Rule("flip", "client.zip", count=1, offset=size // 2)])
        self.fill([proxy.url])
        picture = os.path.join(BUILD.output_dir(), "download_message_40.png")
        taken = []

        def retry(process):
            self.assertTrue(wait_for_message(self.guest, 40), logs_of(self.guest)[-4000:])
            taken.append(launcher_run.screenshot(picture))
            clicked, out = click(self.exe, RETRY_BUTTON)
            self.assertTrue(clicked, out)

        run = self.run_launcher(while_running=retry)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        self.assertEqual(shown_messages(run.log), [message_text(40)])
        # The whole pack is fetched again from its first byte, the second time unharmed.
        rows = proxy.file_requests("client.zip")
        self.assertEqual([(r[1], r[2], r[3]) for r in rows],
                         [("bytes=0-%d" % (size - 1), "flip", size), ("bytes=0-%d" % (size - 1), "pass", size)])
        self.assertInOrder(run.log, ["filePartReceived: file: client.zip (part size: %d)" % size, "MessageBox",
                                     "filePartReceived: file: client.zip (part size: %d)" % size,
                                     "Fast update finished .. OK", "Launcher finished"])
        width, height, colours = taken[0]
        self.assertGreater(width, 200)
        self.assertGreater(colours, 16)


def dead_url():
    """An address on loopback where nobody listens."""
    return "http://127.0.0.1:%d/" % update_server.free_port()


def wizard_window_at():
    """The X position of the launcher's wizard window (its title is the game's name), or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kelvash Online$"],
                           capture_output=True, text=True, timeout=60)
    windows = found.stdout.split()
    if not windows:
        return None
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", windows[0]],
                              capture_output=True, text=True, timeout=60).stdout
    at = dict(line.split("=", 1) for line in geometry.split())
    return int(at["X"]), int(at["Y"])


def mouse_click(window, point):
    subprocess.run(["xdotool", "mousemove", "--sync", str(window[0] + point[0]), str(window[1] + point[1]),
                    "click", "1"], check=True, timeout=60)


def type_into_message_edit(window, text):
    """Clicks into the message page's edit box and types the text through the X server, as a
    player would (xdotool)."""
    mouse_click(window, (MESSAGE_EDIT_AT[0] + 20, MESSAGE_EDIT_AT[1] + 8))
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, timeout=120)


class EveryServerDownTest(DownloadCase):
    def launcher_config(self):
        # The data-update address refuses connections (its proxy is stopped below), and the
        # configuration lets the player name a server.
        return super().launcher_config().replace(b'<Face id="kelvash">', b'<Face id="kelvash" askLoginURL="true">')

    def test_every_server_down_asks_for_an_address_and_the_typed_one_installs(self):
        self.cud_proxy.stop()
        self.fill([dead_url(), dead_url()])
        working = self.proxy()
        picture = os.path.join(BUILD.output_dir(), "download_server_address.png")
        taken = []

        def name_a_server(process):
            self.assertTrue(launcher_run.wait_for(
                lambda: "|              MessageBox              |" in logs_of(self.guest), 240),
                logs_of(self.guest)[-4000:])
            window = wizard_window_at()
            self.assertIsNotNone(window)
            type_into_message_edit(window, working.url)
            taken.append(launcher_run.screenshot(picture))
            # OK by mouse too: X delivers it after the typed keys.
            mouse_click(window, MESSAGE_OK_CENTRE)

        run = self.run_launcher(while_running=name_a_server)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        self.assertEqual(len(shown_messages(run.log)), 1, run.log[-4000:])
        self.assertInOrder(run.log, ["Network error, Request: update.rxml", "attempts run out",
                                     "Selecting server URL: ", "attempts run out", "Selecting update URL: ",
                                     "MessageBox", "update.rxml Received", "Fast update finished .. OK",
                                     "Launcher finished"])
        self.assertEqual([r[2] for r in working.file_requests("client.zip")], ["pass"])
        # The typed address is kept in the client data.
        with open(os.path.join(self.guest, "CUD.dat"), "rb") as f:
            cud = update_server.decrypt_cud(f.read(), update_server.TEST_CUD_KEY)
        self.assertIn(working.url.encode(), cud)
        width, height, colours = taken[0]
        self.assertGreater(width, 200)


class ResumeAfterKillTest(DownloadCase):
    def test_killed_mid_download_resumes_from_tmp(self):
        size = self.server.build["packs"]["client.zip"]["size"]
        first = self.proxy([Rule("cut", "client.zip", count=1, after=100000),
                            Rule("hang", "client.zip", hold=120)])
        self.fill([first.url])

        def kill_while_hanging(process):
            hanging = launcher_run.wait_for(lambda: any(r[2] == "hang" for r in first.file_requests("client.zip")),
                                            120)
            self.assertTrue(hanging, first.requests)
            process.kill()

        launcher_run.run_launcher(BUILD, self.exe, ["/fast"], timeout=200, while_running=kill_while_hanging)
        held = os.path.join(self.guest, "tmp", "%08X.%d" % (self.server.build["packs"]["client.zip"]["crc"], size))
        self.assertEqual(os.path.getsize(held), 100000)
        first.stop()

        second = self.proxy()
        self.fill([second.url])
        run = self.run_launcher()
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInstalled()
        rows = second.file_requests("client.zip")
        self.assertEqual([r[1] for r in rows], ["bytes=100000-%d" % (size - 1)], rows)
        # Over both runs each byte of the pack was sent once.
        sent = sum(r[3] for r in first.file_requests("client.zip") + rows)
        self.assertEqual(sent, size)


class SmallDriveTest(DownloadCase):
    """The guest folder is a 1 MiB drive (a tmpfs) with the launcher linked into it and a filler
    file, so the download does not fit."""

    def test_small_drive_shows_message_22_and_asks_for_no_file(self):
        small = os.path.join(self.root, "small")
        os.makedirs(small)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", small],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a 1 MiB tmpfs here: %s" % mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", small])
        proxy = self.proxy()
        self.fill([proxy.url])
        os.symlink(self.exe, os.path.join(small, "Launcher.exe"))
        open(os.path.join(small, "guest.dat"), "wb").close()
        with open(os.path.join(small, "filler"), "wb") as f:
            f.write(b"\0" * (1024 * 1024 - 200 * 1024))
        exe = os.path.join(small, "Launcher.exe")

        def shown(process):
            # The message page waits for its OK, which ends the run (an update, not an install).
            self.assertTrue(wait_for_message(small, 22), logs_of(small)[-4000:])
            clicked, out = click(exe, OK_BUTTON)
            self.assertTrue(clicked, out)

        run = launcher_run.run_launcher(BUILD, exe, ["/fast"], timeout=240, while_running=shown)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertInOrder(run.log, ["processStartDownload();", "Not enough free space", "MessageBox",
                                     "Launcher finished"])
        self.assertEqual(shown_messages(run.log), [message_text(22)])
        self.assertEqual(proxy.file_requests("client.zip"), [])
        self.assertEqual(self.pack_requests(), [])


def with_version(source, target, file_version_ls):
    """A copy of a launcher whose file version differs (VS_FIXEDFILEINFO patched in place)."""
    import pefile
    pe = pefile.PE(source)
    pe.VS_FIXEDFILEINFO[0].FileVersionLS = file_version_ls
    pe.write(target)
    pe.close()


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class SelfUpdateTest(DownloadCase):
    """Launcher A runs where the build names launcher B: B is fetched, checked, started as
    Launcher.tmp.exe, copies itself over Launcher.exe and runs the update."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="su_", dir=BUILD.drive_c())
        if not os.environ.get("DOWNLOAD_E2E_KEEP"):
            self.addCleanup(shutil.rmtree, self.root, True)
        self.guest = os.path.join(self.root, "guest")
        self.exe, _ = launcher_run.prepare_launcher(BUILD, self.guest, guest=True)
        self.image_b = os.path.join(self.root, "LauncherB.exe")
        self.server = None

    def make_server_with_b(self, proxy_rules=()):
        """The build names B. The description takes B's version, size and image CRC, which the
        placeholders do not touch: B is made again from A once A's placeholders are filled, so
        both point at the same server."""
        with_version(self.exe, self.image_b, 0x00020000)
        self.server = update_server.UpdateServer(os.path.join(self.root, "server"), launcher=self.image_b)
        self.server.start()
        self.addCleanup(self.server.stop)
        proxy = self.proxy(proxy_rules)
        self.fill([proxy.url])
        with_version(self.exe, self.image_b, 0x00020000)
        shutil.copyfile(self.image_b, os.path.join(self.server.folder, "www", "client", "Launcher.exe"))
        return proxy

    def logs_finished(self, count):
        logs = [file_bytes(p).decode("utf-8", "replace") for p in launcher_run.launcher_logs(self.guest)]
        return len(logs) >= count and all("Launcher finished" in log for log in logs)

    def all_logs(self):
        return "\n".join(file_bytes(p).decode("utf-8", "replace") for p in launcher_run.launcher_logs(self.guest))

    def test_a_to_b_replaces_the_launcher_and_leaves_no_copy(self):
        proxy = self.make_server_with_b()
        run = self.run_launcher(timeout=300)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertTrue(launcher_run.wait_for(lambda: self.logs_finished(3), 240), self.all_logs()[-6000:])
        logs = self.all_logs()
        self.assertInOrder(logs, ["Finish check thread .. OK, only launcher update", "new launcher image checked .. OK",
                                  "Finish unpack thread .. OK", "Create process Launcher.tmp.exe from Launcher.exe",
                                  "new launcher image checked .. OK", "Process started succesful"])
        self.assertIn("Runned temp copy of launcher", logs)
        self.assertIn("Create process Launcher.exe from Launcher.tmp.exe", logs)
        self.assertIn("delete Launcher.tmp.exe", logs)
        self.assertIn("Fast update finished .. OK", logs)
        self.assertEqual(file_bytes(self.exe), file_bytes(self.image_b))
        self.assertFalse(os.path.exists(os.path.join(self.guest, "Launcher.tmp.exe")))
        self.assertInstalled()
        rows = proxy.file_requests("Launcher.exe")
        self.assertEqual(len(rows), 1, rows)

    def test_corrupt_full_size_temporary_image_is_never_started(self):
        proxy = self.make_server_with_b()
        facts = self.server.build["launcher"]
        tmp = os.path.join(self.guest, "tmp")
        os.makedirs(tmp)
        planted = bytearray(file_bytes(self.image_b))
        planted[len(planted) // 2] ^= 0xFF
        with open(os.path.join(tmp, "Launcher.exe.%s.%d" % (facts["version"], facts["size"])), "wb") as f:
            f.write(planted)
        run = self.run_launcher(timeout=300)
        self.assertEqual(run.code, 0, run.log[-4000:])
        self.assertTrue(launcher_run.wait_for(lambda: self.logs_finished(3), 240), self.all_logs()[-6000:])
        self.assertInOrder(run.log, ["new launcher image refused: wrong image CRC",
                                     "warning: crc or size is not correct",
                                     "CDownloader::DownloadUpdate: /client/Launcher.exe",
                                     "new launcher image checked .. OK"])
        self.assertEqual(file_bytes(self.exe), file_bytes(self.image_b))
        self.assertFalse(os.path.exists(os.path.join(self.guest, "Launcher.tmp.exe")))
        self.assertEqual(len(proxy.file_requests("Launcher.exe")), 1)

    def test_locked_launcher_gives_101_attempts_then_message_94(self):
        self.make_server_with_b()
        tmp_copy = os.path.join(self.guest, "Launcher.tmp.exe")
        shutil.copyfile(self.image_b, tmp_copy)
        # Held until the test ends, however slowly the launcher gets to its copies.
        holder = subprocess.Popen([BUILD.wine_run, os.path.join(os.path.dirname(BUILD.close_boxes), "hold_file.exe"),
                                   self.exe, "3600"], env=BUILD.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (holder.kill(), holder.wait()))
        self.assertEqual(holder.stdout.readline().strip(), "held")
        before = file_bytes(self.exe)

        def answer_message_94(process):
            # The failure is a page of the wizard: its OK ends the launcher.
            self.assertTrue(wait_for_message(self.guest, 94), logs_of(self.guest)[-4000:])
            clicked, out = click(tmp_copy, OK_BUTTON)
            self.assertTrue(clicked, out)

        start = time.time()
        run = launcher_run.run_launcher(BUILD, tmp_copy, ["/fast", "/restart", "/auto"], timeout=240,
                                        while_running=answer_message_94)
        took = time.time() - start
        self.assertEqual(run.log.count(" .. copy failed, waiting 0.25 second and try again"), 100, run.log[-3000:])
        self.assertInOrder(run.log, ["Runned temp copy of launcher", "Copy Launcher.tmp.exe to Launcher.exe",
                                     "Copy failed, exit", "MessageBox", "Launcher finished"])
        self.assertEqual(shown_messages(run.log), [message_text(94)])
        self.assertNotIn("Create process Launcher.exe", run.log)
        self.assertGreaterEqual(took, 25)
        self.assertEqual(file_bytes(self.exe), before)


def main():
    global BUILD
    if len(sys.argv) < 6:
        print(__doc__)
        return 2
    BUILD = launcher_run.Build(*sys.argv[1:6])
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)


if __name__ == "__main__":
    sys.exit(main())
