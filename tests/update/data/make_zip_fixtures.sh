#!/usr/bin/env bash
# Makes the ZIP fixtures of zip_file_test.cpp with programs nobody on the project wrote
# (Info-ZIP zip, python's zipfile, bsdtar). The test recomputes the member contents.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p src/dir src/emptydir
python3 - <<'PY'
open("src/update.xml", "w").write('<update version="1"/>\n' * 200)
open("src/dir/update.xml", "w").write("nested\n" * 50)
open("src/empty.txt", "w").close()
open("src/bin.dat", "wb").write(bytes(((i * i + 7 * i) >> 3) & 0xFF for i in range(65536)))
PY
touch -d 2020-01-01T00:00:00 src src/* src/dir/*
(cd src && zip -q -X -r ../zip_deflate.zip update.xml dir empty.txt emptydir bin.dat)
(cd src && zip -q -X -0 -r ../zip_store.zip update.xml dir empty.txt emptydir bin.dat)
(cd src && zip -q -X ../zip_comment.zip update.xml && echo "a comment" | zip -q -z ../zip_comment.zip)
(cd src && zip -q -X -Z bzip2 ../zip_bzip2.zip update.xml)
(cd src && python3 -m zipfile -c ../python_zipfile.zip update.xml dir bin.dat)
(cd src && bsdtar --format zip -cf ../bsdtar_descriptor.zip update.xml)
(cd src && zip -q -X ../zip_duplicate.zip update.xml && cp dir/update.xml update.xml && zip -q -X ../zip_duplicate_b.zip update.xml)
python3 - <<'PY'
# Two members of the same name: the later one must win. zip refuses to write that, so join
# the two single-member archives' records by hand.
import struct
def parts(path):
    data = open(path, "rb").read()
    end = data.rindex(b"PK\x05\x06")
    cd_size, cd_off = struct.unpack("<II", data[end + 12:end + 20])
    return data[:cd_off], data[cd_off:cd_off + cd_size]
l1, c1 = parts("zip_duplicate.zip")
l2, c2 = parts("zip_duplicate_b.zip")
c2 = bytearray(c2)
struct.pack_into("<I", c2, 42, struct.unpack_from("<I", c2, 42)[0] + len(l1))
cd = c1 + bytes(c2)
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(cd), len(l1) + len(l2), 0)
open("zip_duplicate.zip", "wb").write(l1 + l2 + cd + end)
PY
echo x | zip -q -X zip_stdin.zip -
cp zip_deflate.zip zip_store.zip zip_comment.zip zip_bzip2.zip python_zipfile.zip \
   bsdtar_descriptor.zip zip_duplicate.zip zip_stdin.zip "$here/"
