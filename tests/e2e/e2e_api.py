"""The end-to-end scenarios' table API: a scenario is one `Scenario(...)` entry in a list named
SCENARIOS in a file of tests/e2e/scenarios/; e2e_run.py runs it against Launcher.exe under Wine.

A run: a fresh folder in the build's Wine prefix gets a copy of the launcher with the sample theme
it carries (or that theme with another configuration or skin in its "ZIP" 130 resource); the local update server (update_server.py, nginx on
a free loopback port) serves the sample build with the scenario's faults; the placeholders name
it; the launcher is started with the scenario's arguments; the steps run while it runs (wait for
a request or a log line, forge messages, close it, anything else); then the outcome is checked:
exit code, log lines in order, message boxes, message pages, files, server requests, registry
values. A scenario may start another program instead (the stand-in game client, link_tool
running a command line), act once it ended (`after`), and bring faults that live as long as the
run (a fault proxy, a program holding a file); helper programs come by name (Build.program).
"""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, List, Optional

import launcher_run
import update_server

USER_AGENT = update_server.USER_AGENT


# ---- the launcher's configuration


def theme_config(replace=None, remove=None):
    """The sample theme's launcher configuration (themes/config.xml), with one text replaced
    ((old, new)) or removed."""
    return _edited(launcher_run.sample_config(), replace, remove)


def theme_skin(replace=None, remove=None):
    """The sample theme's multi-page skin (themes/default/config.xml), edited the same way."""
    return _edited(launcher_run.sample_skin(), replace, remove)


def _edited(text, replace, remove):
    if remove:
        assert remove.encode() in text, remove
        text = text.replace(remove.encode(), b"")
    if replace:
        old, new = replace
        assert old.encode() in text, old
        text = text.replace(old.encode(), new.encode())
    return text


# ---- faults: what differs from a healthy server and a clean folder


class Fault:
    """Base of the faults. prepare() runs once the sample build is made and the launcher copy
    prepared, before nginx starts; nginx() gives location blocks for the server's configuration;
    start() runs once nginx runs (ctx.server.port), before the placeholders are written (it may
    set ctx.server_urls, the placeholders' server list); filled() runs once they are written;
    stop() runs on every path once the outcome is checked (or the run failed)."""

    def prepare(self, ctx):
        pass

    def nginx(self):
        return ""

    def start(self, ctx):
        pass

    def filled(self, ctx):
        pass

    def stop(self, ctx):
        pass


@dataclass
class HttpStatus(Fault):
    """The server answers `path` (exact, "/client/update.rxml") with this status."""
    path: str
    status: int

    def nginx(self):
        return "location = %s { return %d; }\n" % (self.path, self.status)


@dataclass
class SlowDown(Fault):
    """Answers below the path prefix are sent at this rate (nginx limit_rate, "20k")."""
    prefix: str
    rate: str = "20k"

    def nginx(self):
        return "location ^~ %s { limit_rate %s; }\n" % (self.prefix, self.rate)


@dataclass
class ServerFile(Fault):
    """A file of the served build ("client/data.rar") replaced by these bytes, or removed (None)."""
    path: str
    data: Optional[bytes]

    def prepare(self, ctx):
        full = os.path.join(ctx.server.folder, "www", *self.path.split("/"))
        if self.data is None:
            if os.path.exists(full):
                os.remove(full)
            return
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(self.data)


