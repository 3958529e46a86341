"""The launcher against the local update server up to "Server info ready": a guest folder (ZIP
and RAR build descriptions, a changed configuration), an install start (terms first), and plants
beside the launcher that must never load. Outside references: nginx's access log, python's zlib
CRC of the configuration (CIF.dat), openssl for CUD.dat."""
import os

from e2e_api import (USER_AGENT, Click, Expect, Fault, FolderFile, Forge, HttpStatus, Request, Scenario, Screenshot,
                     ServerFile, Sleep, WaitLog, WaitRequest, cif_holds_config_crc, cud_text, theme_config)

import launcher_run
import update_server

# The opaque part of the sample theme's terms page (step 1 of themes/default/config.xml).
TERMS_PAGE_SIZE = (640, 446)

FULL_RUN = [
    "launcher started", "g_rc = CLogic::rcNone", "Launcher run mode:   Portable, rmUpdate",
    "pLogic->init() succeed", "Dialog successfully created", "Net transport successfully initialized",
    "Downloader successfully initialized", "update.rxml Received", "--- start Update.xml ---",
    '<UPDATE modification="sample-1"', "--- end Update.xml ---", "Init check thread",
    "bCanDelete = true", "Start check thread", "Server info ready", "Msg cycle - finish",
    "pLogic->run() succeed", "--- Start Uninit ---", "Stop checker & unpaker threads",
    "Downloader uninit .. OK", "Net transport shutdown .. OK", "--- Uninit finished ---",
    "pLogic->uninit() succeed", "Launcher finished"]

REFUSED = ["eWindowsMessage_CheckFinished refused", "eWindowsMessage_RequestDone refused",
           "eWindowsMessage_KelvashWorkResult refused", "eWindowsMessage_KelvashInitResult refused",
           "eWindowsMessage_ClientTask refused (no client pipe)", "WM_COPYDATA ignored",
           "eWindowsMessage_UnpackFinished refused", "eWindowsMessage_UninstallFinished refused",
           "eWindowsMessage_ExitRequest refused", "eWindowsMessage_ClientStartFailed refused",
           "eWindowsMessage_ShowLauncher refused"]
# What the forged results of the launcher's own threads, and the notification-area menu's Exit
# forged to its thread and window, would have started.
NOT_RUN = ["Finish unpack thread", "processAfterDownload();", "Exit .. runThread", "Exit .. silentDownload"]


# A terms text built to exhaust the launcher: 20000 nested lists whose items each indent by two
# more blanks (hundreds of millions of characters once formatted), and more than the launcher
# keeps of a terms text (1 MiB) in all.
HOSTILE_TERMS = ("Terms of use<br/>Play fair." + "<ul>" * 20000 + "<li>x" * 20000 + "word " * 220000)
HOSTILE_LICENSE = ('<?xml version="1.0" encoding="utf-8"?><TERMS><LICENSE><![CDATA[%s]]></LICENSE></TERMS>'
                   % HOSTILE_TERMS).encode("utf-8")


def first_description_request(ctx):
    gets = [r for r in ctx.requests() if r[0].startswith("GET /client/update.rxml")]
    ctx.test.assertTrue(gets, ctx.requests())
    ctx.test.assertEqual(gets[0][2], USER_AGENT)
    ctx.test.assertEqual(gets[0][3], "200")


def cud_names_the_server(ctx, data):
    # Enciphered with the test key, naming the server in use.
    ctx.test.assertFalse(data.startswith(b"<Client"))
    plain = cud_text(data)
    ctx.test.assertIn(b"<ClientUpdateData>", plain)
    ctx.test.assertIn(("<SelectedURL>%s</SelectedURL>" % ctx.url).encode(), plain)


def cud_drops_the_old_server(ctx, data):
    ctx.test.assertNotIn(b"127.0.0.1:9/</URL>", cud_text(data))


class ListOnlyInCudFile(Fault):
    """The configuration's face names no server and the placeholders none either: only the
    CUD.dat the launcher stored (under this configuration, CIF.dat) lists the local server."""

    def filled(self, ctx):
        launcher_run.set_placeholders.fill(ctx.exe, ctx.exe, {"server_url": []})
        with open(ctx.path("CIF.dat"), "wb") as f:
            f.write(launcher_run.config_crc(ctx.config).to_bytes(4, "little"))
        with open(ctx.path("CUD.dat"), "wb") as f:
            f.write(update_server.encrypt_cud(update_server.cud_xml([ctx.url], []), update_server.TEST_CUD_KEY))


NO_CONFIGURED_SERVER = theme_config(remove="""      <LoginURLs>
        <URL>https://login1.kelvash.example/</URL>
        <URL>https://login2.kelvash.example/</URL>
      </LoginURLs>
""")


def planted_dll(ctx):
    return os.path.join(os.path.dirname(os.path.dirname(ctx.build.launcher)), "tests", "assistant", "planted_dll.dll")


