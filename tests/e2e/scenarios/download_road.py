"""The download road: a guest folder updated ("/fast") from the local nginx through a fault proxy
of our own (fault_proxy.py): dropped ranges, whole answers to ranged requests, stalled and busy
servers, a flipped byte, every server down, resume after a kill, a full drive, self-update.
Every case checks the installed files by size and CRC with python's zlib, the launcher's log and
the requests nginx and the proxies saw."""
import calendar
import copy
import datetime
import os
import shutil
import subprocess
import unittest
import zlib

from e2e_api import (AnswerMessage, AnswerMessagePages, Call, Click, Close, Expect, Fault, Scenario, Screenshot, Sleep,
                     WaitLog, WaitMessage, english_strings, message_text)

import launcher_run
import update_server
from fault_proxy import FaultProxy, Rule

UPDATE_PATH = "/client/"
MBOX_YES = 12417  # the message page's Yes
OK_BUTTON = 12419
CLOSE_BUTTON = 12345  # the wizard window's close button
RETRY_BUTTON = 12420
BUSY_BODY = (b'<html><body><div id="en"><p class="title">Maintenance</p>'
             b'<p class="line1">The servers are being updated.</p></div></body></html>')
# A busy answer that names when the service is back (in UTC) and marks the place of that time.
BUSY_UNTIL = (2035, 1, 5, 17, 45)
BUSY_TIMED_BODY = (b'<html><body><div id="time"><i class="year">2035</i><i class="month">1</i>'
                   b'<i class="day">5</i><i class="hour">17</i><i class="minute">45</i></div>'
                   b'<div id="en"><p class="title">Maintenance</p><p class="line1">The servers are being updated.</p>'
                   b'<p class="line2">Back on <b class="time"></b>.</p></div></body></html>')


def busy_until_text():
    """The end time in local time as the user's locale of the Wine prefix, English (United
    States), writes the long date ("dddd, MMMM d, yyyy") and the hours and minutes ("h:mm tt")."""
    local = datetime.datetime.fromtimestamp(calendar.timegm(BUSY_UNTIL + (0,)))
    return "%s, %s %d, %d %d:%02d %s" % (local.strftime("%A"), local.strftime("%B"), local.day, local.year,
                                        local.hour % 12 or 12, local.minute, "AM" if local.hour < 12 else "PM")


# Where the multi-page skin puts the message page's edit box and OK button
# (themes/default/config.xml).
MESSAGE_EDIT_AT = (184, 318)
MESSAGE_OK_CENTRE = (504 + 56, 402 + 18)


# ---- the proxies and the server list


class Proxy(Fault):
    """A fault proxy in front of nginx with these rules (fault_proxy.Rule), on a free port or on
    port(ctx); ctx.extra["proxies"][name]. Stopped with the run."""

    def __init__(self, name, rules=(), port=None):
        self.name = name
        self.rules = rules
        self.port = port
        self.proxy = None

    def start(self, ctx):
        port = self.port(ctx) if self.port else 0
        # Rules count their uses: each run gets fresh ones.
        self.proxy = FaultProxy(ctx.server.port, [copy.copy(r) for r in self.rules], port).start()
        ctx.extra.setdefault("proxies", {})[self.name] = self.proxy

    def stop(self, ctx):
        if self.proxy:
            self.proxy.stop()


class ServerList(Fault):
    """The placeholders' server list: the named proxies in order ("dead": a loopback port nobody
    listens on); the update path is relative to each."""

    def __init__(self, *names):
        self.names = names

    def start(self, ctx):
        ctx.server_urls = [dead_url() if n == "dead" else proxy(ctx, n).url for n in self.names]
        ctx.update_path = UPDATE_PATH


class HttpsServerDown(Fault):
    """The placeholders name one https server on a loopback port nobody listens on: the
    installation's server list is https only."""

    def start(self, ctx):
        ctx.server_urls = ["https://127.0.0.1:%d/" % update_server.free_port()]
        ctx.update_path = UPDATE_PATH


def dead_url():
    return "http://127.0.0.1:%d/" % update_server.free_port()


def proxy(ctx, name):
    return ctx.extra["proxies"][name]


