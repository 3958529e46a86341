#!/usr/bin/env python3
"""Reads a built program as a PE file and checks what every distributed copy relies on:
32-bit or 64-bit GUI image, static imports of KnownDLLs only, no test seams, the icon, the version
information, the manifest and (for the launcher) the six placeholder resources with their markers
and sizes.

pe_image_test.py <program.exe> launcher|assistant [<test build of the program>]"""
import os
import subprocess
import sys
import tempfile
import unittest

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from known_dlls import allowed_imports, static_imports  # noqa: E402


PLACEHOLDERS = [  # type name, id, marker, value field size
    ("SERVER_URL", 133, b"SERVER_URL_HERE:", 128),
    ("UPDATE_PATH", 134, b"UPDATE_PATH_HERE:", 128),
    ("LANGUAGE", 135, b"LANGUAGE_HERE:", 32),
    ("AFFILIATE_ID", 136, b"AFFILIATE_ID_HERE:", 64),
    ("REFERRER_ID", 137, b"REFERRER_ID_HERE:", 64),
    ("PROMOCODE", 138, b"PROMOCODE_HERE:", 64),
]

# What only a program's test build (KelvashTestSeams, LauncherTestSeams) may hold: the environment
# variables its seams read (the assistant's refused administrator test, update installer stand-in
# and attack pauses; the launcher's shortened wait for the client, its refused wait for the
# assistant's end) and the seams' source files.
TEST_SEAMS = {
    "assistant": (["KELVASH_TEST_NOT_ADMIN", "KELVASH_TEST_UPDATE_INSTALLER", "KELVASH_TEST_PAUSE_DIR"],
                  ["test_pause_win.cpp"]),
    "launcher": (["LAUNCHER_TEST_CLIENT_START_WAIT_MS", "LAUNCHER_TEST_MISSING_LIBRARY", "LAUNCHER_TEST_NO_PROCESS_WAIT",
                  "LAUNCHER_TEST_UNPACK_WRITE_PAUSE_MS"],
                 ["client_start_wait_test_seam_win.cpp", "system_library_present_test_seam_win.cpp",
                  "process_watch_test_seam_win.cpp", "unpack_write_pause_test_seam_win.cpp"]),
}

def resources(pe):
    """{(type, id): bytes} with types as names or numbers."""
    out = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        tkey = str(rtype.name) if rtype.name is not None else rtype.id
        for rid in rtype.directory.entries:
            ikey = str(rid.name) if rid.name is not None else rid.id
            for lang in rid.directory.entries:
                entry = lang.data.struct
                out[(tkey, ikey)] = pe.get_data(entry.OffsetToData, entry.Size)
    return out


