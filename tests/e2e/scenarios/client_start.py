"""The game client started by the launcher: a guest folder that holds the whole sample build
runs its checks, finds nothing to download and takes the launch button (12398); the stand-in
client (tests/standins/game_client) records its command line as the system's CommandLineToArgvW
reads it back. A client that never signals its start is ended after the wait (shortened in the
test build of the launcher) and the player sees string 23."""
import os
import signal

from e2e_api import AnswerMessagePages, Call, Click, Expect, Fault, FolderFile, Scenario, Screenshot, Sleep, WaitLog, theme_config

import launcher_run
import set_placeholders
import update_server

CLIENT = "bin\\KelvashGame.exe"  # "launch/Process" of the sample configuration
# Distribution values with blanks (quoted on the client's command line) and a backslash.
AFFILIATE = "partner shop 7"
REFERRER = "ref\\42"
PROMO = "SPRING 2026"
START_WAIT_MS = 4000


class Placeholders(Fault):
    """Distribution values written into the launcher copy, as a publisher's tool would."""

    def __init__(self, **values):
        self.values = values

    def prepare(self, ctx):
        set_placeholders.fill(ctx.exe, ctx.exe, self.values)


def standin_program(ctx):
    return ctx.build.program("game_client_standin")


class BuildWithClient(Fault):
    """The sample build with the stand-in client in client.zip (as bin\\KelvashGame.exe, or the
    path given)."""

    def __init__(self, path=CLIENT):
        self.path = path

    def prepare(self, ctx):
        ctx.server.build = update_server.make_build(ctx.server.folder, ctx.exe, client_program=standin_program(ctx),
                                                    client_path=self.path)


class InstalledBuild(Fault):
    """The files a complete install of that build holds (client, data, the built-in extra) and
    its description, as the launcher saved it after the install."""

    def __init__(self, path=CLIENT):
        self.path = path

    def prepare(self, ctx):
        with open(standin_program(ctx), "rb") as f:
            files = update_server.sample_files()
            files["client.zip"][self.path] = f.read()
        for pack in ("client.zip", "data.rar", "extras.zip"):
            for name, data in files[pack].items():
                FolderFile(name, data).prepare(ctx)
        with open(ctx.path("update.xml"), "wb") as f:
            f.write(ctx.server.build["update_xml"].encode("utf-8"))


class ClientScript(Fault):
    """The stand-in's script beside the install folder; the client finds it through
    GAME_CLIENT_STANDIN_SCRIPT, relative to the install folder it is started in."""

    def __init__(self, lines):
        self.lines = lines

    def prepare(self, ctx):
        with open(os.path.join(ctx.root, "client_script.txt"), "w") as f:
            f.write("\n".join(self.lines) + "\n")


SCRIPT_ENV = {"GAME_CLIENT_STANDIN_SCRIPT": "..\\client_script.txt"}


def installed(script, path=CLIENT):
    return [BuildWithClient(path), InstalledBuild(path), ClientScript(script)]


def record(ctx):
    path = ctx.path("bin\\client_record.txt")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").splitlines()


def client_argv(ctx):
    return [line.split(" ", 2)[2] if line.count(" ") >= 2 else "" for line in record(ctx)
            if line.startswith("argv ")]


def started_with_every_argument(ctx):
    # The client signals at once and lives 3 s: its record ends with "end".
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "end" in record(ctx), 30), record(ctx))
    lines = record(ctx)
    ctx.test.assertIn("event set", lines)
    argv = client_argv(ctx)
    ctx.test.assertEqual(len(argv), 13, lines)
    ctx.test.assertTrue(argv[0].lower().endswith(launcher_run.windows_path(ctx.build, ctx.path(CLIENT)).lower()),
                        argv)
    ctx.test.assertEqual(argv[1:4], ["-windowed", "-server", ctx.url], argv)
    ctx.test.assertEqual(argv[4], "-appID")
    ctx.test.assertRegex(argv[5], r"^AppID_Kelvash Online_-?[0-9]+$")
    ctx.test.assertEqual(argv[6:], ["-affiliateid", AFFILIATE, "-referrerid", REFERRER, "-promocode", PROMO,
                                    "-localRun"])


def scenario_processes(ctx, program):
    """Processes whose command line names this scenario's folder and the given program."""
    name = os.path.basename(ctx.root).encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                line = f.read()
        except OSError:
            continue
        if name in line and program in line:
            found.append(int(pid))
    return found


def client_processes(ctx):
    """Processes of the stand-in client of this scenario's folder."""
    return scenario_processes(ctx, b"KelvashGame.exe")


def end_client(ctx):
    """The stand-in client of this scenario ends with it: another run must not find its window."""
    for pid in client_processes(ctx):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    ctx.test.assertTrue(launcher_run.wait_for(lambda: not client_processes(ctx), 30), client_processes(ctx))