SCENARIOS = [
    # Forged messages on the way are refused, each with its line, and nothing runs twice.
    Scenario(
        name="guest_update_reaches_server_info", guest=True, serve="client/",
        steps=[WaitRequest("/client/update.rxml"), WaitLog("Server info ready"), Forge()],
        expect=Expect(log=FULL_RUN, log_has=REFUSED, log_not=NOT_RUN,
                      log_count={"Server info ready": 1, "eWindowsMessage_ExitRequest refused": 2},
                      requests=[Request("GET /client/update.rxml", agent=USER_AGENT, status="200")],
                      files={"CIF.dat": cif_holds_config_crc, "CUD.dat": cud_names_the_server,
                             "C:\\CIF.dat": None},  # no state file in another folder
                      checks=[first_description_request])),
    # The build description is missing: five attempts, the client data, then the player is asked
    # on a message page; closing the window there ends the launcher.
    Scenario(
        name="guest_update_description_missing", guest=True, serve="client/",
        faults=[HttpStatus("/client/update.rxml", 404)],
        steps=[WaitLog("|              MessageBox              |"), Sleep(1), Click((12345,))],
        expect=Expect(log=["Net transport successfully initialized", "Network error, Request: update.rxml",
                           ".. Http error code: 404", "attempts run out", "|              MessageBox              |",
                           "pLogic->run() succeed", "Launcher finished"],
                      log_not=["Server info ready"], files={"CIF.dat": cif_holds_config_crc},
                      requests=[Request("GET /client/update.rxml", agent=USER_AGENT, status="404")])),
    # A CIF.dat of another configuration: it is rewritten and the old CUD.dat replaced.
    Scenario(
        name="guest_update_rar_description_changed_configuration", guest=True, serve="client-rar/",
        faults=[FolderFile("CIF.dat", b"\x01\x02\x03\x04"),
                FolderFile("CUD.dat", b"<ClientUpdateData><Face id=\"kelvash\"><LoginURLs><URL>http://127.0.0.1:9/"
                                      b"</URL></LoginURLs></Face></ClientUpdateData>")],
        steps=[WaitRequest("/client-rar/update.rxml"), WaitLog("Server info ready"), Forge()],
        expect=Expect(log=["update.rxml Received", "Server info ready", "Launcher finished"],
                      files={"CIF.dat": cif_holds_config_crc, "CUD.dat": cud_drops_the_old_server})),
    # A configuration that relies on the stored client data starts and reaches the server it names.
    Scenario(
        name="guest_update_server_list_from_the_stored_client_data", guest=True, serve="client/",
        config=NO_CONFIGURED_SERVER, faults=[ListOnlyInCudFile()],
        steps=[WaitRequest("/client/update.rxml"), WaitLog("Server info ready"), Forge()],
        expect=Expect(log=["Initializing CUD... OK", "Loading CUD file... OK",
                           "Updating inner CUD by loaded CUD file... URLs updated", "Selecting server URL: OK",
                           "update.rxml Received", "Server info ready", "Launcher finished"],
                      log_not=["list of predefined server URLs is empty", "Failed to initialize client update data"],
                      requests=[Request("GET /client/update.rxml", agent=USER_AGENT, status="200")],
                      files={"CUD.dat": cud_names_the_server})),
    # The skinned window shows its terms page (the picture is kept for people to look at).
    Scenario(
        name="install_start_requests_the_terms_first", serve="client/",
        steps=[WaitRequest("/client/update.rxml"), WaitLog("Server info ready"), Sleep(2),
               Screenshot("terms_page", size=TERMS_PAGE_SIZE, min_colours=50), Forge()],
        expect=Expect(first_requests=["/client/license", "/client/update.rxml"],
                      log=["Launcher run mode: rmInstall", "License received", "License Ready", "update.rxml Received",
                           "bCanDelete = false", "Server info ready", "Launcher finished"])),
    # A hostile terms text: cut to what the launcher keeps, its lists cut at the depth bound, each
    # with its log line; the terms page shows the text's start and the launcher goes on.
    Scenario(
        name="install_start_hostile_terms_are_cut", serve="client/",
        faults=[ServerFile("client/license", HOSTILE_LICENSE)],
        steps=[WaitLog("Server info ready"), Sleep(2),
               Screenshot("hostile_terms_page", size=TERMS_PAGE_SIZE, min_colours=50), Forge()],
        expect=Expect(log=["License received",
                           "License text of %d bytes cut to 1048576 bytes" % len(HOSTILE_TERMS.replace("<br/>", "\n")),
                           "License Ready", "Server info ready",
                           "Terms text cut: lists nested deeper than 16 levels", "Launcher finished"])),
    # DLLs the launcher uses (WinINet on this road, powrprof through UnRAR) planted beside it, with
    # Wine told to prefer DLLs found on disk: the launcher takes the system folder's.
    Scenario(
        name="planted_wininet_powrprof_not_loaded", guest=True, serve="client/",
        faults=[FolderFile("wininet.dll", source=planted_dll), FolderFile("powrprof.dll", source=planted_dll)],
        env={"WINEDLLOVERRIDES": "wininet,powrprof=n,b;mscoree=;mshtml="},
        steps=[WaitLog("Server info ready"), Forge()],
        expect=Expect(log=["Net transport successfully initialized", "update.rxml Received", "Server info ready",
                           "Launcher finished"],
                      files={"wininet.dll.loaded": None, "powrprof.dll.loaded": None})),
]
