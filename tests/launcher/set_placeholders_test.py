#!/usr/bin/env python3
"""tools/set_placeholders.py against a built Launcher.exe: the filled copy is still a sound
image (the PE checks of tests/programs, all but the empty-field one), every resource holds its
marker and the value, the server list is NUL-separated and closed by an empty entry, values
that do not fit are refused with the source untouched, and the launcher's own "/crc" of the
copy equals that of the build and python's CRC.
Usage: set_placeholders_test.py Launcher.exe WINE_RUN_SCRIPT"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(SOURCE, "tools", "set_placeholders.py")
sys.path.insert(0, os.path.join(SOURCE, "tests", "update"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "programs"))
from image_crc_pe_check import expected_crc  # noqa: E402
import pe_image_test  # noqa: E402
import pefile  # noqa: E402

LAUNCHER = WINE_RUN = None


def crc_txt(exe):
    folder = os.path.dirname(exe)
    subprocess.run([WINE_RUN, exe, "/crc"], cwd=folder, capture_output=True, timeout=240)
    with open(os.path.join(folder, "crc.txt"), "rb") as f:
        return f.read()


class SetPlaceholdersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(dir=os.path.dirname(LAUNCHER))
        self.addCleanup(shutil.rmtree, self.tmp)

    def fill(self, *args, check=True):
        out = os.path.join(self.tmp, "filled", "Launcher.exe")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        result = subprocess.run([sys.executable, TOOL, LAUNCHER, out] + list(args), capture_output=True, text=True)
        if check:
            self.assertEqual(result.returncode, 0, result.stderr)
        return out, result

    def test_values_land_in_their_fields(self):
        out, _ = self.fill("--server-url", "http://127.0.0.1:1/", "--server-url", "http://127.0.0.1:2/",
                           "--update-path", "http://127.0.0.1:1/client/", "--language", "en",
                           "--affiliate-id", "aff", "--referrer-id", "ref", "--promocode", "promo")
        pe = pefile.PE(out)
        res = pe_image_test.resources(pe)
        pe.close()
        expected = {
            "SERVER_URL": b"http://127.0.0.1:1/\0http://127.0.0.1:2/\0\0",
            "UPDATE_PATH": b"http://127.0.0.1:1/client/\0",
            "LANGUAGE": b"en\0", "AFFILIATE_ID": b"aff\0", "REFERRER_ID": b"ref\0", "PROMOCODE": b"promo\0",
        }
        for name, rid, marker, size in pe_image_test.PLACEHOLDERS:
            with self.subTest(name=name):
                data = res[(name, rid)]
                self.assertEqual(len(data), len(marker) + 1 + size)
                self.assertTrue(data.startswith(marker + b"\0"))
                field = data[len(marker) + 1:]
                self.assertEqual(field, expected[name] + b"\0" * (size - len(expected[name])))
        # Only the six fields changed.
        before, after = open(LAUNCHER, "rb").read(), open(out, "rb").read()
        self.assertEqual(len(before), len(after))
        changed = sum(1 for a, b in zip(before, after) if a != b)
        self.assertLessEqual(changed, sum(len(v) for v in expected.values()))

        # The PE checks of the build, except the one that wants empty fields. Filling the
        # fields leaves the code as it was, so the build's debug information is the copy's.
        shutil.copyfile(LAUNCHER + ".debug", out + ".debug")
        pe_image_test.ImageTest.path, pe_image_test.ImageTest.kind = out, "launcher"
        suite = unittest.TestSuite(pe_image_test.ImageTest(name) for name in unittest.TestLoader().getTestCaseNames(
            pe_image_test.ImageTest) if name != "test_placeholders")
        result = unittest.TextTestRunner(stream=open(os.devnull, "w")).run(suite)
        self.assertTrue(result.wasSuccessful(), result.failures + result.errors)

        # The image CRC leaves the fields out: the build, the copy and python agree.
        build_copy = os.path.join(self.tmp, "build", "Launcher.exe")
        os.makedirs(os.path.dirname(build_copy))
        shutil.copy(LAUNCHER, build_copy)
        python_crc = b"%u" % expected_crc(LAUNCHER)
        self.assertEqual(crc_txt(build_copy), python_crc)
        self.assertEqual(crc_txt(out), python_crc)

    def test_values_that_do_not_fit_are_refused(self):
        for args in (["--update-path", "http://" + "x" * 130], ["--language", "x" * 32],
                     ["--server-url", "http://" + "a" * 60, "--server-url", "http://" + "b" * 60],
                     ["--server-url", ""]):
            with self.subTest(args=args[:2]):
                out, result = self.fill(*args, check=False)
                self.assertNotEqual(result.returncode, 0)
        self.assertTrue(source_fields_empty(LAUNCHER))


def source_fields_empty(path):
    # The source is never written: its placeholder fields are still empty.
    pe = pefile.PE(path)
    res = pe_image_test.resources(pe)
    pe.close()
    return all(res[(n, i)][len(m) + 1:] == b"\0" * s for n, i, m, s in pe_image_test.PLACEHOLDERS)


if __name__ == "__main__":
    LAUNCHER, WINE_RUN = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
