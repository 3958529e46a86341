"""A silent download larger than 600 MiB in the notification area: the pack goes to tmp in
parts as it arrives (nothing is unpacked in the tray), so the launcher's peak working set stays
far below the size of the pack. The peak is read from outside, as the kernel's high-water mark
of the launcher's resident memory (VmHWM), right before the run ends."""
import os
import re
import sys
import zipfile
import zlib

from e2e_api import Call, Click, Expect, Fault, Scenario, Sleep, WaitLog

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_start import (PLACEHOLDERS, SCRIPT_ENV, BuildWithClient, ClientScript,  # noqa: E402
                          InstalledBuild, end_client, scenario_processes)
from tray import balloon_clicked  # noqa: E402

MIB = 1 << 20
BIG_NAME = "tools\\maps.pak"
BIG_SIZE = 610 * MIB
PEAK_LIMIT = 256 * MIB


def pattern_chunk():
    # 1 MiB that does not repeat within itself, so the pack is no run of equal bytes.
    return bytes((i * 7 + (i >> 8) * 13) & 0xFF for i in range(MIB))


class BigExtraApplication(Fault):
    """The build's extra application (tools.zip) grows a 610 MiB file, stored uncompressed; the
    build description is written again with its CRC-32 and sizes (python's zlib)."""

    def prepare(self, ctx):
        path = os.path.join(ctx.server.folder, "www", "client", "tools.zip")
        chunk = pattern_chunk()
        crc = 0
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED, allowZip64=True) as z:
            z.writestr("tools/editor.exe", b"editor")
            with z.open(BIG_NAME.replace("\\", "/"), "w", force_zip64=True) as f:
                for _ in range(BIG_SIZE // MIB):
                    f.write(chunk)
                    crc = zlib.crc32(chunk, crc)
        with open(path, "rb") as f:
            pack_crc = 0
            while True:
                block = f.read(16 * MIB)
                if not block:
                    break
                pack_crc = zlib.crc32(block, pack_crc)
        pack_size = os.path.getsize(path)
        text = ctx.server.build["update_xml"]
        files = ('    <FILE file="tools\\editor.exe" crc="%u" size="6"/>\n    <FILE file="%s" crc="%u" size="%d"/>'
                 % (zlib.crc32(b"editor"), BIG_NAME, crc, BIG_SIZE))
        text = re.sub(r'<PACK type="ext" file="tools.zip" crc="\d+" size="\d+">(.*?)\n(    <FILE[^\n]*\n)+  </PACK>',
                      lambda m: '<PACK type="ext" file="tools.zip" crc="%u" size="%d">%s\n%s\n  </PACK>' % (
                          pack_crc, pack_size, m.group(1), files), text, flags=re.S)
        assert str(pack_size) in text, text
        ctx.server.build["update_xml"] = text
        ctx.server.build["packs"]["tools.zip"] = {"crc": pack_crc, "size": pack_size}
        description = os.path.join(ctx.server.folder, "www", "client", "update.rxml")
        with zipfile.ZipFile(description, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("update.xml", text.encode("utf-8"))


def launcher_peak(ctx):
    """VmHWM of the launcher's process (the scenario folder's Launcher.exe), in bytes."""
    for pid in scenario_processes(ctx, b"Launcher.exe"):
        try:
            with open("/proc/%d/status" % pid) as f:
                for row in f:
                    if row.startswith("VmHWM:"):
                        return int(row.split()[1]) * 1024
        except OSError:
            continue
    return None


def peak_before_the_end(ctx):
    peak = launcher_peak(ctx)
    ctx.test.assertIsNotNone(peak, "the launcher's process was not found")
    ctx.extra["peak"] = peak
    print("launcher peak working set: %.1f MiB for a %d MiB pack" % (peak / MIB, BIG_SIZE // MIB), flush=True)
    ctx.test.assertLess(peak, PEAK_LIMIT)


def big_pack_waits_in_tmp(ctx):
    names = os.listdir(ctx.path("tmp"))
    size = ctx.server.build["packs"]["tools.zip"]["size"]
    ctx.test.assertEqual([n for n in names if n.endswith(".%d" % size)], names)
    path = ctx.path("tmp\\" + names[0])
    ctx.test.assertEqual(os.path.getsize(path), size)
    crc = 0
    with open(path, "rb") as f:
        while True:
            block = f.read(16 * MIB)
            if not block:
                break
            crc = zlib.crc32(block, crc)
    ctx.test.assertEqual(crc, ctx.server.build["packs"]["tools.zip"]["crc"])


SCENARIOS = [
    Scenario(
        name="large_silent_download_keeps_memory_low", guest=True, serve="client/", env=SCRIPT_ENV, timeout=170,
        faults=[BuildWithClient(), BigExtraApplication(), InstalledBuild(), ClientScript(["life=170"]),
                PLACEHOLDERS],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,)), WaitLog("ShowTrayIcon(true);"),
               WaitLog("ShowTrayBalloon(true);", 150), Call(peak_before_the_end), Call(balloon_clicked)],
        expect=Expect(log=["SetSilentDownload(true);", "ShowTrayIcon(true);",
                           "CDownloader::DownloadUpdate: /client/tools.zip", "Exit .. silentDownload_finish",
                           "ShowTrayBalloon(true);", "Launcher finished"],
                      files={"silent.dat": True}, checks=[end_client, big_pack_waits_in_tmp])),
]
