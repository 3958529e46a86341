#!/usr/bin/env python3
"""Launcher.exe with the stand-in game client under Wine, against the local update server: the
client starts the launcher with "/download", hands it tasks over its pipe and records the
answers; two launcher instances ask each other which one works.

  client_e2e_test.py Launcher.exe set_resource.exe forge_messages.exe close_boxes.exe WINE_RUN
                     game_client_standin.exe [TEST_CLASS ...]
"""
import os
import shutil
import struct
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

BUILD = None
STANDIN = None


def addpkg_record(name):
    """One addpkg.dat record: the name as UTF-16LE, zero-filled to 128 bytes."""
    data = name.encode("utf-16-le")
    assert len(data) <= 126
    return data + b"\0" * (128 - len(data))


def read_record(folder):
    path = os.path.join(folder, "client_record.txt")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").splitlines()


class ClientCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="client_", dir=BUILD.drive_c())
        self.addCleanup(shutil.rmtree, self.root, True)

    @staticmethod
    def log_of(folder):
        text = ""
        for path in launcher_run.launcher_logs(folder):
            with open(path, "rb") as f:
                text += f.read().decode("utf-8", "replace")
        return text

    def assertInOrder(self, text, lines):
        at = 0
        for line in lines:
            found = text.find(line, at)
            self.assertGreaterEqual(found, 0, "missing %r after position %d in:\n%s" % (line, at, text))
            at = found + len(line)


