"""The stand-in game client (tests/standins/game_client) starts "Launcher.exe /download <hwnd>",
hands it tasks over its pipe and records the answers; two launcher instances ask each other which
one works."""
import os
import shutil
import zlib

from e2e_api import AnswerMessagePages, Call, Expect, Fault, FolderFile, Forge, Scenario, WaitLog, WaitRequest

import launcher_run
import update_server


def addpkg_record(name):
    """One addpkg.dat record: the name as UTF-16LE, zero-filled to 128 bytes."""
    data = name.encode("utf-16-le")
    assert len(data) <= 126
    return data + b"\0" * (128 - len(data))


class ClientWithTasks(Fault):
    """The stand-in client at <guest folder>\\<program> (the configuration's "launch/Process" is
    bin\\KelvashGame.exe) with a script that starts the launcher in download mode and sends these
    tasks; the scenario starts it."""

    def __init__(self, tasks, program="bin\\KelvashGame.exe"):
        self.tasks = tasks
        self.program = program

    def prepare(self, ctx):
        path = ctx.path(self.program)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(ctx.build.program("game_client_standin"), path)
        script = ["class=KelvashGameWindow", "id=kelvash", "life=150",
                  "download=C:" + launcher_run.windows_path(ctx.build, ctx.exe)] + ["task=" + t for t in self.tasks]
        with open(os.path.join(os.path.dirname(path), "client_script.txt"), "w") as f:
            f.write("\n".join(script) + "\n")
        ctx.extra["client"] = path


def client(ctx):
    return ctx.extra["client"]


def record(ctx):
    path = os.path.join(os.path.dirname(client(ctx)), "client_record.txt")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").splitlines()


def states(want):
    """The client saw the launcher connect and answer its tasks: these record lines in order."""
    def check(ctx):
        got = [line for line in record(ctx) if line.startswith(("connected", "state"))]
        ctx.test.assertEqual(got, want, "\n".join(record(ctx)) + "\n" + ctx.run.log)
    return check


def record_has(*lines):
    def check(ctx):
        for line in lines:
            ctx.test.assertIn(line, record(ctx))
    return check


def addpkg_holds(*names):
    def check(ctx):
        with open(ctx.path("addpkg.dat"), "rb") as f:
            data = f.read()
        ctx.test.assertEqual(len(data) % 128, 0)
        ctx.test.assertEqual(data, b"".join(addpkg_record(n) for n in names))
    return check


def addon_installed(ctx):
    rows = [r for r in ctx.requests() if r[0].startswith("GET /client/addon.zip")]
    ctx.test.assertEqual(len(rows), 1, rows)
    ctx.test.assertEqual(rows[0][3], "206", rows)
    # The pack's files, checked by size and zlib's CRC-32 against the served build.
    for name, want in ctx.server.build["packs"]["addon.zip"]["files"].items():
        with open(ctx.path(name), "rb") as f:
            data = f.read()
        ctx.test.assertEqual((len(data), zlib.crc32(data)), (want["size"], want["crc"]), name)
    ctx.test.assertFalse(os.path.exists(ctx.path("tmp")))


def addpkg_holds_nothing(ctx):
    path = ctx.path("addpkg.dat")
    ctx.test.assertTrue(not os.path.exists(path) or os.path.getsize(path) == 0, "addpkg.dat lists a pack")


SECOND_ADDON = "addon2.zip"
SECOND_ADDON_FILES = {"addon\\skins.dat": update_server.sample_bytes(8, 12000)}


class BuildWithTwoAddOns(Fault):
    """The sample build with a second optional pack beside addon.zip."""

    def prepare(self, ctx):
        ctx.server.build = update_server.make_build(ctx.server.folder, ctx.exe,
                                                    add_packs={SECOND_ADDON: SECOND_ADDON_FILES})


def both_addons_installed(ctx):
    addon_installed(ctx)
    rows = [r for r in ctx.requests() if r[0].startswith("GET /client/" + SECOND_ADDON)]
    ctx.test.assertEqual(len(rows), 1, rows)
    for name, data in SECOND_ADDON_FILES.items():
        with open(ctx.path(name), "rb") as f:
            ctx.test.assertEqual(f.read(), data, name)


def second_start(ctx):
    """A second start of the same launcher while the first shows its wizard; then the first is
    asked to close."""
    ctx.extra["second"] = launcher_run.run_launcher(ctx.build, ctx.exe, [], timeout=120)
    Forge()(ctx)


def second_ended_at_once(ctx):
    second = ctx.extra["second"]
    ctx.test.assertEqual(second.code, 0)
    at = 0
    for line in ["Searching for launcher windows...", "SilentDownloadMode == sdmExit",
                 "run(): SilentDownloadMode == sdmExit", "Launcher finished"]:
        found = second.log.find(line, at)
        ctx.test.assertGreaterEqual(found, 0, line + " in\n" + second.log)
        at = found + len(line)
    ctx.test.assertNotIn("Dialog successfully created", second.log)


