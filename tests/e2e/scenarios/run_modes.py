"""Run modes of the launcher taken to their end as a player would: the multi-page install clicked
through to the started client. Each scenario installs a product of its own (registry path and
names), so that scenarios and earlier runs in the same prefix never share an installation."""
import glob
import os
import re
import subprocess
import zlib

from e2e_api import Call, Click, Expect, Fault, Scenario, WaitLog

import launcher_run
import update_server

# Button ids of the multi-page wizard.
AGREE, NEXT_FOLDER, NEXT_SHORTCUTS, NEXT_EXTAPP, LAUNCH = 12348, 12350, 12380, 12384, 12398
UNINSTALL_BUTTON = 12399
REG_PATH = "Software\\Kelvash Games\\Run Modes %s"
UNINSTALL = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s 0"


def full_name(tag):
    return "Kelvash Modes %s" % tag


def product_config(tag):
    """The sample configuration for a product of its own."""
    text = launcher_run.sample_config().decode("utf-8")
    for old, new in (("Software\\Kelvash Games\\Kelvash Launcher", REG_PATH % tag),
                     ("<shortName>kelvash</shortName>", "<shortName>modes%s</shortName>" % tag.lower()),
                     ("Kelvash Online</fullName>", full_name(tag) + "</fullName>"),
                     ("Kelvash Online</iconName>", full_name(tag) + "</iconName>")):
        assert old in text, old
        text = text.replace(old, new)
    return text.encode("utf-8")


def _wine_reg(build, *args):
    """`reg ARGS` in the launcher's registry view: (exit code, output)."""
    return build.reg(*args)