class ImageTest(unittest.TestCase):
    path = None
    kind = None
    test_build = None

    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(cls.path)
        cls.res = resources(cls.pe)

    def test_gui_image(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, 2, "not a GUI program")
        if self.pe.FILE_HEADER.Machine == 0x14C:
            self.assertTrue(self.pe.FILE_HEADER.Characteristics & 0x20, "not large-address-aware")

    def test_shipped_stripped_with_debug_link(self):
        # Long section names live in the string table: look at the file's bytes.
        data = bytes(self.pe.__data__)
        self.assertNotIn(b".debug_info", data, "debug sections in the shipped program")
        self.assertIn(b".gnu_debuglink", data)
        self.assertIn(os.path.basename(self.path).encode() + b".debug\0", data)

    def test_static_imports_are_known_dlls(self):
        self.assertEqual(set(static_imports(self.pe)) - allowed_imports(self.path), set())

    def test_no_test_seams(self):
        # The test build's seams read TEST_* variables (UTF-16 or ANSI) and come from their own
        # source files; neither may be in a shipped program or its debug information.
        markers, sources = TEST_SEAMS[self.kind]
        shipped = bytes(self.pe.__data__)
        for marker in markers:
            with self.subTest(marker=marker):
                self.assertNotIn(marker.encode("utf-16-le"), shipped)
                self.assertNotIn(marker.encode(), shipped)
        with open(self.path + ".debug", "rb") as f:
            debug = f.read()
        self.assertIn(b"tree_walker_win.cpp" if self.kind == "assistant" else b"main_win.cpp", debug,
                      "the debug information names no source file: the check below would be empty")
        for source in sources:
            self.assertNotIn(source.encode(), debug, source + " is compiled into the shipped program")
        # The product's walker once carried a settable pause hook: no such pointer either.
        self.assertNotIn(b"PauseHook", debug)
        if self.test_build:
            # The markers are what the test build carries: the check above can fail.
            seams = b""
            for path in (self.test_build, self.test_build + ".debug"):
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        seams += f.read()
            for marker in markers:
                self.assertTrue(marker.encode("utf-16-le") in seams or marker.encode() in seams, marker)
            for source in sources:
                self.assertIn(source.encode(), seams)

    def test_icon_version_manifest(self):
        self.assertIn((14, 101), self.res, "icon group 101")
        self.assertTrue(any(t == 16 for t, _ in self.res), "version information")
        manifest = self.res.get((24, 1), b"")
        self.assertIn(b'level="asInvoker"', manifest)
        self.assertIn(b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", manifest)  # Windows 10
        self.assertIn(b"{e2011457-1546-43c5-a5fe-008deee3d3f0}", manifest)  # Vista

    def test_placeholders(self):
        if self.kind != "launcher":
            self.skipTest("only the launcher carries placeholders")
        for name, rid, marker, size in PLACEHOLDERS:
            with self.subTest(name=name):
                data = self.res.get((name, rid))
                self.assertIsNotNone(data, f"{name} {rid} missing")
                self.assertEqual(len(data), len(marker) + 1 + size)
                self.assertTrue(data.startswith(marker + b"\0"))
                self.assertEqual(data[len(marker) + 1:], b"\0" * size)

    def test_packed_programs(self):
        if self.kind != "launcher":
            self.skipTest("only the launcher carries packed programs")
        for rtype, rid, entry in (("SED", 131, b"sed.exe"), ("KELVASH", 132, b"Kelvash.exe")):
            with self.subTest(resource=rtype):
                data = self.res.get((rtype, rid), b"")
                self.assertTrue(data.startswith(b"Rar!\x1a\x07\x00"), f"{rtype} {rid} is not a RAR archive")
                self.assertIn(entry, data)
                self.assertIn(b"MZ", data)

    def test_theme_archive(self):
        if self.kind != "launcher":
            self.skipTest("only the launcher carries the theme")
        data = self.res.get(("ZIP", 130), b"")
        self.assertTrue(data.startswith(b"Rar!\x1a\x07\x00"), "ZIP 130 is not a RAR archive")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "theme.rar")
            with open(path, "wb") as f:
                f.write(data)
            listings = {
                "bsdtar": subprocess.run(["bsdtar", "-tf", path], capture_output=True, text=True,
                                         check=True).stdout,
                "lsar": subprocess.run(["lsar", path], capture_output=True, text=True,
                                       check=True).stdout,
            }
        for tool, listing in listings.items():
            names = {line.strip().replace("\\", "/") for line in listing.splitlines()}
            with self.subTest(tool=tool):
                for name in ("config.xml", "lang/en.lng", "lang/de.lng", "default/config.xml",
                             "default/fonts/DejaVuSans.ttf", "default/pages/page01.png",
                             "default/pages/page11.png", "single/config.xml",
                             "single/fonts/DejaVuSans.ttf", "single/pages/main.png",
                             "default/buttons/de_label_play.png"):
                    self.assertIn(name, names)


if __name__ == "__main__":
    ImageTest.path, ImageTest.kind = sys.argv[1], sys.argv[2]
    ImageTest.test_build = sys.argv[3] if len(sys.argv) > 3 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