@dataclass
class FolderFile(Fault):
    """A file beside the launcher before it starts (a state file, a planted DLL): its bytes, or
    `source` a file to copy (a path, or a callable(ctx) giving one)."""
    name: str
    data: Optional[bytes] = None
    source: Any = None

    def prepare(self, ctx):
        full = ctx.path(self.name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if self.source is not None:
            shutil.copyfile(self.source(ctx) if callable(self.source) else self.source, full)
        else:
            with open(full, "wb") as f:
                f.write(self.data or b"")


@dataclass
class ServerDown(Fault):
    """The placeholders name a loopback port nobody listens on (nginx is not started)."""


# ---- steps while the launcher runs


@dataclass
class WaitRequest:
    """Until the server has logged a request for this path (query left out)."""
    path: str
    timeout: float = 90

    def __call__(self, ctx):
        ctx.test.assertTrue(launcher_run.wait_for(lambda: self.path in ctx.request_paths(), self.timeout),
                            "no request for %s; requests: %s" % (self.path, ctx.request_paths()))


@dataclass
class WaitLog:
    """Until the launcher's log holds this text (at least `count` times)."""
    text: str
    timeout: float = 90
    count: int = 1

    def __call__(self, ctx):
        ctx.test.assertTrue(launcher_run.wait_for(lambda: ctx.log_now().count(self.text) >= self.count,
                                                  self.timeout),
                            "the log never showed %r:\n%s" % (self.text, ctx.log_now()))


@dataclass
class Sleep:
    seconds: float

    def __call__(self, ctx):
        time.sleep(self.seconds)


@dataclass
class Screenshot:
    """The X display's picture, cut to the launcher's window, kept as
    <build>/Testing/e2e/e2e_<scenario>_<name>.png; its (width, height, colours) go to
    ctx.extra["shots"][name]. When given, the size must match and the colours exceed min_colours.
    stable: taken again until two pictures in a row differ in fewer than 200 pixels (a page still
    being drawn is never the one kept; a blinking caret is no change); not for pages that move (a
    progress bar)."""
    name: str
    size: Optional[tuple] = None
    min_colours: int = 0
    stable: bool = False

    def __call__(self, ctx):
        path = shot_path(ctx, self.name)
        if os.path.exists(path):
            os.remove(path)
        width, height, colours = launcher_run.screenshot(path)
        if self.stable:
            ctx.test.assertTrue(launcher_run.wait_for(lambda: _same_again(path), 30, step=0.5),
                                "the screen never settled: " + path)
            width, height, colours = launcher_run.screenshot(path)
        ctx.extra.setdefault("shots", {})[self.name] = (width, height, colours)
        if self.size:
            ctx.test.assertEqual((width, height), tuple(self.size), path)
        ctx.test.assertGreater(colours, self.min_colours, path)


def shot_path(ctx, name):
    """Where Screenshot(name) keeps its picture."""
    return os.path.join(ctx.build.output_dir(), "e2e_%s_%s.png" % (ctx.scenario.name, name))


def pixels_differing(a, b):
    """How many pixels two pictures of one size differ in (ImageMagick's compare); a picture of
    another size differs in all."""
    out = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True, timeout=60)
    try:
        return int(float(out.stderr.split(" ")[0].strip()))
    except ValueError:
        return 1 << 30


def _same_again(path):
    again = path + ".again.png"
    launcher_run.screenshot(again)
    same = pixels_differing(path, again) < 200
    os.replace(again, path)
    return same


@dataclass
class Forge:
    """Forged messages from another process (forge_messages.exe), then (close) a request to
    close."""
    close: bool = True

    def __call__(self, ctx):
        out = launcher_run.forge(ctx.build, ctx.exe, self.close)
        ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


@dataclass
class Close:
    """Asks the launcher's window to close, as the system would at log-off."""

    def __call__(self, ctx):
        out = launcher_run.close_window(ctx.build, ctx.exe)
        ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


def click(ctx, ids, exe=None):
    """Clicks the wizard's buttons by id, one after the other, as a player would
    (click_buttons.exe of the same build), in the window of the launcher running `exe` (a path of
    the prefix; the scenario's launcher copy when None)."""
    out = ctx.build.wine(ctx.build.program("click_buttons"),
                         [launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, exe or ctx.exe)]
                         + [str(i) for i in ids], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


@dataclass
class Click:
    """Clicks the wizard's buttons by id (see click()); "ID=ITEM" picks item ITEM of combo box ID
    instead; `exe` a callable(ctx) giving the program whose window takes them, when it is not the
    scenario's launcher copy."""
    ids: tuple
    exe: Optional[Callable] = None

    def __call__(self, ctx):
        click(ctx, self.ids, self.exe(ctx) if self.exe else None)


