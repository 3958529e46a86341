#!/usr/bin/env python3
"""The local update server against outside tools: curl fetches the build description and the
packs (whole, Range with 206, HEAD), unzip and bsdtar read the archives, python's zlib checks
the CRCs update.xml gives, openssl decrypts CUD.dat with the test key, and the server is gone
after stop, also when the body of the run fails."""
import io
import os
import socket
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import update_server  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


def curl(*args):
    return subprocess.run(["curl", "-s", "--noproxy", "*"] + list(args), check=True, capture_output=True).stdout


class UpdateServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="update-server-")
        cls.server = update_server.UpdateServer(os.path.join(cls.tmp.name, "srv"))
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.tmp.cleanup()

    def test_description_in_both_archive_forms(self):
        zip_body = curl(self.server.url + "client/update.rxml")
        with zipfile.ZipFile(io.BytesIO(zip_body)) as z:
            self.assertEqual(z.namelist(), ["update.xml"])
            text = z.read("update.xml").decode()
        rar_path = os.path.join(self.tmp.name, "update.rar")
        with open(rar_path, "wb") as f:
            f.write(curl(self.server.url + "client-rar/update.rxml"))
        self.assertTrue(read(rar_path).startswith(b"Rar!"))
        rar_text = subprocess.run(["bsdtar", "-xOf", rar_path, "update.xml"], check=True,
                                  capture_output=True).stdout.decode()
        self.assertEqual(text, rar_text)
        for section in ("<PACK type=\"full\"", "type=\"ext\"", "type=\"int\"", "type=\"add\"",
                        "type=\"increment\"", "<INFO lang=\"en\"", "<IGNORE>", "<ACTIONS>", "clientVersion="):
            self.assertIn(section, text)

    def test_packs_match_the_description(self):
        for name, pack in self.server.build["packs"].items():
            body = curl(self.server.url + "client/" + name)
            self.assertEqual(len(body), pack["size"], name)
            self.assertEqual(zlib.crc32(body), pack["crc"], name)
            path = os.path.join(self.tmp.name, name)
            with open(path, "wb") as f:
                f.write(body)
            out = os.path.join(self.tmp.name, name + ".out")
            os.makedirs(out)
            subprocess.run(["bsdtar", "-xf", path, "-C", out], check=True)
            for file_name, facts in pack["files"].items():
                data = read(os.path.join(out, *file_name.split("\\")))
                self.assertEqual((zlib.crc32(data), len(data)), (facts["crc"], facts["size"]), file_name)

    def test_build_with_the_client_program(self):
        folder = os.path.join(self.tmp.name, "with_client")
        program = os.path.join(self.tmp.name, "standin.exe")
        with open(program, "wb") as f:
            f.write(b"MZ" + bytes(range(256)) * 40)
        facts = update_server.make_build(folder, client_program=program)
        self.assertIn(update_server.CLIENT_PROGRAM_PATH, facts["packs"]["client.zip"]["files"])
        listing = subprocess.run(["bsdtar", "-tf", os.path.join(folder, "www", "client", "client.zip")],
                                 check=True, capture_output=True, text=True).stdout.split()
        self.assertIn("bin/KelvashGame.exe", listing)
        data = subprocess.run(["bsdtar", "-xOf", os.path.join(folder, "www", "client", "client.zip"),
                               "bin/KelvashGame.exe"], check=True, capture_output=True).stdout
        self.assertEqual(data, read(program))

    def test_range_head_and_license(self):
        url = self.server.url + "client/client.zip"
        whole = curl(url)
        head = curl("-D", "-", "-o", "/dev/null", "-r", "1000-1999", url).decode()
        self.assertIn(" 206 ", head.splitlines()[0])
        self.assertEqual(curl("-r", "1000-1999", url), whole[1000:2000])
        head = curl("-I", url).decode()
        self.assertIn("Content-Length: %d" % len(whole), head)
        terms = curl(self.server.url + "client/license").decode()
        self.assertIn("<LICENSE>", terms)
        self.assertIn(update_server.LICENSE_TEXT, terms)
        log = self.server.access_log()
        # request | range | user agent | status | body bytes sent
        self.assertTrue(any(r[0].startswith("GET /client/client.zip") and r[1] == "bytes=1000-1999"
                            and r[3:5] == ["206", "1000"] for r in log), log)
        self.assertTrue(any(r[0].startswith("HEAD /client/client.zip") for r in log), log)

    def test_cud_file_decrypts_with_openssl(self):
        data = curl(self.server.url + "cud/CUD.dat")
        plain = subprocess.run(["openssl", "enc", "-d", "-aes-128-ecb", "-K", self.server.build["key"]],
                               input=data, check=True, capture_output=True).stdout
        self.assertEqual(plain, curl(self.server.url + "cud/cud.xml"))
        self.assertIn(("<URL>%s</URL>" % self.server.url).encode(), plain)
        self.assertEqual(update_server.decrypt_cud(data, self.server.build["key"]), plain)


class StopTest(unittest.TestCase):
    def test_stopped_after_a_failing_body(self):
        with tempfile.TemporaryDirectory(prefix="update-server-") as tmp:
            port = None
            with self.assertRaises(RuntimeError):
                with update_server.UpdateServer(os.path.join(tmp, "srv")) as server:
                    port = server.port
                    curl(server.url + "client/license")
                    raise RuntimeError("the test body failed")
            with self.assertRaises(OSError):
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
            self.assertFalse(os.path.exists(os.path.join(tmp, "srv", "nginx.pid")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