def remove_product(build, tag):
    """What an install of the product leaves: folders, shortcuts, registry keys."""
    drive = build.drive_c()
    name = full_name(tag)
    places = [os.path.join(drive, p, name) for p in ("Program Files", "Program Files (x86)")]
    places.append(os.path.join(drive, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", name))
    for place in places:
        subprocess.run(["rm", "-rf", place], check=True)
    desktop = os.path.join(drive, "users", os.environ.get("USER", "root"), "Desktop", name + ".lnk")
    if os.path.lexists(desktop):
        os.remove(desktop)
    for key in ("HKLM\\" + REG_PATH % tag, "HKCU\\" + REG_PATH % tag, UNINSTALL % name):
        _wine_reg(build, "delete", key, "/f")


def write_files(ctx, files):
    """Writes {name inside the launcher's folder: bytes}, making the folders on the way."""
    for name, data in files.items():
        path = ctx.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


class FreshProduct(Fault):
    """No installation of the product is left from an earlier run."""

    def __init__(self, tag):
        self.tag = tag

    def prepare(self, ctx):
        remove_product(ctx.build, self.tag)


def stand_in_program(ctx):
    return ctx.build.program("game_client_standin")


class StandInClient(Fault):
    """The served build carries the stand-in game client as the configured program."""

    def prepare(self, ctx):
        ctx.server.build = update_server.make_build(ctx.server.folder, launcher=ctx.exe,
                                                    client_program=stand_in_program(ctx))


def install_folder(ctx):
    """The folder the launcher handed the assistant, as a path of the prefix."""
    found = re.search(r"chInstallFolder = (.+)", ctx.log_now() if ctx.run is None else ctx.run.log)
    ctx.test.assertIsNotNone(found, "no install folder in the log")
    return found.group(1).strip()


def client_lives_briefly(ctx):
    # The stand-in client signals its start and ends after three seconds.
    with open(ctx.path(install_folder(ctx) + "\\bin\\client_script.txt"), "wb") as f:
        f.write(b"life=3\n")


def every_file_installed(packs):
    """Each file of the packs lies in the install folder with the size and the zlib CRC-32 of the
    file the server's build was made from."""
    def check(ctx):
        folder = install_folder(ctx)
        for pack in packs:
            for name, want in ctx.server.build["packs"][pack]["files"].items():
                path = ctx.path(folder + "\\" + name)
                ctx.test.assertTrue(os.path.isfile(path), name)
                with open(path, "rb") as f:
                    got = f.read()
                ctx.test.assertEqual((len(got), zlib.crc32(got)), (want["size"], want["crc"]), name)
        for left_out in ("addon\\maps.dat", "tmp"):  # an added pack waits for the client to ask
            ctx.test.assertFalse(os.path.exists(ctx.path(folder + "\\" + left_out)), left_out)
        with open(ctx.path(folder + "\\Launcher.exe"), "rb") as f, open(ctx.exe, "rb") as g:
            ctx.test.assertTrue(f.read() == g.read(), "the launcher copy differs")
        with open(ctx.path(folder + "\\update.xml"), "rb") as f:
            ctx.test.assertEqual(f.read().decode("utf-8"), ctx.server.build["update_xml"])
    return check


def registered(tag):
    def check(ctx):
        folder = install_folder(ctx)
        values = {("HKLM\\" + REG_PATH % tag + "\\Install", "Directory"): folder,
                  (UNINSTALL % full_name(tag), "InstallLocation"): folder,
                  (UNINSTALL % full_name(tag), "DisplayName"): full_name(tag)}
        for (key, name), want in values.items():
            ctx.test.assertEqual(ctx.build.reg_value(key, name), want, "%s\\%s" % (key, name))
        programs = os.path.join(ctx.build.drive_c(), "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                                full_name(tag), full_name(tag) + ".lnk")
        ctx.test.assertTrue(os.path.isfile(programs), programs)
    return check


def client_started(ctx):
    record = ctx.path(install_folder(ctx) + "\\bin\\client_record.txt")
    ctx.test.assertTrue(launcher_run.wait_for(lambda: os.path.exists(record), 30), record)
    with open(record, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    ctx.test.assertIn("event set", lines)
    argv = [line.split(" ", 2)[2] for line in lines if line.startswith("argv ") and line.count(" ") >= 2]
    ctx.test.assertEqual(argv[0].lower(), (install_folder(ctx) + "\\" + update_server.CLIENT_PROGRAM_PATH).lower())
    ctx.test.assertEqual(argv[1:4], ["-windowed", "-server", ctx.url], lines)


def cleaned_up(tag):
    def check(ctx):
        remove_product(ctx.build, tag)
    return check


# A portable installation the player removes from its folder: "/uninstall" starts a temporary copy
# of the launcher with "/ug" and the folder; the player confirms on the copy's page. A file beside
# the folder is the player's own.
PORTABLE_FILES = {"bin\\KelvashGame.exe": b"MZ client", "data\\level1.dat": update_server.sample_bytes(2, 150000),
                  "update.xml": b"<UPDATE/>", "CUD.dat": b"x"}


def beside(ctx):
    return os.path.join(os.path.dirname(ctx.folder), "my notes.txt")


class PortableInstallation(Fault):
    def prepare(self, ctx):
        write_files(ctx, PORTABLE_FILES)
        with open(beside(ctx), "wb") as f:
            f.write(b"keep")


def temporary_copy(ctx):
    found = re.search(r'temporary uninstaller: "([^"]+)"', ctx.extra["first log"])
    ctx.test.assertIsNotNone(found, ctx.extra["first log"])
    return found.group(1)


def copy_log(ctx):
    path = ctx.path(temporary_copy(ctx))
    text = ""
    for log in sorted(glob.glob(os.path.join(os.path.dirname(path), "*" + os.path.basename(path) + ".log"))):
        with open(log, "rb") as f:
            text += f.read().decode("utf-8", "replace")
    return text


def files_left(ctx):
    return [os.path.relpath(os.path.join(d, n), ctx.folder) for d, _, names in os.walk(ctx.folder) for n in names]


def confirm_on_the_copy(ctx):
    # The first launcher's log lies in the folder that goes: kept before the player confirms.
    ctx.extra["first log"] = ctx.log_now()
    copy = temporary_copy(ctx)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "Msg cycle - start" in copy_log(ctx), 90), copy_log(ctx))
    out = ctx.build.wine(ctx.build.program("click_buttons"), [launcher_run.WINDOW_CLASS, copy[2:], str(UNINSTALL_BUTTON)], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    # The copy's uninstaller removes the folder last (its result page writes nothing to the log).
    ctx.test.assertTrue(launcher_run.wait_for(lambda: not os.path.exists(ctx.folder), 90), files_left(ctx))
    # The player closes the result page.
    out = ctx.build.wine(ctx.build.forge_messages, [launcher_run.WINDOW_CLASS, copy[2:], "close"], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "Launcher finished" in copy_log(ctx), 60), copy_log(ctx))


def portable_removed(ctx):
    log = copy_log(ctx)
    at = 0
    folder = "Install Folder: C:" + launcher_run.windows_path(ctx.build, ctx.folder)
    for line in ["g_rc = CLogic::rcNone", "Launcher run mode: rmUninstaller", "ID_BTN_UNINSTALL",
                 "Process Uninstall Started in Guest mode", folder, "Launcher finished"]:
        found = log.find(line, at)
        ctx.test.assertGreaterEqual(found, 0, line + " in\n" + log)
        at = found
    ctx.test.assertNotIn("could not be removed", log)
    # The launcher that started the copy is ended before the uninstall begins, so nothing holds
    # its program or its log: the folder goes with everything in it.
    ctx.test.assertEqual(files_left(ctx), [])
    ctx.test.assertFalse(os.path.exists(ctx.folder))
    with open(beside(ctx), "rb") as f:
        ctx.test.assertEqual(f.read(), b"keep")
    ctx.test.assertIn("Temporary uninstaller successfully started", ctx.extra["first log"])


# "/fast" (the start after a self-update): only files whose entry differs between the saved build
# description and the served one are fetched; the files themselves are not read. The saved
# description knows an older readme (client.zip); music.ogg (data.rar) on disk is damaged but its
# entry is unchanged.
OLD_README = b"The sample client, first edition.\r\n"
DAMAGED_MUSIC = b"damaged"


class InstalledGuestBuild(Fault):
    """Every file of the sample build's packs a guest install holds, with an older readme and a
    damaged music file, and the saved description of that older build."""

    def prepare(self, ctx):
        files = update_server.sample_files()
        chosen = dict(files["client.zip"], **files["data.rar"], **files["extras.zip"])
        chosen["readme.txt"] = OLD_README
        chosen["data\\music.ogg"] = DAMAGED_MUSIC
        write_files(ctx, chosen)
        readme = files["client.zip"]["readme.txt"]
        old = ctx.server.build["update_xml"].replace(
            '<FILE file="readme.txt" crc="%u" size="%d"/>' % (zlib.crc32(readme), len(readme)),
            '<FILE file="readme.txt" crc="%u" size="%d"/>' % (zlib.crc32(OLD_README), len(OLD_README)))
        ctx.test.assertNotEqual(old, ctx.server.build["update_xml"])
        with open(ctx.path("update.xml"), "wb") as f:
            f.write(old.encode("utf-8"))


def fast_update_fetched_only_the_changed_pack(ctx):
    packs = [p for p in ctx.request_paths() if p.startswith("/client/") and not p.endswith("update.rxml")]
    ctx.test.assertEqual(packs, ["/client/client.zip"])
    with open(ctx.path("readme.txt"), "rb") as f:
        ctx.test.assertEqual(f.read(), update_server.sample_files()["client.zip"]["readme.txt"])
    with open(ctx.path("data\\music.ogg"), "rb") as f:
        ctx.test.assertEqual(f.read(), DAMAGED_MUSIC)
    with open(ctx.path("update.xml"), "rb") as f:
        ctx.test.assertEqual(f.read().decode("utf-8"), ctx.server.build["update_xml"])


# An installed build, registered in the product's folder list, started from its folder: the
# launcher checks every file on disk, fetches the packs of the wrong and missing ones, removes
# files the build no longer lists (never the ignored ones, logs or the player's screenshots) and
# starts the client by itself.
OLD_FILES = {"old_level.dat": b"left from an older build", "bin\\old_tool.exe": b"MZ old"}
KEPT_FILES = {"config\\user.cfg": b"fov=90", "screenshots\\shot1.png": b"png", "game.log": b"log"}


class OlderInstallation(Fault):
    """The launcher's folder holds an older install of the build (an old readme, damaged music,
    no replay viewer, files of an older build, the player's own files); with a product tag it is
    registered in that product's folder list."""

    def __init__(self, tag=None):
        self.tag = tag

    def prepare(self, ctx):
        files = update_server.sample_files(stand_in_program(ctx))
        installed = dict(files["client.zip"], **files["data.rar"], **OLD_FILES, **KEPT_FILES)
        installed["readme.txt"] = OLD_README
        installed["data\\music.ogg"] = DAMAGED_MUSIC
        write_files(ctx, installed)
        with open(ctx.path("update.xml"), "wb") as f:
            f.write(ctx.server.build["update_xml"].encode("utf-8"))
        if not self.tag:
            return
        folder = "C:" + launcher_run.windows_path(ctx.build, ctx.folder)
        code, out = _wine_reg(ctx.build, "add", "HKLM\\" + REG_PATH % self.tag + "\\Install", "/v", "Directory",
                              "/t", "REG_SZ", "/d", folder, "/f")
        ctx.test.assertEqual(code, 0, out)


def close_the_client(ctx):
    """The stand-in client lives on after the launcher ends: closed as a player would."""
    record = ctx.path("bin\\client_record.txt")
    ctx.test.assertTrue(launcher_run.wait_for(lambda: os.path.exists(record), 30), record)
    ctx.build.wine(ctx.build.forge_messages, ["KelvashGameWindow",
                                              launcher_run.windows_path(ctx.build, ctx.path(
                                                  update_server.CLIENT_PROGRAM_PATH)), "close"], timeout=90)


def update_brought_the_build_up_to_date(ctx):
    for pack in ("client.zip", "data.rar", "extras.zip", "tools.zip"):
        for name, want in ctx.server.build["packs"][pack]["files"].items():
            with open(ctx.path(name), "rb") as f:
                got = f.read()
            ctx.test.assertEqual((len(got), zlib.crc32(got)), (want["size"], want["crc"]), name)
    for name in OLD_FILES:
        ctx.test.assertFalse(os.path.exists(ctx.path(name)), name)
    for name, data in KEPT_FILES.items():
        with open(ctx.path(name), "rb") as f:
            ctx.test.assertEqual(f.read(), data, name)
    packs = sorted(p for p in ctx.request_paths() if p.startswith("/client/") and not p.endswith("update.rxml"))
    ctx.test.assertEqual(packs, ["/client/client.zip", "/client/data.rar", "/client/extras.zip",
                                   "/client/tools.zip"])
    with open(ctx.path("bin\\client_record.txt"), "rb") as f:
        ctx.test.assertIn("event set", f.read().decode("utf-8", "replace").splitlines())


def update_scenario(name, guest):
    tag = None if guest else "Update"
    mode = "Launcher run mode:   Portable, rmUpdate" if guest else "Launcher run mode: rmUpdate"
    return Scenario(
        name=name, serve="client/", guest=guest, config=None if guest else product_config(tag),
        faults=([] if guest else [FreshProduct(tag)]) + [StandInClient(), OlderInstallation(tag)], timeout=120,
        # The extra program the build offers now is shown first; the player keeps it.
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Click((NEXT_EXTAPP,)), WaitLog("Launcher finished"),
               Call(close_the_client)],
        expect=Expect(log=[mode, "update.rxml Received", "bCanDelete = true", "Server info ready", "ID_BTN_NEXT_ICONS",
                           "ID_BTN_NEXT_EXTAPP", "processStartDownload();", "Finish unpack thread .. OK",
                           "Save update.xml", "ID_BTN_LAUNCH", "RunClient()", "Launcher finished"],
                      log_not=["--- Start Install ---"] + ([] if guest else ["Portable"]),
                      checks=[update_brought_the_build_up_to_date] + ([] if guest else [cleaned_up(tag)])))


SCENARIOS = [
    update_scenario("update_of_a_registered_installation", guest=False),
    update_scenario("update_of_a_guest_installation", guest=True),
    Scenario(
        name="fast_start_fetches_only_what_the_description_changed", args=["/fast"], guest=True, serve="client/",
        faults=[InstalledGuestBuild()], timeout=90,
        expect=Expect(log=["Parse command line", "Launcher run mode:   Portable, rmUpdate", "update.rxml Received",
                           "Init check thread (fast mode)", "run blocker: [cmd - fast check]",
                           "CDownloader::DownloadUpdate: /client/client.zip", "Finish unpack thread .. OK",
                           "Save update.xml", "Fast update finished .. OK", "Launcher finished"],
                      log_not=["Run external applications", "ID_BTN_LAUNCH", "RunClient()"],
                      checks=[fast_update_fetched_only_the_changed_pack])),
    Scenario(
        name="guest_uninstall_from_the_portable_folder", guest=True, args=["/uninstall", "C:\\x\\Portable.lnk"],
        faults=[PortableInstallation()], timeout=60,
        steps=[WaitLog("Temporary uninstaller successfully started"), Call(confirm_on_the_copy)],
        expect=Expect(checks=[portable_removed])),
    # Terms, folder, shortcuts, the extra application (chosen by default), then the assistant
    # registers the installation, the packs are downloaded and checked, and the launch button
    # starts the client with its arguments.
    Scenario(
        name="install_multi_page_to_the_started_client", serve="client/", config=product_config("Multi"),
        faults=[FreshProduct("Multi"), StandInClient()], timeout=150,
        steps=[WaitLog("Server info ready"), Click((AGREE,)), Click((NEXT_FOLDER,)), Click((NEXT_SHORTCUTS,)),
               Click((NEXT_EXTAPP,)), WaitLog("Apply actions (sed.exe)"), Call(client_lives_briefly),
               Click((LAUNCH,))],
        expect=Expect(
            log=["Launcher run mode: rmInstall", "License Ready", "Server info ready", "ID_BTN_AGREE", "ID_BTN_NEXT",
                 "ID_BTN_NEXT_ICONS", "ID_BTN_NEXT_EXTAPP", "--- Start Install ---",
                 "eWindowsMessage_KelvashWorkResult::eLauncherCmd_Install .. OK", "processStartDownload();",
                 "Finish unpack thread .. OK", "processAfterDownload();", "Save update.xml", "ID_BTN_LAUNCH",
                 "RunClient()", "Deleting Kelvash from temp", "pLogic->run() succeed", "Launcher finished"],
            log_not=["The installation failed."],
            checks=[every_file_installed(("client.zip", "data.rar", "extras.zip", "tools.zip")), registered("Multi"),
                    client_started, cleaned_up("Multi")])),
]
