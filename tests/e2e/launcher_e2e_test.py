#!/usr/bin/env python3
"""Launcher.exe under Wine, every start path checked by its exit code, its log lines and the
files it leaves, against outside references: the local update server's nginx log, python's
zlib CRC of the configuration (CIF.dat), openssl for CUD.dat.

  launcher_e2e_test.py Launcher.exe set_resource.exe forge_messages.exe close_boxes.exe WINE_RUN
                      [TEST_CLASS ...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402

BUILD = None
USER_AGENT = "Mozilla/5.0 (Trident/7.0; rv:11.0)"
# The opaque part of the sample theme's terms page (step 1 of themes/default/config.xml).
TERMS_PAGE_SIZE = (640, 446)


def theme_config(replace=None, remove=None):
    text = launcher_run.sample_config()
    if remove:
        assert remove.encode() in text, remove
        text = text.replace(remove.encode(), b"")
    if replace:
        old, new = replace
        assert old.encode() in text, old
        text = text.replace(old.encode(), new.encode())
    return text


class LauncherCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="e2e_", dir=BUILD.drive_c())
        self.addCleanup(shutil.rmtree, self.root, True)

    def folder(self, name):
        return os.path.join(self.root, name)

    def assertInOrder(self, log, lines):
        at = 0
        for line in lines:
            found = log.find(line, at)
            self.assertGreaterEqual(found, 0, "missing %r after position %d in:\n%s" % (line, at, log))
            at = found + len(line)


class GuestUpdateTest(LauncherCase):
    """A guest folder (guest.dat + Launcher.exe) started without arguments against the local
    update server reaches "Server info ready"; forged messages are refused on the way."""

    def test_guest_folder_reaches_server_info(self):
        guest = self.folder("guest")
        exe, config = launcher_run.prepare_launcher(BUILD, guest, guest=True)
        server_dir = os.path.join(self.root, "server")
        with update_server.UpdateServer(server_dir, launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")

            def forge(process):
                got = launcher_run.wait_for(lambda: any(r[0].startswith("GET /client/update.rxml")
                                                        for r in server.access_log()), 90)
                self.assertTrue(got, "no request for update.rxml")
                time.sleep(3)  # the checker reports "server info ready"
                out = launcher_run.forge(BUILD, exe)
                self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

            run = launcher_run.run_launcher(BUILD, exe, [], timeout=180, while_running=forge)
            log_rows = server.access_log()

        self.assertEqual(run.code, 0)
        self.assertInOrder(run.log, [
            "launcher started", "g_rc = CLogic::rcNone", "Launcher run mode:   Portable, rmUpdate",
            "pLogic->init() succeed", "Dialog successfully created", "Net transport successfully initialized",
            "Downloader successfully initialized", "update.rxml Received", "--- start Update.xml ---",
            '<UPDATE modification="sample-1"', "--- end Update.xml ---", "Init check thread",
            "bCanDelete = true", "Start check thread", "Server info ready", "Msg cycle - finish",
            "pLogic->run() succeed", "--- Start Uninit ---", "Stop checker & unpaker threads",
            "Downloader uninit .. OK", "Net transport shutdown .. OK", "--- Uninit finished ---",
            "pLogic->uninit() succeed", "Launcher finished"])
        # Every forged message was refused with its line, and nothing ran twice.
        for refused in ("eWindowsMessage_CheckFinished refused", "eWindowsMessage_RequestDone refused",
                        "eWindowsMessage_KelvashWorkResult refused", "eWindowsMessage_KelvashInitResult refused",
                        "eWindowsMessage_ClientTask refused (byte count 4096)", "WM_COPYDATA ignored"):
            self.assertIn(refused, run.log)
        self.assertEqual(run.log.count("Server info ready"), 1, run.log)

        gets = [r for r in log_rows if r[0].startswith("GET /client/update.rxml")]
        self.assertTrue(gets, log_rows)
        self.assertEqual(gets[0][2], USER_AGENT)
        self.assertEqual(gets[0][3], "200")

        # CIF.dat holds the configuration's CRC as python computes it.
        with open(os.path.join(guest, "CIF.dat"), "rb") as f:
            self.assertEqual(f.read(), launcher_run.config_crc(config).to_bytes(4, "little"))
        # CUD.dat is enciphered with the test key and names the server in use.
        with open(os.path.join(guest, "CUD.dat"), "rb") as f:
            data = f.read()
        self.assertFalse(data.startswith(b"<Client"))
        plain = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-K", update_server.TEST_CUD_KEY],
                               input=data, capture_output=True, check=True).stdout
        self.assertIn(b"<ClientUpdateData>", plain)
        self.assertIn(("<SelectedURL>%s</SelectedURL>" % server.url).encode(), plain)
        # No state file lands in the current directory of another folder.
        self.assertFalse(os.path.exists(os.path.join(BUILD.drive_c(), "CIF.dat")))

    def test_rar_description_and_changed_configuration(self):
        guest = self.folder("guest_rar")
        exe, config = launcher_run.prepare_launcher(BUILD, guest, guest=True)
        # A CIF.dat of another configuration: it is rewritten and the old CUD.dat deleted.
        with open(os.path.join(guest, "CIF.dat"), "wb") as f:
            f.write(b"\x01\x02\x03\x04")
        with open(os.path.join(guest, "CUD.dat"), "wb") as f:
            f.write(b"<ClientUpdateData><Face id=\"kelvash\"><LoginURLs><URL>http://127.0.0.1:9/</URL>"
                    b"</LoginURLs></Face></ClientUpdateData>")
        server_dir = os.path.join(self.root, "server_rar")
        with update_server.UpdateServer(server_dir, launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client-rar/")

            def close(process):
                launcher_run.wait_for(lambda: any(r[0].startswith("GET /client-rar/update.rxml")
                                                  for r in server.access_log()), 90)
                time.sleep(3)
                launcher_run.forge(BUILD, exe)

            run = launcher_run.run_launcher(BUILD, exe, [], timeout=180, while_running=close)
        self.assertEqual(run.code, 0)
        self.assertInOrder(run.log, ["update.rxml Received", "Server info ready", "Launcher finished"])
        with open(os.path.join(guest, "CIF.dat"), "rb") as f:
            self.assertEqual(f.read(), launcher_run.config_crc(config).to_bytes(4, "little"))
        plain = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-K", update_server.TEST_CUD_KEY],
                               input=open(os.path.join(guest, "CUD.dat"), "rb").read(), capture_output=True,
                               check=True).stdout
        self.assertNotIn(b"127.0.0.1:9/</URL>", plain)


class InstallModeTest(LauncherCase):
    def test_install_start_requests_the_terms_first(self):
        folder = self.folder("install")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder)
        shot = os.path.join(BUILD.output_dir(), "e2e_install_terms_page.png")
        if os.path.exists(shot):
            os.remove(shot)
        with update_server.UpdateServer(os.path.join(self.root, "srv_install"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")
            size = {}

            def close(process):
                launcher_run.wait_for(lambda: any(r[0].startswith("GET /client/update.rxml")
                                                  for r in server.access_log()), 90)
                time.sleep(4)  # the checker reports "server info ready": the terms page shows
                size["shot"] = launcher_run.screenshot(shot)
                launcher_run.forge(BUILD, exe)

            run = launcher_run.run_launcher(BUILD, exe, [], timeout=180, while_running=close)
            rows = server.access_log()
        self.assertEqual(run.code, 0)
        requests = [r[0].split(" ")[1].split("?")[0] for r in rows]
        self.assertEqual(requests[:2], ["/client/license", "/client/update.rxml"], rows)
        self.assertInOrder(run.log, ["Launcher run mode: rmInstall", "License received", "License Ready",
                                     "update.rxml Received", "bCanDelete = false", "Server info ready",
                                     "Launcher finished"])
        # The skinned window shows its terms page (the picture is kept for people to look at).
        width, height, colours = size["shot"]
        self.assertEqual((width, height), TERMS_PAGE_SIZE, shot)
        self.assertGreater(colours, 50, shot)


class StartPathsTest(LauncherCase):
    """Every start command ends cleanly, with its log lines; the error paths show their boxes."""

    def test_run_modes_without_network(self):
        cases = [
            (["/u", "C:\\nowhere"], "rmUninstaller", "g_rc = CLogic::rcUninstallFrom"),
            (["/ug", "\"C:\\x\\Game.lnk\"", "C:\\nowhere"], "rmUninstaller", "g_rc = CLogic::rcNone"),
            (["/setlongname", "\"C:\\a\"", "\"C:\\b\"", "\"s\"", "\"l\"", "\"\"", "\"\"", "0"], "rmSetLongName",
             "g_rc = CLogic::rcNone"),
        ]
        for args, mode, rc_line in cases:
            with self.subTest(args=args[0]):
                folder = self.folder("modes_" + args[0].strip("/"))
                exe, _ = launcher_run.prepare_launcher(BUILD, folder)

                def close(process):
                    time.sleep(4)
                    launcher_run.forge(BUILD, exe)

                run = launcher_run.run_launcher(BUILD, exe, args, timeout=120, while_running=close)
                self.assertEqual(run.code, 0)
                self.assertInOrder(run.log, [rc_line, "Launcher run mode: ", mode, "pLogic->init() succeed",
                                             "pLogic->run() succeed", "--- Uninit finished ---",
                                             "Launcher finished"])

    def test_download_start_needs_an_installed_launcher(self):
        folder = self.folder("download")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder)
        run = launcher_run.run_launcher(BUILD, exe, ["/download", "12345"], expect_box=True)
        self.assertEqual(run.code, 0)
        self.assertIn("  rmUnknown", run.log)
        self.assertIn("Installer Error: pLogic->init", run.log)
        self.assertIn("text: pLogic->init", run.boxes)
        self.assertNotIn("--- Start Uninit ---", run.log)
        # init failed after the theme's fonts were unpacked and registered: they are removed and
        # their folder of this run is gone.
        self.assertInOrder(run.log, ["Unpack fonts to temp", "Init fonts", "Installer Error: pLogic->init"])
        folder_match = re.search(r" to [A-Za-z]:\\(.*\\FNT[0-9A-Fa-f]+\.tmp)\\", run.log)
        self.assertIsNotNone(folder_match, run.log)
        fonts = os.path.join(BUILD.drive_c(), *folder_match.group(1).split("\\"))
        self.assertTrue(os.path.isdir(os.path.dirname(fonts)), fonts)
        self.assertFalse(os.path.exists(fonts), fonts)

    def test_download_start_from_a_guest_folder(self):
        folder = self.folder("download_guest")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder, guest=True)
        with update_server.UpdateServer(os.path.join(self.root, "srv_dl"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")
            run = launcher_run.run_launcher(BUILD, exe, ["/download", "12345"], timeout=120)
        self.assertEqual(run.code, 0)
        self.assertInOrder(run.log, ["Portable,   rmDownload", "update.rxml Received", "Wait task for download",
                                     "Init pipe: \\\\.\\pipe\\launcher_12345", "PostQuitMessage(0)",
                                     "Send finish to client", "Launcher finished"])

    def test_missing_required_keys_show_their_text(self):
        cases = [("<Process>bin\\KelvashGame.exe</Process>", "Unable load client file name"),
                 ("<shortName>kelvash</shortName>", "Unable to load short clone name"),
                 ("<WindowClassName>KelvashGameWindow</WindowClassName>", "Unable to load window class name")]
        for removed, text in cases:
            with self.subTest(text=text):
                folder = self.folder("keys_%d" % len(removed))
                exe, _ = launcher_run.prepare_launcher(BUILD, folder, config_text=theme_config(remove=removed))
                run = launcher_run.run_launcher(BUILD, exe, [], expect_box=True)
                self.assertEqual(run.code, 0)
                self.assertIn("box: Installer Error", run.boxes)
                self.assertIn("text: " + text, run.boxes)
                # What init set up is freed before the box.
                self.assertInOrder(run.log, ["Delete fonts from temp", "Installer Error: " + text,
                                             "Launcher finished"])
                self.assertNotIn("pLogic->init() succeed", run.log)

    def test_skin_that_cannot_be_built_ends_the_run(self):
        # Without common/region the window cannot be built (skin load error 0): the run step
        # fails, uninit frees everything and the "pLogic->run" box shows.
        skin = launcher_run.sample_skin()
        region = b'<region useAlpha="1" alphaSense="128"/>'
        self.assertIn(region, skin)
        folder = self.folder("broken_skin")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder, skin_text=skin.replace(region, b""))
        run = launcher_run.run_launcher(BUILD, exe, [], expect_box=True)
        self.assertEqual(run.code, 0)
        self.assertIn("text: pLogic->run", run.boxes)
        self.assertInOrder(run.log, ["pLogic->init() succeed", "Set dialog title: ", "run: skin load error 0",
                                     "--- Start Uninit ---", "Delete fonts from temp", "--- Uninit finished ---",
                                     "Installer Error: pLogic->run", "Launcher finished"])
        self.assertNotIn("Dialog successfully created", run.log)

    def test_no_theme_shows_the_preinit_box_and_writes_no_log(self):
        folder = self.folder("no_theme")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder, with_theme=False)
        run = launcher_run.run_launcher(BUILD, exe, [], expect_box=True)
        self.assertEqual(run.code, 0)
        self.assertIn("text: g_pSystem->preinit", run.boxes)
        self.assertEqual(launcher_run.launcher_logs(folder), [])

    def test_second_uninstall_while_the_first_holds_the_mutex(self):
        folder = self.folder("uninstall")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder)
        second = {}

        def start_second(process):
            time.sleep(4)  # the first start holds the mutex now
            second["run"] = launcher_run.run_launcher(BUILD, exe, ["/uninstall", "\"C:\\x\\Game.lnk\""])
            launcher_run.forge(BUILD, exe)

        first = launcher_run.run_launcher(BUILD, exe, ["/uninstall", "\"C:\\x\\Game.lnk\""], timeout=180,
                                          while_running=start_second)
        self.assertEqual(first.code, 0)
        self.assertEqual(second["run"].code, 0)
        self.assertInOrder(second["run"].log, ["g_rc = CLogic::rcUninstall", "other launcher instance detected, exiting",
                                               "Launcher finished"])
        self.assertNotIn("Launcher run mode", second["run"].log)
        self.assertInOrder(first.log, ["g_rc = CLogic::rcUninstall", "rmUninstaller", "pLogic->run() succeed",
                                       "Launcher finished"])

    def test_crc_start_writes_only_its_file(self):
        folder = self.folder("crc")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder)
        run = launcher_run.run_launcher(BUILD, exe, ["/crc"])
        self.assertEqual(run.code, 0)
        self.assertTrue(os.path.exists(os.path.join(folder, "crc.txt")))
        self.assertEqual(launcher_run.launcher_logs(folder), [])


if __name__ == "__main__":
    BUILD = launcher_run.Build(*sys.argv[1:6])
    unittest.main(argv=sys.argv[:1] + sys.argv[6:], verbosity=2)