def never_signalled_client_ended(ctx):
    lines = record(ctx)
    ctx.test.assertIn("argc 13", lines)
    ctx.test.assertNotIn("event set", lines)
    # Ended from outside: the client never reached its own end.
    ctx.test.assertNotIn("end", lines)
    ctx.test.assertEqual(client_processes(ctx), [])


def client_running_while_waited_for(ctx):
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "argc 13" in record(ctx), 30), record(ctx))
    ctx.test.assertTrue(client_processes(ctx), "the stand-in client does not run")


SCRIPT_SIGNALS = ["life=3"]
SCRIPT_NEVER_SIGNALS = ["event=never", "life=120"]
# The update address of the local server holds the configured local-run marker.
LOCAL_RUN_CONFIG = theme_config(replace=("<multiRun ", "<localRunMarker>127.0.0.1</localRunMarker><multiRun "))
PLACEHOLDERS = Placeholders(affiliate_id=AFFILIATE, referrer_id=REFERRER, promocode=PROMO)

# The build offers an extra application the folder does not have yet: its page shows first; the
# player leaves it out (12389) and goes on (12384).
CHOOSE_NO_EXTRA_APPLICATION = [WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12389, 12384))]

# A client program whose path is not plain ASCII (the configuration is UTF-8).
UNICODE_CLIENT = "bin\\Игра.exe"
UNICODE_CLIENT_CONFIG = theme_config(replace=("<Process>%s</Process>" % CLIENT,
                                              "<Process>%s</Process>" % UNICODE_CLIENT))


def started_from(path):
    def check(ctx):
        ctx.test.assertTrue(launcher_run.wait_for(lambda: "end" in record(ctx), 30), record(ctx))
        ctx.test.assertIn("event set", record(ctx))
        argv = client_argv(ctx)
        ctx.test.assertTrue(argv, record(ctx))
        ctx.test.assertEqual(argv[0].lower()[-len(path):], path.lower(), argv)
        ctx.test.assertTrue(argv[0].lower().endswith(launcher_run.windows_path(ctx.build, ctx.path(path)).lower()),
                            argv)
    return check


SCENARIOS = [
    # Nothing to download: the checks end on the launch button, the client starts with the
    # server, the application id and the distribution values, signals, and the launcher ends.
    Scenario(
        name="client_start_from_an_installed_build", guest=True, serve="client/", config=LOCAL_RUN_CONFIG,
        faults=installed(SCRIPT_SIGNALS) + [PLACEHOLDERS], env=SCRIPT_ENV,
        steps=CHOOSE_NO_EXTRA_APPLICATION,
        expect=Expect(log=["Portable, rmUpdate", "SilentDownloadMode == sdmFull", "update.rxml Received",
                           "bCanRun = true", "CLogic::OnBtnClicked: ID_BTN_LAUNCH", "RunClient()", "Searching for client windows...",
                           "RunClient() : CreateThread", "  .. ok", "Exit .. runThread", "Launcher finished"],
                      log_not=["CDownloader::DownloadUpdate:", "RunClient() : refused"],
                      checks=[started_with_every_argument])),
    # The same with a client program named in Cyrillic: it is found, started and waited for.
    Scenario(
        name="client_start_of_a_program_with_a_non_ascii_path", guest=True, serve="client/",
        config=UNICODE_CLIENT_CONFIG, faults=installed(SCRIPT_SIGNALS, UNICODE_CLIENT) + [PLACEHOLDERS],
        env=SCRIPT_ENV, steps=CHOOSE_NO_EXTRA_APPLICATION + [AnswerMessagePages()],
        expect=Expect(log=["bCanRun = true", "CLogic::OnBtnClicked: ID_BTN_LAUNCH", "RunClient()",
                           "RunClient() : CreateThread", "  .. ok", "Exit .. runThread", "Launcher finished"],
                      log_not=["CDownloader::DownloadUpdate:"], messages=[],
                      checks=[started_from(UNICODE_CLIENT)])),
    # The client never signals: after the (shortened) wait it is ended, and the launcher shows
    # string 23 on its message page; the player's OK ends the launcher.
    Scenario(
        name="client_start_without_signal_is_ended", guest=True, serve="client/", test_seams=True,
        config=LOCAL_RUN_CONFIG,
        env=dict(SCRIPT_ENV, LAUNCHER_TEST_CLIENT_START_WAIT_MS=str(START_WAIT_MS)),
        faults=installed(SCRIPT_NEVER_SIGNALS) + [PLACEHOLDERS],
        steps=CHOOSE_NO_EXTRA_APPLICATION + [
               WaitLog("RunClient() : CreateThread"), Call(client_running_while_waited_for),
               WaitLog("|              MessageBox              |"), Sleep(1),
               Screenshot("start_failed", min_colours=50), Click((12419,))],
        expect=Expect(log=["RunClient()", "RunClient() : CreateThread", "  .. ok",
                           "|              MessageBox              |", "Kelvash Online could not be started", "Launcher finished"],
                      log_not=["Exit .. runThread"],
                      checks=[never_signalled_client_ended])),
]
