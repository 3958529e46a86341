"""The end-to-end scenarios' table API: a scenario is one `Scenario(...)` entry in a list named
SCENARIOS in a file of tests/e2e/scenarios/; e2e_run.py runs it against Launcher.exe under Wine.

A run: a fresh folder in the build's Wine prefix gets a copy of the launcher with the sample theme
it carries (or that theme with another configuration or skin in its "ZIP" 130 resource); the local update server (update_server.py, nginx on
a free loopback port) serves the sample build with the scenario's faults; the placeholders name
it; the launcher is started with the scenario's arguments; the steps run while it runs (wait for
a request or a log line, forge messages, close it, anything else); then the outcome is checked:
exit code, log lines in order, message boxes, files, server requests, registry values.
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
    prepared, before nginx starts; nginx() gives location blocks for the server's configuration."""

    def prepare(self, ctx):
        pass

    def nginx(self):
        return ""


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
    """Until the launcher's log holds this text."""
    text: str
    timeout: float = 90

    def __call__(self, ctx):
        ctx.test.assertTrue(launcher_run.wait_for(lambda: self.text in ctx.log_now(), self.timeout),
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
    ctx.extra["shots"][name]. When given, the size must match and the colours exceed min_colours."""
    name: str
    size: Optional[tuple] = None
    min_colours: int = 0

    def __call__(self, ctx):
        path = os.path.join(ctx.build.output_dir(), "e2e_%s_%s.png" % (ctx.scenario.name, self.name))
        if os.path.exists(path):
            os.remove(path)
        width, height, colours = launcher_run.screenshot(path)
        ctx.extra.setdefault("shots", {})[self.name] = (width, height, colours)
        if self.size:
            ctx.test.assertEqual((width, height), tuple(self.size), path)
        ctx.test.assertGreater(colours, self.min_colours, path)


@dataclass
class Forge:
    """Forged messages from another process (forge_messages.exe), then a request to close."""

    def __call__(self, ctx):
        out = launcher_run.forge(ctx.build, ctx.exe)
        ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


@dataclass
class Close:
    """Asks the launcher's window to close, as the system would at log-off."""

    def __call__(self, ctx):
        out = launcher_run.close_window(ctx.build, ctx.exe)
        ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


@dataclass
class Click:
    """Clicks the wizard's buttons by id, one after the other, as a player would
    (click_buttons.exe of the same build)."""
    ids: tuple

    def __call__(self, ctx):
        root = os.path.dirname(ctx.build.launcher)
        while root != "/" and not os.path.exists(os.path.join(root, "CMakeCache.txt")):
            root = os.path.dirname(root)
        click = os.path.join(root, "tests", "e2e", "click_buttons.exe")
        out = ctx.build.wine(click, [launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, ctx.exe)]
                             + [str(i) for i in self.ids], timeout=90)
        ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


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


@dataclass
class Scenario:
    name: str  # [A-Za-z0-9_]; the ctest name is E2E_<name>
    expect: Expect
    args: List[str] = field(default_factory=list)  # the launcher's command line
    guest: bool = False  # guest.dat beside the launcher (a portable folder)
    theme: bool = True  # False: ZIP 130 holds no archive
    config: Optional[bytes] = None  # the theme's config.xml (theme_config(...)); None: as is
    skin: Optional[bytes] = None  # the multi-page skin (theme_skin(...)); None: as is
    serve: Optional[str] = None  # update path on the local server ("client/"); None: no server
    faults: List[Any] = field(default_factory=list)
    steps: List[Callable] = field(default_factory=list)  # while the launcher runs, in order
    boxes: bool = False  # press OK on the launcher's message boxes (and print them)
    timeout: float = 180  # for the launcher's run
    exe_name: str = "Launcher.exe"
    env: Dict[str, str] = field(default_factory=dict)  # more environment for the launcher's run
    test_seams: bool = False  # LauncherTestSeams.exe: the program with the waits tests shorten through env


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
        for p in launcher_run.launcher_logs(self.folder):
            if p not in self._logs_before:
                with open(p, "rb") as f:
                    text += f.read().decode("utf-8", "replace")
        return text


def _registry_value(build, key, name):
    wine = "/usr/lib/wine/wine" if os.path.exists("/usr/lib/wine/wine") else "wine"
    out = subprocess.run([wine, "reg", "query", key, "/v", name], env=build.env, capture_output=True,
                         text=True, timeout=60)
    if out.returncode != 0:
        return None
    for line in out.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
            return parts[2] if len(parts) > 2 else ""
    return None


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
        t.assertEqual(launcher_run.launcher_logs(ctx.folder), [])
    for text in expect.boxes:
        t.assertIn(text, run.boxes)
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


def run_scenario(build, scenario, keep=False):
    """Runs one scenario; raises AssertionError (with the log) when its outcome differs."""
    test = unittest.TestCase()
    test.maxDiff = None
    ctx = Context(build, scenario, test)
    try:
        ctx.exe, ctx.config = launcher_run.prepare_launcher(build, ctx.folder, config_text=scenario.config,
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
        try:
            if ctx.server and not down:
                ctx.url = ctx.server.start()
                started = True
            elif ctx.server or down:
                ctx.url = "http://127.0.0.1:%d/" % update_server.free_port()
            if ctx.url:
                launcher_run.fill_placeholders(ctx.exe, ctx.url, ctx.url + (scenario.serve or "client/"))

            def while_running(process):
                ctx.process = process
                for step in scenario.steps:
                    step(ctx)

            ctx._logs_before = set(launcher_run.launcher_logs(ctx.folder))
            try:
                ctx.run = launcher_run.run_launcher(build, ctx.exe, scenario.args, timeout=scenario.timeout,
                                                    while_running=while_running, expect_box=scenario.boxes,
                                                    env=scenario.env)
            except (AssertionError, subprocess.TimeoutExpired) as e:
                raise AssertionError("%s\n-- while the launcher ran; its log:\n%s\n-- requests:\n%s" % (
                    e, ctx.log_now(), _rows(ctx))) from None
        finally:
            if started:
                ctx.server.stop()
        try:
            _check(ctx, scenario.expect)
        except AssertionError as e:
            raise AssertionError("%s\n-- exit code %s; boxes:\n%s\n-- log:\n%s\n-- requests:\n%s" % (
                e, ctx.run.code, ctx.run.boxes, ctx.run.log, _rows(ctx))) from None
        return ctx
    finally:
        if keep:
            print("kept", ctx.root)
        else:
            shutil.rmtree(ctx.root, ignore_errors=True)