def controls(ctx, ids, exe=None):
    """The wizard's controls as the player sees them (control_texts.exe of the same build):
    {id: (shown, text)}, shown being the control's own visibility; a control the window lacks is
    left out."""
    out = ctx.build.wine(ctx.build.program("control_texts"),
                         [launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, exe or ctx.exe)]
                         + [str(i) for i in ids], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    found = {}
    for line in out.stdout.splitlines():
        parts = line.rstrip("\r").split(" ", 2)
        if len(parts) >= 2 and parts[1] in ("shown", "hidden"):
            found[int(parts[0])] = (parts[1] == "shown", parts[2] if len(parts) > 2 else "")
    return found


def wait_controls(ctx, want, timeout=60, exe=None):
    """Until every control of `want` ({id: (shown, text or None)}) is as given (text None: any);
    the last reading is returned."""
    seen = {}

    def matches():
        seen.clear()
        seen.update(controls(ctx, list(want), exe))
        return all(i in seen and seen[i][0] == shown and (text is None or seen[i][1] == text)
                   for i, (shown, text) in want.items())
    ctx.test.assertTrue(launcher_run.wait_for(matches, timeout, step=0.5),
                        "controls never became %s; last seen %s" % (want, seen))
    return dict(seen)


# ---- the wizard's message page, as the launcher's log shows it

MESSAGE_HEAD = "|              MessageBox              |\n|--------------------------------------|\n"
MESSAGE_END = "\n --------------------------------------"
MESSAGE_OK = 12419  # the page's OK button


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


def english_strings():
    """The sample theme's English language strings by number."""
    strings = {}
    with open(os.path.join(launcher_run.THEME, "lang", "en.txt"), encoding="utf-8") as f:
        for line in f:
            number, sep, text = line.partition(" = ")
            if sep and number.strip().isdigit():
                strings[int(number)] = text.rstrip("\n")
    return strings


def message_text(number):
    """A language string of the sample theme as the message page shows it, on one line."""
    return " ".join(english_strings()[number].split())


def _message_target(ctx, exe):
    return exe(ctx) if exe else ctx.exe


def wait_message_page(ctx, timeout=240):
    """Waits until the launcher's log shows a message page not handled yet, with its message
    loop running; the page's text (on one line) is added to ctx.extra["messages"] and returned,
    or None when the started program ended first or the time ran out."""
    handled = ctx.extra.setdefault("messages", [])
    shown = []

    def new_page():
        log = ctx.log_now()
        shown[:] = shown_messages(log)
        return len(shown) > len(handled) and "Msg cycle - start" in log

    def ended():
        return ctx.process is not None and ctx.process.poll() is not None

    launcher_run.wait_for(lambda: new_page() or ended(), timeout)
    if not new_page():
        return None
    handled.append(shown[len(handled)])
    return handled[-1]


@dataclass
class WaitMessage:
    """Until the launcher shows its next message page (whose text, on one line, holds this text
    when given); the page stays for the steps that follow (a Screenshot, a Click)."""
    text: Optional[str] = None
    timeout: float = 240

    def __call__(self, ctx):
        shown = wait_message_page(ctx, self.timeout)
        ctx.test.assertIsNotNone(shown, "no message page came:\n" + ctx.log_now()[-4000:])
        if self.text is not None:
            ctx.test.assertIn(self.text, shown)


@dataclass
class AnswerMessage(WaitMessage):
    """WaitMessage, then this button of the page clicked (`exe` as for Click)."""
    button: int = MESSAGE_OK
    exe: Optional[Callable] = None

    def __call__(self, ctx):
        WaitMessage.__call__(self, ctx)
        click(ctx, (self.button,), _message_target(ctx, self.exe))


