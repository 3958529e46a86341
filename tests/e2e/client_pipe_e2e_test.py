#!/usr/bin/env python3
"""Download mode under Wine: the launcher started by the game client ("/download <window>")
connects to the client's pipe and accepts it only when the pipe's server owns the client window
and runs the installed client (<install folder>\\<Process>); a look-alike elsewhere is refused.

  client_pipe_e2e_test.py Launcher.exe set_resource.exe forge_messages.exe close_boxes.exe WINE_RUN
                          game_client_standin.exe click_buttons.exe [TEST ...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402

BUILD = None
STANDIN = None
CLICK = None


class ClientStub:
    """The stand-in game client (tests/standins/game_client), started from the given program
    path with a script that has it open its window and the client pipe only; its record lines
    are read as they come."""

    def __init__(self, program):
        folder = os.path.dirname(program)
        with open(os.path.join(folder, "client_script.txt"), "w") as f:
            f.write("class=KelvashGameWindow\nid=kelvash\nlife=120\npipe=1\n")
        self.record = os.path.join(folder, "client_record.txt")
        self.process = subprocess.Popen([BUILD.wine_run, program], cwd=folder, env=BUILD.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.seen = []

    def lines(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record, "rb") as f:
            self.seen = f.read().decode("utf-8", "replace").splitlines()
        return self.seen

    def wait_line(self, prefix, timeout=90):
        found = []
        launcher_run.wait_for(lambda: found.extend(l for l in self.lines() if l.startswith(prefix)) or found,
                              timeout)
        return found[0] if found else None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class ClientPipeTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="e2e_pipe_", dir=BUILD.drive_c())
        self.addCleanup(shutil.rmtree, self.root, True)

    def start(self, stub_folder):
        guest = os.path.join(self.root, "guest")
        exe, _ = launcher_run.prepare_launcher(BUILD, guest, guest=True)
        program = os.path.join(guest, stub_folder, "KelvashGame.exe")
        os.makedirs(os.path.dirname(program), exist_ok=True)
        shutil.copyfile(STANDIN, program)
        stub = ClientStub(program)
        self.addCleanup(stub.stop)
        line = stub.wait_line("window ")
        self.assertIsNotNone(line, "the client stub did not start")
        return exe, stub, line.split()[1]

    def test_installed_client_is_connected(self):
        exe, stub, window = self.start("bin")
        with update_server.UpdateServer(os.path.join(self.root, "server"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")
            connected = {}

            def close(process):
                connected["line"] = stub.wait_line("connected ")
                launcher_run.forge(BUILD, exe)
                # Closed while it waits for the client, the wizard asks first: Yes.
                if not launcher_run.wait_for(lambda: process.poll() is not None, 10):
                    BUILD.wine(CLICK, [launcher_run.WINDOW_CLASS, launcher_run.windows_path(BUILD, exe),
                                       "12417"], timeout=90)

            run = launcher_run.run_launcher(BUILD, exe, ["/download", window], timeout=180, while_running=close)
        self.assertEqual(run.code, 0)
        # Connected: the dialog window in wParam, 0 in lParam; the end reported as task state 2.
        self.assertEqual(connected["line"], "connected 1 0", run.log)
        self.assertIsNotNone(stub.wait_line("state 0 2"), stub.seen)
        self.assertIn("Init pipe: \\\\.\\pipe\\launcher_%s .. ok" % window, run.log)
        self.assertIn("Send finish to client", run.log)

    def test_look_alike_elsewhere_is_refused(self):
        exe, stub, window = self.start("other")
        with update_server.UpdateServer(os.path.join(self.root, "server2"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")
            run = launcher_run.run_launcher(BUILD, exe, ["/download", window], timeout=180)
        self.assertEqual(run.code, 0)
        self.assertEqual(stub.wait_line("connected "), "connected 1 1", run.log)
        self.assertIsNotNone(stub.wait_line("state 0 2"), stub.seen)
        self.assertIn("Init pipe: \\\\.\\pipe\\launcher_%s .. pipe server does not run the installed client"
                      " .. fail" % window, run.log)
        self.assertIn("PostQuitMessage(0)", run.log)


if __name__ == "__main__":
    BUILD = launcher_run.Build(*sys.argv[1:6])
    STANDIN = os.path.abspath(sys.argv[6])
    CLICK = os.path.abspath(sys.argv[7])
    unittest.main(argv=sys.argv[:1] + sys.argv[8:], verbosity=2)