def client_run(name, tasks, program="bin\\KelvashGame.exe", **kw):
    """A guest folder whose stand-in client is started; it starts the launcher itself. Any
    message page of the launcher is answered with OK while the client runs."""
    return Scenario(name="client_" + name, guest=True, serve="client/", timeout=200, steps=[AnswerMessagePages()],
                    faults=[ClientWithTasks(tasks, program)] + kw.pop("faults", []), program=client, **kw)


SCENARIOS = [
    # The launcher opens the client's pipe, answers each task (refused ones with 1, an already
    # listed pack with 3) and ends with (0, 2); addpkg.dat keeps its 128-byte records.
    client_run("tasks_of_the_client",
               ["11 text a||b|",  # names that are no optional pack of the build
                "12 raw 4096",  # more than the launcher reads
                "13 raw 5",  # an odd byte count
                "14 text addon.zip"],  # already listed: done at once
               faults=[FolderFile("addpkg.dat", addpkg_record("addon.zip"))],
               after=[WaitLog("Launcher finished", 60)],
               expect=Expect(log=["rmDownload", "Wait task for download", "Init pipe: \\\\.\\pipe\\launcher_", " .. ok",
                                  "New task refused: a||b| (not an optional pack of this build: \"a\")",
                                  "New task refused: byte count 4096", "New task refused: byte count 5",
                                  "New task received: addon.zip, (already loaded, skip)", "PostQuitMessage(0)",
                                  "Send finish to client", "Launcher finished"],
                             checks=[record_has("started 1", "end"),
                                     states(["connected 1 0", "state 11 1", "state 12 1", "state 13 1", "state 14 3",
                                             "state 0 2"]),
                                     addpkg_holds("addon.zip")])),
    # A task naming the build's add-on pack: the launcher downloads and unpacks it, answers
    # (id, 3), lists the pack in addpkg.dat and ends with (0, 2) once no task is left.
    client_run("task_for_a_new_pack_is_downloaded", ["31 text addon.zip"],
               after=[WaitLog("Launcher finished", 60)],
               expect=Expect(log=["New task received: addon.zip", "CDownloader::DownloadUpdate: /client/addon.zip",
                                  "Finish unpack thread .. OK", "processAfterDownload();", "PostQuitMessage(0)",
                                  "Send finish to client", "Launcher finished"],
                             checks=[states(["connected 1 0", "state 31 3", "state 0 2"]), addon_installed,
                                     addpkg_holds("addon.zip")])),
    # Two bars in a row leave an empty name between the packs: both packs are fetched.
    client_run("task_with_an_empty_name_fetches_the_others", ["32 text addon.zip||" + SECOND_ADDON],
               faults=[BuildWithTwoAddOns()], after=[WaitLog("Launcher finished", 60)],
               expect=Expect(log=["New task received: addon.zip||" + SECOND_ADDON, "Finish unpack thread .. OK",
                                  "PostQuitMessage(0)", "Send finish to client", "Launcher finished"],
                             log_not=["New task refused"],
                             checks=[states(["connected 1 0", "state 32 3", "state 0 2"]), both_addons_installed,
                                     addpkg_holds("addon.zip", SECOND_ADDON)])),
    # Right behind a task naming the add-on pack, the client posts a task message without text
    # while the launcher checks that task: the launcher ends at once, with (0, 2), and neither
    # fetches nor lists the pack.
    client_run("task_message_without_text_while_a_check_runs_ends_the_launcher", ["41 text addon.zip", "42 raw 0"],
               after=[WaitLog("Launcher finished", 60)],
               expect=Expect(log=["New task received: addon.zip", "Start check thread", "PostQuitMessage(0)",
                                  "Send finish to client", "Launcher finished"],
                             log_not=["CDownloader::DownloadUpdate: /client/addon.zip", "Finish unpack thread"],
                             checks=[record_has("task 41 18", "task 42 0"), addpkg_holds_nothing,
                                     states(["connected 1 0", "state 0 2"])])),
    # A window of a program other than the installation's client: its pipe is not opened.
    client_run("tasks_pipe_of_another_program_is_refused", ["21 text addon.zip"],
               program="elsewhere\\KelvashGame.exe",
               after=[WaitLog(" .. pipe server does not run the installed client", 60)],
               expect=Expect(log=["Init pipe: ", " .. pipe server does not run the installed client", " .. fail"],
                             checks=[states(["connected 1 1", "state 0 2"])])),
    # A second start of the same launcher asks the first over the silent pipe; the first runs
    # in the foreground (its wizard's message loop runs), so the second ends (sdmExit).
    Scenario(
        name="client_second_instance_asks_the_first", guest=True, serve="client/", timeout=240,
        steps=[WaitRequest("/client/update.rxml"), WaitLog("Msg cycle - start"), Call(second_start),
               AnswerMessagePages()],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "AnswerSilentDownload()", "Launcher finished"],
                      log_not=["AnswerSilentDownload() : "], checks=[second_ended_at_once])),
]