@dataclass
class AnswerMessagePages:
    """Until the started program ends: each message page the launcher's log shows, once its
    message loop runs, is answered with this button as a player would; the texts go to
    ctx.extra["messages"]. `exe` as for Click. Put last, it answers a page a failure ends on."""
    button: int = MESSAGE_OK
    exe: Optional[Callable] = None
    timeout: float = 240

    def __call__(self, ctx):
        end = time.time() + self.timeout
        while ctx.process.poll() is None and time.time() < end:
            shown = wait_message_page(ctx, max(0.0, end - time.time()))
            if shown is None:
                continue
            out = ctx.build.wine(ctx.build.program("click_buttons"),
                                 [launcher_run.WINDOW_CLASS,
                                  launcher_run.windows_path(ctx.build, _message_target(ctx, self.exe)),
                                  str(self.button)], timeout=90)
            # A page whose program ended meanwhile needs no answer.
            ctx.test.assertTrue(out.returncode == 0 or ctx.process.poll() is not None,
                                "message page %r not answered: %s" % (shown, out.stdout + out.stderr))


@dataclass
class Call:
    """Anything else: fn(ctx)."""
    fn: Callable

    def __call__(self, ctx):
        self.fn(ctx)


# ---- the expected outcome


@dataclass
class Request:
    """A server request: its line starts with `line` ("GET /client/update.rxml"); when given, the
    user agent and status match."""
    line: str
    agent: Optional[str] = None
    status: Optional[str] = None

    def matches(self, row):
        return (row[0].startswith(self.line) and (self.agent is None or row[2] == self.agent)
                and (self.status is None or row[3] == self.status))


def cif_holds_config_crc(ctx, data):
    """A files entry for CIF.dat: the CRC-32 of the configuration the launcher carries (zlib's)."""
    ctx.test.assertEqual(data, launcher_run.config_crc(ctx.config).to_bytes(4, "little"), "CIF.dat")


def cud_text(data, key=update_server.TEST_CUD_KEY):
    """The plain text of CUD.dat bytes, deciphered by openssl."""
    return subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-K", key], input=data, capture_output=True,
                          check=True).stdout


@dataclass
class Expect:
    code: Optional[int] = 0  # exit code (None: not checked)
    log: List[str] = field(default_factory=list)  # texts in this order
    log_has: List[str] = field(default_factory=list)  # anywhere
    log_not: List[str] = field(default_factory=list)
    log_count: Dict[str, int] = field(default_factory=dict)
    no_log: bool = False  # no launcher log written at all
    boxes: List[str] = field(default_factory=list)  # "box: TITLE", "text: TEXT" of the boxes pressed
    # Paths beside the launcher (or "C:\\..." in the prefix): None absent, True present, bytes
    # the exact content, or a callable(ctx, bytes) that asserts.
    files: Dict[str, Any] = field(default_factory=dict)
    first_requests: List[str] = field(default_factory=list)  # the first request paths, in order
    requests: List[Request] = field(default_factory=list)  # each made at least once
    # "HKCU\\Software\\X" -> {value name: data as `wine reg query` prints it, or None for absent}
    registry: Dict[str, Dict[str, Optional[str]]] = field(default_factory=dict)
    checks: List[Callable] = field(default_factory=list)  # callables(ctx) for anything else
    messages: Optional[List[str]] = None  # the texts of every message page the log shows, in order


@dataclass
class Scenario:
    name: str  # [A-Za-z0-9_]; the ctest name is E2E_<name>
    expect: Expect
    args: Any = field(default_factory=list)  # the launcher's command line, or a callable(ctx) giving it
    guest: bool = False  # guest.dat beside the launcher (a portable folder)
    theme: bool = True  # False: ZIP 130 holds no archive
    config: Any = None  # the theme's config.xml (theme_config(...)) or a callable(ctx) giving it; None: as is
    skin: Optional[bytes] = None  # the multi-page skin (theme_skin(...)); None: as is
    serve: Optional[str] = None  # update path on the local server ("client/"); None: no server
    faults: List[Any] = field(default_factory=list)
    steps: List[Callable] = field(default_factory=list)  # while the launcher runs, in order
    boxes: bool = False  # press OK on the launcher's message boxes (and print them)
    timeout: float = 180  # for the launcher's run
    exe_name: str = "Launcher.exe"
    env: Dict[str, str] = field(default_factory=dict)  # more environment for the launcher's run
    test_seams: bool = False  # LauncherTestSeams.exe: the program with the waits tests shorten through env
    # Started instead of the launcher copy: a callable(ctx) giving a program (the stand-in game
    # client that starts the launcher itself, link_tool running a command line); Expect.code is
    # its exit code, and the launcher's logs beside the copy are read as usual.
    program: Optional[Callable] = None
    # Once the started program ended, in order (the server still runs): e.g. WaitLog for a
    # launcher that outlives its starter. The log is read again after them.
    after: List[Callable] = field(default_factory=list)
    # One of the 32-bit build's tests on the emulated route (ctest label route32): it shows what
    # can differ between the 32-bit and the x86-64 build (scripts/test.sh).
    route32: bool = False