def cud_port(ctx):
    return ctx.extra["cud_port"]


def road_config(ask_address=False):
    """The sample configuration whose client-data address is a proxy port chosen now and opened
    once nginx runs; ask_address lets the player name a server."""
    def config(ctx):
        ctx.extra["cud_port"] = update_server.free_port()
        text = launcher_run.sample_config().replace(
            b"https://update.kelvash.example/cud/", b"http://127.0.0.1:%d/cud/cud.xml" % ctx.extra["cud_port"])
        if ask_address:
            text = text.replace(b'<Face id="kelvash">', b'<Face id="kelvash" askLoginURL="true">')
        return text
    return config


def road(name, proxies, servers=("road",), steps=(), timeout=240, config=None, cud=True, faults=(), **kw):
    """A guest folder updated with "/fast" through the proxies; any message page left is answered
    with OK (a failure ends on one)."""
    return Scenario(name="download_" + name, guest=True, serve="client/", args=["/fast"],
                    config=config or road_config(),
                    faults=([Proxy("cud", port=cud_port)] if cud else []) + list(proxies) + list(faults)
                    + [ServerList(*servers)],
                    steps=list(steps) + [AnswerMessagePages()], timeout=timeout, **kw)


# ---- checks


def installed(packs=("client.zip", "data.rar")):
    """Every file of the packs lies in the guest folder with its size and zlib CRC-32; tmp is gone."""
    def check(ctx):
        for pack in packs:
            for name, facts in ctx.server.build["packs"][pack]["files"].items():
                path = ctx.path(name)
                ctx.test.assertTrue(os.path.exists(path), name)
                ctx.test.assertEqual(os.path.getsize(path), facts["size"], name)
                with open(path, "rb") as f:
                    ctx.test.assertEqual(zlib.crc32(f.read()) & 0xFFFFFFFF, facts["crc"] & 0xFFFFFFFF, name)
        ctx.test.assertFalse(os.path.exists(ctx.path("tmp")))
    return check


def pack_size(ctx, name="client.zip"):
    return ctx.server.build["packs"][name]["size"]


def pack_requests(ctx):
    """nginx's log rows of pack requests (not the description, not the terms)."""
    return [r for r in ctx.requests() if r[0].startswith("GET /client/") and "update.rxml" not in r[0]
            and "license" not in r[0]]


def file_requests(ctx, name, pack="client.zip"):
    return proxy(ctx, name).file_requests(pack)


def actions(ctx, name, pack="client.zip"):
    return [r[2] for r in file_requests(ctx, name, pack)]


def one_whole_range_per_pack(ctx):
    # One request per pack, from byte 0 to its last byte (inclusive), answered 206 by nginx
    # with the whole pack.
    for name in ("client.zip", "data.rar"):
        size = pack_size(ctx, name)
        rows = [r for r in pack_requests(ctx) if r[0].startswith("GET /client/%s" % name)]
        ctx.test.assertEqual(len(rows), 1, rows)
        ctx.test.assertEqual(rows[0][1], "bytes=0-%d" % (size - 1), rows)
        ctx.test.assertEqual(rows[0][3], "206", rows)
        ctx.test.assertEqual(rows[0][4], str(size), rows)


def description_saved(ctx):
    with open(ctx.path("update.xml"), "rb") as f:
        ctx.test.assertEqual(f.read().decode("utf-8"), ctx.server.build["update_xml"])


def picture(name, min_width=200, min_colours=16):
    def check(ctx):
        width, height, colours = ctx.extra["shots"][name]
        ctx.test.assertGreater(width, min_width)
        ctx.test.assertGreater(colours, min_colours)
    return check