class ClientTasksTest(ClientCase):
    """A running client starts "Launcher.exe /download <hwnd>": the launcher opens the client's
    pipe, answers each task (refused ones with 1, an already listed pack with 3) and ends with
    (0, 2); addpkg.dat keeps its 128-byte records."""

    def test_tasks_of_the_client(self):
        folder = os.path.join(self.root, "game")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder, guest=True)
        os.makedirs(os.path.join(folder, "bin"))
        client = os.path.join(folder, "bin", "KelvashGame.exe")  # "launch/Process" of the sample configuration
        shutil.copyfile(STANDIN, client)
        listed = addpkg_record("addon.zip")
        with open(os.path.join(folder, "addpkg.dat"), "wb") as f:
            f.write(listed)
        script = ["class=KelvashGameWindow", "id=kelvash", "life=150",
                  "download=C:" + launcher_run.windows_path(BUILD, exe),
                  "task=11 text a||b|",  # names that are no optional pack of the build
                  "task=12 raw 4096",  # more than the launcher reads
                  "task=13 raw 5",  # an odd byte count
                  "task=14 text addon.zip"]  # already listed: done at once
        with open(os.path.join(folder, "bin", "client_script.txt"), "w") as f:
            f.write("\n".join(script) + "\n")
        with update_server.UpdateServer(os.path.join(self.root, "server"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")
            result = BUILD.wine(client, [], cwd=folder, timeout=200)
            self.assertEqual(result.returncode, 0, result.stderr)
            finished = launcher_run.wait_for(
                lambda: any("Launcher finished" in open(p, "rb").read().decode("utf-8", "replace")
                            for p in launcher_run.launcher_logs(folder)), 60)
        record = read_record(os.path.join(folder, "bin"))
        log = ""
        for p in launcher_run.launcher_logs(folder):
            log += open(p, "rb").read().decode("utf-8", "replace")
        self.assertTrue(finished, log)
        self.assertIn("started 1", record)
        states = [line for line in record if line.startswith(("connected", "state"))]
        self.assertEqual(states, ["connected 1 0", "state 11 1", "state 12 1", "state 13 1", "state 14 3",
                                  "state 0 2"], "\n".join(record) + "\n" + log)
        self.assertIn("end", record)
        self.assertInOrder(log, [
            "rmDownload", "Wait task for download", "Init pipe: \\\\.\\pipe\\launcher_", " .. ok",
            "New task refused: a||b| (not an optional pack of this build: \"a\")",
            "New task refused: byte count 4096", "New task refused: byte count 5",
            "New task received: addon.zip, (already loaded, skip)", "PostQuitMessage(0)", "Send finish to client",
            "Launcher finished"])
        with open(os.path.join(folder, "addpkg.dat"), "rb") as f:
            data = f.read()
        self.assertEqual(len(data) % 128, 0)
        self.assertEqual(data, listed)

    def test_task_for_a_new_pack_is_downloaded(self):
        """A task naming the build's add-on pack: the launcher downloads and unpacks it, answers
        (id, 3), lists the pack in addpkg.dat and ends with (0, 2) once no task is left."""
        folder = os.path.join(self.root, "addon")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder, guest=True)
        os.makedirs(os.path.join(folder, "bin"))
        shutil.copyfile(STANDIN, os.path.join(folder, "bin", "KelvashGame.exe"))
        script = ["class=KelvashGameWindow", "id=kelvash", "life=150",
                  "download=C:" + launcher_run.windows_path(BUILD, exe), "task=31 text addon.zip"]
        with open(os.path.join(folder, "bin", "client_script.txt"), "w") as f:
            f.write("\n".join(script) + "\n")
        with update_server.UpdateServer(os.path.join(self.root, "server"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")
            result = BUILD.wine(os.path.join(folder, "bin", "KelvashGame.exe"), [], cwd=folder, timeout=200)
            self.assertEqual(result.returncode, 0, result.stderr)
            launcher_run.wait_for(lambda: "Launcher finished" in self.log_of(folder), 60)
            requests = [r for r in server.access_log() if r[0].startswith("GET /client/addon.zip")]
            facts = server.build["packs"]["addon.zip"]
        record = read_record(os.path.join(folder, "bin"))
        log = self.log_of(folder)
        states = [line for line in record if line.startswith(("connected", "state"))]
        self.assertEqual(states, ["connected 1 0", "state 31 3", "state 0 2"], "\n".join(record) + "\n" + log)
        self.assertInOrder(log, ["New task received: addon.zip", "CDownloader::DownloadUpdate: /client/addon.zip",
                                 "Finish unpack thread .. OK", "processAfterDownload();", "PostQuitMessage(0)",
                                 "Send finish to client", "Launcher finished"])
        self.assertEqual(len(requests), 1, requests)
        self.assertEqual(requests[0][3], "206", requests)
        # The pack's files, checked by size and zlib's CRC-32 against the served build.
        for name, want in facts["files"].items():
            path = os.path.join(folder, *name.split("\\"))
            with open(path, "rb") as f:
                data = f.read()
            self.assertEqual((len(data), zlib.crc32(data)), (want["size"], want["crc"]), name)
        with open(os.path.join(folder, "addpkg.dat"), "rb") as f:
            self.assertEqual(f.read(), addpkg_record("addon.zip"))
        self.assertFalse(os.path.exists(os.path.join(folder, "tmp")))

    def test_pipe_of_another_program_is_refused(self):
        """A window of a program other than the installation's client: its pipe is not opened."""
        folder = os.path.join(self.root, "other")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder, guest=True)
        os.makedirs(os.path.join(folder, "elsewhere"))
        other = os.path.join(folder, "elsewhere", "KelvashGame.exe")
        shutil.copyfile(STANDIN, other)
        script = ["class=KelvashGameWindow", "id=kelvash", "life=150",
                  "download=C:" + launcher_run.windows_path(BUILD, exe), "task=21 text addon.zip"]
        with open(os.path.join(folder, "elsewhere", "client_script.txt"), "w") as f:
            f.write("\n".join(script) + "\n")
        with update_server.UpdateServer(os.path.join(self.root, "server"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")
            result = BUILD.wine(other, [], cwd=os.path.dirname(other), timeout=200)
            self.assertEqual(result.returncode, 0, result.stderr)
        record = read_record(os.path.dirname(other))
        states = [line for line in record if line.startswith(("connected", "state"))]
        log = "".join(open(p, "rb").read().decode("utf-8", "replace") for p in launcher_run.launcher_logs(folder))
        self.assertEqual(states, ["connected 1 1", "state 0 2"], "\n".join(record) + "\n" + log)
        self.assertInOrder(log, ["Init pipe: ", " .. pipe server does not run the installed client", " .. fail"])


class InstancesTest(ClientCase):
    """A second start of the same launcher asks the first one over the silent pipe; the first
    runs in the foreground, so the second ends (sdmExit)."""

    def test_second_instance_asks_the_first(self):
        folder = os.path.join(self.root, "inst")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder, guest=True)
        second = {}
        with update_server.UpdateServer(os.path.join(self.root, "server"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")

            def start_second(process):
                got = launcher_run.wait_for(lambda: any(r[0].startswith("GET /client/update.rxml")
                                                        for r in server.access_log()), 90)
                self.assertTrue(got, "no request for update.rxml")
                time.sleep(3)
                second["run"] = launcher_run.run_launcher(BUILD, exe, [], timeout=120)
                out = launcher_run.forge(BUILD, exe)
                self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

            first = launcher_run.run_launcher(BUILD, exe, [], timeout=240, while_running=start_second)
        self.assertEqual(first.code, 0)
        self.assertEqual(second["run"].code, 0)
        self.assertInOrder(first.log, ["SilentDownloadMode == sdmFull", "AnswerSilentDownload()", "Launcher finished"])
        self.assertNotIn("AnswerSilentDownload() : ", first.log)
        self.assertInOrder(second["run"].log, ["Searching for launcher windows...", "SilentDownloadMode == sdmExit",
                                               "run(): SilentDownloadMode == sdmExit", "Launcher finished"])
        self.assertNotIn("Dialog successfully created", second["run"].log)


if __name__ == "__main__":
    BUILD = launcher_run.Build(*sys.argv[1:6])
    STANDIN = sys.argv[6]
    unittest.main(argv=sys.argv[:1] + sys.argv[7:], verbosity=2)