# ---- running one scenario


class Context:
    """What steps, faults and checks see: the build, the scenario's folders, the server, the run."""

    def __init__(self, build, scenario, test):
        self.build = build
        self.scenario = scenario
        self.test = test
        self.root = tempfile.mkdtemp(prefix="e2e_%s_" % scenario.name, dir=build.drive_c())
        self.folder = os.path.join(self.root, "guest" if scenario.guest else "launcher")
        self.exe = None
        self.config = None
        self.server = None
        self.url = None
        # The placeholders when not [url] and url + serve (Fault.start may set them).
        self.server_urls = None
        self.update_path = None
        self.program = None  # what was started: the launcher copy or Scenario.program's
        self.run = None
        self.process = None
        self.extra = {}  # for steps that hand something to checks
        self._logs_before = set()

    def path(self, name):
        """A path beside the launcher, or one of the prefix's drive C ("C:\\x\\y")."""
        if len(name) > 2 and name[1] == ":" and name[0].upper() == "C":
            return os.path.join(self.build.drive_c(), *name[3:].split("\\"))
        return os.path.join(self.folder, *name.replace("\\", "/").split("/"))

    def requests(self):
        return self.server.access_log() if self.server else []

    def request_paths(self):
        return [row[0].split(" ")[1].split("?")[0] for row in self.requests() if " " in row[0]]

    def log_now(self):
        text = ""
        for p in launcher_run.launcher_logs(self.folder, self.scenario.exe_name):
            if p not in self._logs_before:
                with open(p, "rb") as f:
                    text += f.read().decode("utf-8", "replace")
        return text


def _registry_value(build, key, name):
    return build.reg_value(key, name)


def _assert_in_order(test, log, lines):
    at = 0
    for line in lines:
        found = log.find(line, at)
        test.assertGreaterEqual(found, 0, "missing %r after position %d in:\n%s" % (line, at, log))
        at = found + len(line)


def _check(ctx, expect):
    t, run = ctx.test, ctx.run
    if expect.code is not None:
        t.assertEqual(run.code, expect.code, "exit code")
    _assert_in_order(t, run.log, expect.log)
    for text in expect.log_has:
        t.assertIn(text, run.log)
    for text in expect.log_not:
        t.assertNotIn(text, run.log)
    for text, count in expect.log_count.items():
        t.assertEqual(run.log.count(text), count, "times %r is in the log" % text)
    if expect.no_log:
        t.assertEqual(launcher_run.launcher_logs(ctx.folder, ctx.scenario.exe_name), [])
    for text in expect.boxes:
        t.assertIn(text, run.boxes)
    if expect.messages is not None:
        t.assertEqual(shown_messages(run.log), expect.messages, "message pages")
    for name, want in expect.files.items():
        full = ctx.path(name)
        if want is None:
            t.assertFalse(os.path.exists(full), name + " exists")
            continue
        t.assertTrue(os.path.exists(full), name + " is missing")
        if want is True:
            continue
        with open(full, "rb") as f:
            data = f.read()
        if callable(want):
            want(ctx, data)
        else:
            t.assertEqual(data, want, name)
    rows = ctx.requests()
    if expect.first_requests:
        t.assertEqual(ctx.request_paths()[:len(expect.first_requests)], expect.first_requests, rows)
    for request in expect.requests:
        t.assertTrue(any(request.matches(r) for r in rows), "%s not in %s" % (request, rows))
    for key, values in expect.registry.items():
        for name, want in values.items():
            t.assertEqual(_registry_value(ctx.build, key, name), want, "%s\\%s" % (key, name))
    for check in expect.checks:
        check(ctx)