def wait_for_half_the_pack(ctx):
    """Until the proxy sent half of client.zip: the download page shows it arriving."""
    ctx.test.assertTrue(launcher_run.wait_for(lambda: proxy(ctx, "road").slow_sent >= pack_size(ctx) // 2, 120),
                        "client.zip did not arrive")


def dropped_range_continued(ctx):
    rows = file_requests(ctx, "road")
    ctx.test.assertEqual([r[2] for r in rows], ["cut", "pass"], rows)
    size = pack_size(ctx)
    ctx.test.assertEqual(rows[0][1], "bytes=0-%d" % (size - 1))
    # The second request starts where the first stopped: no byte is fetched twice.
    ctx.test.assertEqual(rows[1][1], "bytes=60000-%d" % (size - 1))
    ctx.test.assertEqual(rows[0][3] + rows[1][3], size)
    at = 0
    for line in ["filePartReceived: file: client.zip (part size: 60000)", "fireFilePartReceived() : bError",
                 "Network error, Request: client.zip", "continue downloading attempt #1",
                 "(begin: 60000, length: %d)" % (size - 60000),
                 "filePartReceived: file: client.zip (part size: %d)" % (size - 60000), "Fast update finished .. OK"]:
        found = ctx.run.log.find(line, at)
        ctx.test.assertGreaterEqual(found, 0, line)
        at = found + len(line)


def whole_answer_refused(ctx):
    rows = file_requests(ctx, "road")
    ctx.test.assertEqual([r[2] for r in rows], ["cut", "full200", "pass"], rows)
    size = pack_size(ctx)
    ctx.test.assertEqual([r[1] for r in rows[1:]], ["bytes=50000-%d" % (size - 1)] * 2)
    ctx.test.assertNotIn("(part size: %d)" % size, ctx.run.log)


def proxy_actions(name, want, pack="client.zip"):
    def check(ctx):
        ctx.test.assertEqual(actions(ctx, name, pack), want)
    return check


def wait_for_hang(name):
    def step(ctx):
        ctx.test.assertTrue(launcher_run.wait_for(lambda: "hang" in actions(ctx, name), 120),
                            proxy(ctx, name).requests)
    return step


def one_client_data_request(ctx):
    ctx.test.assertEqual(len(proxy(ctx, "cud").file_requests("cud.xml")), 1, proxy(ctx, "cud").requests)


def flipped_then_whole_again(ctx):
    # The whole pack is fetched again from its first byte, the second time unharmed.
    size = pack_size(ctx)
    ctx.test.assertEqual([(r[1], r[2], r[3]) for r in file_requests(ctx, "road")],
                         [("bytes=0-%d" % (size - 1), "flip", size), ("bytes=0-%d" % (size - 1), "pass", size)])
    at = 0
    for line in ["filePartReceived: file: client.zip (part size: %d)" % size, "MessageBox",
                 "filePartReceived: file: client.zip (part size: %d)" % size, "Fast update finished .. OK",
                 "Launcher finished"]:
        found = ctx.run.log.find(line, at)
        ctx.test.assertGreaterEqual(found, 0, line)
        at = found + len(line)


class FlipHalfWay(Fault):
    """The road's proxy inverts the byte in the middle of client.zip, once."""

    def start(self, ctx):
        proxy(ctx, "road").add(Rule("flip", "client.zip", count=1, offset=pack_size(ctx) // 2))


# ---- every server down: the player types an address on the message page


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


def type_working_address(ctx):
    """Clicks into the message page's edit box and types the working proxy's address through the
    X server, as a player would (xdotool)."""
    window = wizard_window_at()
    ctx.test.assertIsNotNone(window)
    mouse_click(window, (MESSAGE_EDIT_AT[0] + 20, MESSAGE_EDIT_AT[1] + 8))
    subprocess.run(["xdotool", "type", "--delay", "30", proxy(ctx, "working").url], check=True, timeout=120)
    ctx.extra["window at"] = window


def press_ok_by_mouse(ctx):
    # OK by mouse too: X delivers it after the typed keys.
    mouse_click(ctx.extra["window at"], MESSAGE_OK_CENTRE)


def never_moved_to_http(ctx):
    # The client data was fetched, but nothing of the build was asked for over plain http.
    one_client_data_request(ctx)
    ctx.test.assertEqual([r for r in ctx.requests() if r[0].startswith("GET /client/")], [])
    ctx.test.assertNotIn(b"<URL>%s</URL>" % ctx.url.encode(), stored_cud(ctx))


def stored_cud(ctx):
    if not os.path.exists(ctx.path("CUD.dat")):
        return b""
    with open(ctx.path("CUD.dat"), "rb") as f:
        return update_server.decrypt_cud(f.read(), update_server.TEST_CUD_KEY)


def typed_address_installed(ctx):
    ctx.test.assertEqual(len(ctx.extra["messages"]), 1, ctx.run.log[-4000:])
    ctx.test.assertEqual(actions(ctx, "working"), ["pass"])
    # The typed address is kept in the client data.
    with open(ctx.path("CUD.dat"), "rb") as f:
        cud = update_server.decrypt_cud(f.read(), update_server.TEST_CUD_KEY)
    ctx.test.assertIn(proxy(ctx, "working").url.encode(), cud)
    ctx.test.assertGreater(ctx.extra["shots"]["server_address"][0], 200)


# ---- killed mid-way, then started again


def kill_while_hanging(ctx):
    wait_for_hang("first")(ctx)
    ctx.process.kill()


def start_again(ctx):
    """Part of client.zip waits in tmp; the first proxy goes, the launcher is started again
    through a second one."""
    size = pack_size(ctx)
    held = ctx.path("tmp\\%08X.%d" % (ctx.server.build["packs"]["client.zip"]["crc"], size))
    ctx.test.assertEqual(os.path.getsize(held), 100000)
    proxy(ctx, "first").stop()
    second = ctx.extra["proxies"]["second"] = FaultProxy(ctx.server.port).start()
    try:
        launcher_run.set_placeholders.fill(ctx.exe, ctx.exe, {"server_url": [second.url], "update_path": UPDATE_PATH})

        def answer(process):
            ctx.process = process
            AnswerMessagePages()(ctx)

        ctx.run = launcher_run.run_launcher(ctx.build, ctx.exe, ["/fast"], timeout=240, while_running=answer)
    finally:
        second.stop()


def resumed_from_the_held_bytes(ctx):
    size = pack_size(ctx)
    rows = file_requests(ctx, "second")
    ctx.test.assertEqual([r[1] for r in rows], ["bytes=100000-%d" % (size - 1)], rows)
    # Over both runs each byte of the pack was sent once.
    ctx.test.assertEqual(sum(r[3] for r in file_requests(ctx, "first") + rows), size)


# ---- a drive too small for the download


class SmallDrive(Fault):
    """The guest folder is a 1 MiB drive (a tmpfs) with the launcher linked into it and a filler
    file, so the download does not fit; the launcher runs from there."""

    def __init__(self):
        self.mounted = None

    def filled(self, ctx):
        small = os.path.join(ctx.root, "small")
        os.makedirs(small)
        out = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", small], capture_output=True)
        if out.returncode != 0:
            raise unittest.SkipTest("cannot mount a 1 MiB tmpfs here: %s" % out.stderr.decode().strip())
        self.mounted = small
        os.symlink(ctx.exe, os.path.join(small, "Launcher.exe"))
        open(os.path.join(small, "guest.dat"), "wb").close()
        with open(os.path.join(small, "filler"), "wb") as f:
            f.write(b"\0" * (1024 * 1024 - 200 * 1024))
        ctx.folder = small
        ctx.exe = os.path.join(small, "Launcher.exe")

    def stop(self, ctx):
        if self.mounted:
            subprocess.run(["umount", "-l", self.mounted])


def nothing_requested(ctx):
    ctx.test.assertEqual(file_requests(ctx, "road"), [])
    ctx.test.assertEqual(pack_requests(ctx), [])


# ---- self-update: launcher A runs where the build names launcher B


def with_version(source, target, file_version_ls):
    """A copy of a launcher whose file version differs (VS_FIXEDFILEINFO patched in place)."""
    import pefile
    pe = pefile.PE(source)
    pe.VS_FIXEDFILEINFO[0].FileVersionLS = file_version_ls
    pe.write(target)
    pe.close()


def image_b(ctx):
    return os.path.join(ctx.root, "LauncherB.exe")


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class BuildNamesB(Fault):
    """The build names B. The description takes B's version, size and image CRC, which the
    placeholders do not touch: B is made again from A once A's placeholders are filled, so both
    point at the same server."""

    def prepare(self, ctx):
        with_version(ctx.exe, image_b(ctx), 0x00020000)
        ctx.server.build = update_server.make_build(ctx.server.folder, launcher=image_b(ctx))

    def filled(self, ctx):
        with_version(ctx.exe, image_b(ctx), 0x00020000)
        shutil.copyfile(image_b(ctx), os.path.join(ctx.server.folder, "www", "client", "Launcher.exe"))


class CorruptImageInTmp(Fault):
    """A full-size image of B with one byte inverted waits in tmp."""

    def filled(self, ctx):
        facts = ctx.server.build["launcher"]
        os.makedirs(ctx.path("tmp"))
        planted = bytearray(file_bytes(image_b(ctx)))
        planted[len(planted) // 2] ^= 0xFF
        with open(ctx.path("tmp\\Launcher.exe.%s.%d" % (facts["version"], facts["size"])), "wb") as f:
            f.write(planted)


class LockedLauncher(Fault):
    """B waits as Launcher.tmp.exe while another program holds Launcher.exe open (hold_file.exe),
    until the run is over however slowly the launcher gets to its copies."""

    def __init__(self):
        self.holder = None

    def filled(self, ctx):
        shutil.copyfile(image_b(ctx), ctx.path("Launcher.tmp.exe"))
        self.holder = subprocess.Popen([ctx.build.wine_run, ctx.build.program("hold_file"), ctx.exe, "3600"],
                                       env=ctx.build.env, stdout=subprocess.PIPE, text=True)
        ctx.test.assertEqual(self.holder.stdout.readline().strip(), "held")
        ctx.extra["launcher before"] = file_bytes(ctx.exe)

    def stop(self, ctx):
        if self.holder:
            self.holder.kill()
            self.holder.wait()
            self.holder.stdout.close()


def tmp_copy(ctx):
    return ctx.path("Launcher.tmp.exe")


def logs_finished(ctx, count):
    logs = [file_bytes(p).decode("utf-8", "replace") for p in launcher_run.launcher_logs(ctx.folder)]
    return len(logs) >= count and all("Launcher finished" in log for log in logs)


def three_launchers_finished(ctx):
    """A, the temporary copy of B and B in its place each end and say so in their logs."""
    ctx.test.assertTrue(launcher_run.wait_for(lambda: logs_finished(ctx, 3), 240), ctx.log_now()[-6000:])


def replaced_by_b(ctx):
    ctx.test.assertEqual(file_bytes(ctx.exe), file_bytes(image_b(ctx)))
    ctx.test.assertFalse(os.path.exists(tmp_copy(ctx)))
    ctx.test.assertEqual(len(file_requests(ctx, "road", "Launcher.exe")), 1, file_requests(ctx, "road", "Launcher.exe"))


def locked_launcher_kept(ctx):
    ctx.test.assertGreaterEqual(ctx.run.seconds, 25)
    ctx.test.assertEqual(file_bytes(ctx.exe), ctx.extra["launcher before"])


def self_update(name, faults=(), **kw):
    """A guest folder with the sample configuration, the build naming B, through one proxy."""
    kw.setdefault("args", ["/fast"])
    kw.setdefault("timeout", 300)
    return Scenario(name="download_" + name, guest=True, serve="client/",
                    faults=[BuildNamesB(), Proxy("road")] + list(faults) + [ServerList("road")], **kw)


TEXT = english_strings()

SCENARIOS = [
    road("update_over_the_road_installs_every_file", [Proxy("road")], route32=True,
         expect=Expect(log=["update.rxml Received", "processStartDownload();", "Init/start unpack thread",
                            "filePartReceived: file: ", "Add task for unpacker: ", "Finish unpack thread .. OK",
                            "processAfterDownload();", "Remove tmp directory", "Fast update finished .. OK",
                            "Launcher finished"],
                       log_has=["Save update.xml"],
                       checks=[installed(), one_whole_range_per_pack, description_saved])),
    # The first file request cannot be sent (the test build leaves it unsent, as a transport that
    # refuses it would): the failure is counted like an unanswered request, the request is made
    # again a second later, and the update ends whole.
    road("unsent_request_is_made_again", [Proxy("road")], test_seams=True,
         env={"LAUNCHER_TEST_UNSENT_FILE_REQUESTS": "1"},
         expect=Expect(log=["processStartDownload();", "DownloadNextFile: the request could not be sent",
                            "Network error, Request: ", "continue downloading attempt #",
                            "filePartReceived: file: ", "Fast update finished .. OK", "Launcher finished"],
                       checks=[installed()])),
    # client.zip comes at 20 kB/s: the page is photographed while it arrives.
    road("page_mid_way", [Proxy("road", [Rule("slow", "client.zip", rate=20000)])],
         steps=[WaitLog("DownloadUpdate: /client/client.zip", 120), Call(wait_for_half_the_pack),
                Screenshot("download_page")],
         expect=Expect(checks=[installed(), picture("download_page")])),
    road("dropped_range_continues_at_the_received_offset",
         [Proxy("road", [Rule("cut", "client.zip", count=1, after=60000)])],
         expect=Expect(checks=[installed(), dropped_range_continued])),
    road("whole_file_for_a_ranged_request_is_never_stored",
         [Proxy("road", [Rule("cut", "client.zip", count=1, after=50000), Rule("full200", "client.zip", count=1)])],
         expect=Expect(log_has=["CDownloader: answer refused (error 0x20000001"],
                       checks=[installed(), whole_answer_refused])),
    # The stalled answer is held for a minute (WinINet gives up long before). One stalled
    # request ends the server's attempts: no second try there.
    road("server_that_never_answers_gives_way_to_the_next",
         [Proxy("stalled", [Rule("hang", "client.zip", hold=60)]), Proxy("good")], servers=("stalled", "good"),
         timeout=300,
         expect=Expect(log=["Network error, Request: client.zip", "attempts run out", "Selecting server URL: ",
                            "continue downloading attempt #1", "filePartReceived: file: client.zip",
                            "Fast update finished .. OK"],
                       checks=[installed(), proxy_actions("stalled", ["hang"]), proxy_actions("good", ["pass"])])),
    # The stalled connection is held until the proxy stops: a launcher that waited for it at its
    # end would run into the time-out.
    road("player_quits_while_a_server_stalls_and_the_launcher_ends", [Proxy("road", [Rule("hang", "client.zip")])],
         timeout=120,
         steps=[Call(wait_for_hang("road")), Close(), AnswerMessage(text="Do you really want to quit?", button=MBOX_YES)],
         expect=Expect(log=["ID_MBOX_BTN_YES", "Downloader uninit .. OK", "Net transport shutdown .. OK",
                            "Launcher finished"],
                       checks=[proxy_actions("road", ["hang"])])),
    # The only server is used up at once; the client data names the server itself.
    road("busy_answer_shows_its_text_then_the_client_data_leads_on",
         [Proxy("road", [Rule("busy", "client.zip", count=1, body=BUSY_BODY)])], timeout=300,
         expect=Expect(log=["Network error, Request: client.zip", "attempts run out", "Selecting update URL: ",
                            "CDownloader::DownloadCUDFile", "filePartReceived: file: client.zip",
                            "Fast update finished .. OK"],
                       log_has=["Server busy: The servers are being updated.", TEXT[33]],
                       checks=[installed(), one_client_data_request])),
    # The same with the end time: the player reads the long date and the time without seconds.
    road("busy_answer_with_its_end_shows_the_long_date_and_minutes",
         [Proxy("road", [Rule("busy", "client.zip", count=1, body=BUSY_TIMED_BODY)])], timeout=300,
         expect=Expect(log=["Network error, Request: client.zip", "Fast update finished .. OK"],
                       log_has=["Server busy: The servers are being updated.",
                                "Back on %s." % busy_until_text()],
                       checks=[installed()])),
    road("flipped_byte_asks_to_retry_and_the_retry_installs", [Proxy("road")], faults=[FlipHalfWay()],
         steps=[WaitMessage(message_text(40)), Screenshot("message_40"), Click((RETRY_BUTTON,))],
         expect=Expect(messages=[message_text(40)],
                       checks=[installed(), flipped_then_whole_again, picture("message_40")])),
    # The client-data address refuses connections (no proxy there) and the configuration lets
    # the player name a server: every server down, the player types the working one.
    road("every_server_down_asks_for_an_address_and_the_typed_one_installs", [Proxy("working")],
         servers=("dead", "dead"), config=road_config(ask_address=True), cud=False,
         steps=[WaitMessage(), Call(type_working_address), Screenshot("server_address"), Call(press_ok_by_mouse)],
         expect=Expect(log=["Network error, Request: update.rxml", "attempts run out", "Selecting server URL: ",
                            "attempts run out", "Selecting update URL: ", "MessageBox", "update.rxml Received",
                            "Fast update finished .. OK", "Launcher finished"],
                       checks=[installed(), typed_address_installed])),
    # The only server (https) is down; the client data names the local server over plain http,
    # which an https installation does not take: the player is told, and closes the window there;
# nothing is fetched.
    Scenario(name="download_https_installation_refuses_client_data_naming_an_http_server", guest=True,
             serve="client/", args=["/fast"], config=road_config(),
             faults=[Proxy("cud", port=cud_port), HttpsServerDown()],
             steps=[WaitMessage(message_text(26)), Sleep(1), Click((CLOSE_BUTTON,))], timeout=300,
             expect=Expect(log=["Network error, Request: update.rxml", "attempts run out", "Selecting update URL: ",
                            "CDownloader::DownloadCUDFile",
                            "1 URLs refused: the configured list uses https only", "MessageBox",
                            "Launcher finished"],
                       checks=[never_moved_to_http])),
    road("killed_mid_download_resumes_from_tmp",
         [Proxy("first", [Rule("cut", "client.zip", count=1, after=100000), Rule("hang", "client.zip", hold=120)])],
         servers=("first",), steps=[Call(kill_while_hanging)], after=[Call(start_again)],
         expect=Expect(checks=[installed(), resumed_from_the_held_bytes])),
    # The message page waits for its OK, which ends the run (an update, not an install).
    road("small_drive_shows_message_22_and_asks_for_no_file", [Proxy("road")], faults=[SmallDrive()],
         expect=Expect(log=["processStartDownload();", "Not enough free space", "MessageBox", "Launcher finished"],
                       messages=[message_text(22)], checks=[nothing_requested])),
    self_update("a_to_b_replaces_the_launcher_and_leaves_no_copy", steps=[AnswerMessagePages()], route32=True,
                after=[Call(three_launchers_finished)],
                expect=Expect(log=["Finish check thread .. OK, only launcher update",
                                   "new launcher image checked .. OK", "Finish unpack thread .. OK",
                                   "Create process Launcher.tmp.exe from Launcher.exe",
                                   "new launcher image checked .. OK", "Process started succesful"],
                              log_has=["Runned temp copy of launcher", "Create process Launcher.exe from Launcher.tmp.exe",
                                       "delete Launcher.tmp.exe", "Fast update finished .. OK"],
                              checks=[replaced_by_b, installed()])),
    self_update("corrupt_full_size_temporary_image_is_never_started", faults=[CorruptImageInTmp()], route32=True,
                steps=[AnswerMessagePages()], after=[Call(three_launchers_finished)],
                expect=Expect(log=["new launcher image refused: wrong image CRC", "warning: crc or size is not correct",
                                   "CDownloader::DownloadUpdate: /client/Launcher.exe",
                                   "new launcher image checked .. OK"],
                              checks=[replaced_by_b])),
    # The failure is a page of the wizard: its OK ends the launcher.
    self_update("locked_launcher_gives_101_attempts_then_message_94", faults=[LockedLauncher()],
                args=["/fast", "/restart", "/auto"], program=tmp_copy, timeout=240,
                steps=[AnswerMessagePages(exe=tmp_copy)],
                expect=Expect(log=["Runned temp copy of launcher", "Copy Launcher.tmp.exe to Launcher.exe",
                                   "Copy failed, exit", "MessageBox", "Launcher finished"],
                              log_count={" .. copy failed, waiting 0.25 second and try again": 100},
                              log_not=["Create process Launcher.exe"], messages=[message_text(94)],
                              checks=[locked_launcher_kept])),
]
