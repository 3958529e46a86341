"""Download mode: the launcher started by the game client ("/download <window>") connects to the
client's pipe and accepts it only when the pipe's server owns the client window and runs the
installed client (<install folder>\\<Process>); a look-alike elsewhere is refused. The stand-in
game client (tests/standins/game_client) runs first with its window and the pipe only, and
records what the launcher sends it."""
import os
import shutil
import subprocess

from e2e_api import AnswerMessagePages, Call, Expect, Fault, Forge, Scenario

import launcher_run

MBOX_YES = 12417  # the message page's Yes


def record_lines(program):
    """The stand-in's record beside its program, line by line."""
    path = os.path.join(os.path.dirname(program), "client_record.txt")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace").splitlines()


def wait_record_line(program, prefix, timeout=90):
    """The first record line that starts with prefix, once there is one (None after the time-out)."""
    found = []
    launcher_run.wait_for(lambda: found.extend(l for l in record_lines(program) if l.startswith(prefix)) or found,
                          timeout)
    return found[0] if found else None


class PipeOnlyClient(Fault):
    """The stand-in client runs from <launcher folder>\\<subfolder>\\KelvashGame.exe with its
    window and the client pipe; its window handle goes to ctx.extra["window"]. Ended with the run."""

    def __init__(self, subfolder):
        self.subfolder = subfolder
        self.process = None

    def start(self, ctx):
        program = ctx.path(self.subfolder + "\\KelvashGame.exe")
        os.makedirs(os.path.dirname(program), exist_ok=True)
        shutil.copyfile(ctx.build.program("game_client_standin"), program)
        with open(os.path.join(os.path.dirname(program), "client_script.txt"), "w") as f:
            f.write("class=KelvashGameWindow\nid=kelvash\nlife=120\npipe=1\n")
        ctx.extra["client"] = program
        self.process = subprocess.Popen([ctx.build.wine_run, program], cwd=os.path.dirname(program),
                                        env=ctx.build.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        line = wait_record_line(program, "window ")
        ctx.test.assertIsNotNone(line, "the stand-in client did not start")
        ctx.extra["window"] = line.split()[1]

    def stop(self, ctx):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def download_args(ctx):
    return ["/download", ctx.extra["window"]]


def note_connection(ctx):
    ctx.extra["connected"] = wait_record_line(ctx.extra["client"], "connected ")


def connected_and_finished(want_connected):
    """The client saw the launcher connect with (dialog window in wParam, want_connected in
    lParam) and the end reported as task state 2."""
    def check(ctx):
        connected = ctx.extra.get("connected") or wait_record_line(ctx.extra["client"], "connected ")
        ctx.test.assertEqual(connected, "connected 1 %d" % want_connected, ctx.run.log)
        ctx.test.assertIsNotNone(wait_record_line(ctx.extra["client"], "state 0 2"),
                                 record_lines(ctx.extra["client"]))
    return check


def pipe_line(outcome):
    def check(ctx):
        ctx.test.assertIn("Init pipe: \\\\.\\pipe\\launcher_%s .. %s" % (ctx.extra["window"], outcome), ctx.run.log)
    return check


SCENARIOS = [
    # Connected: the launcher waits for the client's tasks; closed from outside while it waits,
    # the wizard asks first and the player says Yes.
    Scenario(
        name="client_pipe_installed_client_is_connected", guest=True, serve="client/", args=download_args,
        faults=[PipeOnlyClient("bin")], timeout=180,
        steps=[Call(note_connection), Forge(), AnswerMessagePages(button=MBOX_YES)],
        expect=Expect(log_has=["Send finish to client"],
                      checks=[connected_and_finished(0), pipe_line("ok")])),
    Scenario(
        name="client_pipe_look_alike_elsewhere_is_refused", guest=True, serve="client/", args=download_args,
        faults=[PipeOnlyClient("other")], timeout=180,
        steps=[AnswerMessagePages()],
        expect=Expect(log_has=["PostQuitMessage(0)"],
                      checks=[connected_and_finished(1),
                              pipe_line("pipe server does not run the installed client .. fail")])),
]