def _rows(ctx):
    return "\n".join("|".join(r) for r in ctx.requests())


def _stop_faults(ctx, faults):
    """Stops every fault, the last started first; the first error is raised once all stopped."""
    error = None
    for fault in reversed(faults):
        try:
            fault.stop(ctx)
        except Exception as e:  # noqa: BLE001 - the others must stop too
            error = error or e
    if error:
        raise error


def run_scenario(build, scenario, keep=False):
    """Runs one scenario; raises AssertionError (with the log) when its outcome differs."""
    test = unittest.TestCase()
    test.maxDiff = None
    ctx = Context(build, scenario, test)
    try:
        config = scenario.config(ctx) if callable(scenario.config) else scenario.config
        ctx.exe, ctx.config = launcher_run.prepare_launcher(build, ctx.folder, config_text=config,
                                                            with_theme=scenario.theme, guest=scenario.guest,
                                                            name=scenario.exe_name, skin_text=scenario.skin,
                                                            test_seams=scenario.test_seams)
        down = any(isinstance(f, ServerDown) for f in scenario.faults)
        if scenario.serve is not None:
            ctx.server = update_server.UpdateServer(os.path.join(ctx.root, "server"), launcher=ctx.exe,
                                                    locations="".join(f.nginx() for f in scenario.faults))
        for fault in scenario.faults:
            fault.prepare(ctx)
        started = False
        begun = []
        try:
            if ctx.server and not down:
                ctx.url = ctx.server.start()
                started = True
            elif ctx.server or down:
                ctx.url = "http://127.0.0.1:%d/" % update_server.free_port()
            for fault in scenario.faults:
                begun.append(fault)
                fault.start(ctx)
            if ctx.url or ctx.server_urls:
                urls = ctx.server_urls or [ctx.url]
                launcher_run.set_placeholders.fill(ctx.exe, ctx.exe, {
                    "server_url": list(urls),
                    "update_path": ctx.update_path or (ctx.url or urls[0]) + (scenario.serve or "client/")})
            for fault in scenario.faults:
                fault.filled(ctx)

            def while_running(process):
                ctx.process = process
                for step in scenario.steps:
                    step(ctx)

            ctx._logs_before = set(launcher_run.launcher_logs(ctx.folder, scenario.exe_name))
            args = scenario.args(ctx) if callable(scenario.args) else scenario.args
            ctx.program = scenario.program(ctx) if scenario.program else ctx.exe
            try:
                ctx.run = launcher_run.run_launcher(build, ctx.exe, args, timeout=scenario.timeout,
                                                    while_running=while_running, expect_box=scenario.boxes,
                                                    env=scenario.env, program=scenario.program and ctx.program)
                for step in scenario.after:
                    step(ctx)
                if scenario.after:
                    # Read again for what was logged since; a folder the steps removed (an
                    # uninstall) keeps the log read when the program ended.
                    now = ctx.log_now()
                    if len(now) >= len(ctx.run.log):
                        ctx.run.log = now
            except (AssertionError, subprocess.TimeoutExpired) as e:
                raise AssertionError("%s\n-- while the launcher ran; its log:\n%s\n-- requests:\n%s" % (
                    e, ctx.log_now(), _rows(ctx))) from None
            # nginx ends first, so its log holds every request; the faults stay until the outcome
            # is checked (a mounted drive, a product's registry keys).
            if started:
                started = False
                ctx.server.stop()
            try:
                _check(ctx, scenario.expect)
            except AssertionError as e:
                raise AssertionError("%s\n-- exit code %s; boxes:\n%s\n-- log:\n%s\n-- requests:\n%s" % (
                    e, ctx.run.code, ctx.run.boxes, ctx.run.log, _rows(ctx))) from None
        finally:
            try:
                _stop_faults(ctx, begun)
            finally:
                if started:
                    ctx.server.stop()
        return ctx
    finally:
        if keep:
            print("kept", ctx.root)
        else:
            shutil.rmtree(ctx.root, ignore_errors=True)
