#!/usr/bin/env python3
"""Runs the sed stand-in and GNU sed on the same table of scripts and inputs; outputs must agree.

A second table holds commands the stand-in refuses (writing other files, running programs,
names outside the current folder): it must fail and leave every file as it was.
A third holds inputs that fail while being read and outputs that cannot be written: both programs
must fail with the same exit code, and a file edited in place must be left as it was.
"""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile

# (arguments, input text); the input is given on stdin and, for -i cases, in the file "f.txt".
SAME_OUTPUT = [
    (["s/a/b/"], "aaa\nbab\n"),
    (["s/a/b/g"], "aaa\nbab\n"),
    (["s/a/b/2"], "aaaa\nxa\n"),
    (["s/a/b/2g"], "aaaa\nxa\n"),
    (["s/a/X/3"], "a a a a\n"),
    (["s/x*/-/g"], "abc\n"),
    (["s/a*/x/g"], "baaac\n"),
    (["s/b*/x/2"], "abc\n"),
    (["s/^/>/"], "one\ntwo\n"),
    (["s/$/</"], "one\ntwo\n"),
    (["s/^a/X/g"], "aaa\n"),
    (["s/.*/[&]/"], "hello world\n"),
    (["s/\\(key\\)=\\(.*\\)/\\2=\\1/"], "key=value\nother\n"),
    (["s/[0-9]\\+/N/g"], "a1 b22 c333\n"),
    (["s/ab\\?c/X/g"], "ac abc abbc\n"),
    (["s/a\\{2,3\\}/X/g"], "a aa aaa aaaa\n"),
    (["s/[[:digit:]][[:alpha:]]/X/g"], "1a 2b cc 33\n"),
    (["s/[^a-c]/_/g"], "abcdef\n"),
    (["s/[]x]/Y/g"], "a]x]\n"),
    (["s/\\./,/g"], "1.5.6\n"),
    (["s/a.c/X/"], "abc a.c\n"),
    (["s|/usr/bin|/opt|"], "/usr/bin/sed\n"),
    (["s,a\\,b,X,"], "a,b\n"),
    (["s/\\//:/g"], "a/b/c\n"),
    (["s/o/0/;s/e/3/"], "hello there\n"),
    (["-e", "s/a/b/", "-e", "s/b/c/"], "ab\n"),
    (["-e", "s/x/y/g", "-e", "s/y/z/2"], "xxx\n"),
    (["s/a/&&/g"], "banana\n"),
    (["s/a/\\&/g"], "banana\n"),
    (["s/n/\\n/"], "one\n"),
    (["s/A/b/I"], "aAa\n"),
    (["s/A/b/gi"], "aAa\n"),
    (["s/\\(a\\)\\(b\\)\\?/[\\1\\2]/g"], "ab a abb\n"),
    (["s/\\(a*\\)*/x/"], "aaab\n"),
    (["s/*/S/g"], "a*b*\n"),
    (["s/a\\|b/X/g"], "a|b\n"),
    (["-n", "s/a/b/p"], "a\nc\na\n"),
    (["-E", "s/(a|b)+/X/g"], "aabbc ab\n"),
    (["-r", "s/([0-9]+)-([0-9]+)/\\2-\\1/"], "10-20\n"),
    (["s/last/LAST/"], "no newline at the last line"),
    (["s/é/e/g"], "café\n"),
    (["s/x/y/"], ""),
    (["s/[a-z]*//g"], "abc123def\n"),
    (["s/\\(foo\\|bar\\)/X/"], "bar\n"),
    (["s/Version=.*/Version=2.0/"], "[Main]\nVersion=1.0\nName=x\n"),
    (["s/\\t/ /g"], "a\tb\n"),
    (["s/a/b/ ; s/b/c/g"], "aab\n"),
    (["s/b\\{2\\}/X/"], "abbb\n"),
    (["s/\\(a\\)\\1/X/g"], "aa a aaa\n"),
    (["s/\\(ab\\)*\\1/X/"], "ababab\n"),
    (["s/a^b/X/"], "a^b\n"),
    (["s/a$b/X/"], "a$b\n"),
    (["s/(a)+{1}|?/X/"], "(a)+{1}|?\n"),
    (["s/\\(^a\\|b$\\)/X/g"], "aab\n"),
]

# Cases where GNU sed itself accepts the script but the stand-in must refuse it.
REFUSED = [
    ["s/a/b/w out.txt", "f.txt"],
    ["-i", "s/a/b/w out.txt", "f.txt"],
    ["s/a/b/e", "f.txt"],
    ["e touch out.txt", "f.txt"],
    ["w out.txt", "f.txt"],
    ["r f.txt", "f.txt"],
    ["-i.bak", "s/a/b/", "f.txt"],
    ["--in-place=.bak", "s/a/b/", "f.txt"],
    ["-i", "s/a/b/", "../outside.txt"],
    ["-i", "s/a/b/", "/tmp/outside.txt"],
    ["-i", "s/a/b/", "C:\\outside.txt"],
    ["-i", "s/a/b/", "sub/../f.txt"],
    ["1d", "f.txt"],
    ["-f", "script.sed", "f.txt"],
]

# (arguments, stdin, stdout), run in a folder holding "f.txt" and "m.txt", a link to
# /proc/self/mem, which opens but fails every read at its start. Stdin "write-only" is a file
# opened for writing only, so reading it fails; "empty" is /dev/null, other texts are piped in.
# Stdout "/dev/full" refuses every write.
IO_ERRORS = [
    (["s/a/b/"], "write-only", "pipe"),
    (["s/a/b/", "m.txt"], "empty", "pipe"),
    (["-i", "s/a/b/", "m.txt"], "empty", "pipe"),
    (["-i", "s/a/b/", "m.txt", "f.txt"], "empty", "pipe"),
    (["s/a/b/"], "a", "/dev/full"),
    (["s/a/b/", "f.txt"], "empty", "/dev/full"),
]


def run(cmd, cwd, stdin, errors=None):
    p = subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=120)
    if errors is not None:
        errors.append(p.stderr.decode("utf-8", "replace"))
    return p.returncode, p.stdout


def snapshot(folder):
    result = {}
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            with open(path, "rb") as h:
                result[os.path.relpath(path, folder)] = h.read()
    return result


def keep_wineserver_running(exe):
    """One wineserver for all the runs of this script, started before the first run.

    Started in the background, it raced the first program, which then could start a server of
    its own that ends 3 s after its last client; a run starting while that server shut down
    failed with no output. The server is now started and ready before any program runs (a
    server already running, as scripts/test.sh keeps one, is left as it is), and it stays 60 s
    after its last client."""
    folder = os.path.dirname(os.path.abspath(exe))
    while folder != "/" and not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        folder = os.path.dirname(folder)
    os.environ.setdefault("WINEPREFIX", os.path.join(folder, "wineprefix"))
    server = "/usr/lib/wine/wineserver64"
    if not os.access(server, os.X_OK):
        server = shutil.which("wineserver")
    if server:
        # The server forks into the background once its socket is ready; this returns then.
        subprocess.run([server, "-p60"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


def run_io_case(prog, work, case_args, stdin_kind, stdout_kind):
    with contextlib.ExitStack() as stack:
        kwargs = {}
        if stdin_kind == "write-only":
            kwargs["stdin"] = stack.enter_context(open(work + "-stdin", "wb"))
        elif stdin_kind == "empty":
            kwargs["stdin"] = subprocess.DEVNULL
        else:
            kwargs["input"] = stdin_kind.encode()
        if stdout_kind == "pipe":
            kwargs["stdout"] = subprocess.PIPE
        else:
            kwargs["stdout"] = stack.enter_context(open(stdout_kind, "wb"))
        p = subprocess.run(prog + case_args, cwd=work, stderr=subprocess.PIPE, timeout=120,
                           **kwargs)
    return p.returncode


def check_io_errors(tmp, gnu, ours):
    failures = 0
    for case_args, stdin_kind, stdout_kind in IO_ERRORS:
        codes = []
        failed = False
        for name, prog in (("gnu", [gnu]), ("ours", ours)):
            work = os.path.join(tmp, "io-" + name)
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            with open(os.path.join(work, "f.txt"), "wb") as h:
                h.write(b"a\n")
            os.symlink("/proc/self/mem", os.path.join(work, "m.txt"))
            before = snapshot_with_links(work)
            codes.append(run_io_case(prog, work, case_args, stdin_kind, stdout_kind))
            after = snapshot_with_links(work)
            if after != before or codes[-1] == 0:
                failed = True
                print("IO ERROR NOT REPORTED (%s)" % name, case_args, stdin_kind, stdout_kind,
                      "exit", codes[-1], "files", after)
        if codes[0] != codes[1]:
            failed = True
            print("IO ERROR EXIT CODE", case_args, "gnu", codes[0], "ours", codes[1])
        failures += failed
    return failures


def snapshot_with_links(folder):
    """Names, kinds and contents of the folder's entries, links not followed."""
    result = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            result[name] = ("link", os.readlink(path))
        else:
            with open(path, "rb") as h:
                result[name] = ("file", h.read())
    return result


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sed", required=True)
    ap.add_argument("--runner", default="")
    args = ap.parse_args()
    if args.runner:
        keep_wineserver_running(args.sed)
    ours = ([os.path.abspath(args.runner)] if args.runner else []) + [os.path.abspath(args.sed)]
    if args.runner:
        # Wine's background processes start with the first program; give them no pipe of ours
        # to hold open, or every later run waits for them.
        subprocess.run(ours + ["s/a/b/"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
    gnu = shutil.which("sed")
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for case_args, text in SAME_OUTPUT:
            data = text.encode("utf-8")
            for in_place in (False, True):
                results = []
                errors = []
                for name, prog in (("gnu", [gnu]), ("ours", ours)):
                    work = os.path.join(tmp, name)
                    shutil.rmtree(work, ignore_errors=True)
                    os.makedirs(work)
                    with open(os.path.join(work, "f.txt"), "wb") as h:
                        h.write(data)
                    if in_place:
                        rc, out = run(prog + ["-i"] + case_args + ["f.txt"], work, b"", errors)
                        with open(os.path.join(work, "f.txt"), "rb") as h:
                            out = h.read()
                    else:
                        rc, out = run(prog + case_args, work, data, errors)
                    results.append((rc == 0, out, sorted(os.listdir(work))))
                if results[0] != results[1]:
                    failures += 1
                    print("MISMATCH", case_args, repr(text), "in-place" if in_place else "stdin")
                    print("  gnu :", results[0], errors[0].strip())
                    print("  ours:", results[1], errors[1].strip())
        for case_args in REFUSED:
            work = os.path.join(tmp, "refused")
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(os.path.join(work, "sub"))
            with open(os.path.join(work, "f.txt"), "wb") as h:
                h.write(b"a\n")
            with open(os.path.join(work, "script.sed"), "wb") as h:
                h.write(b"s/a/b/\n")
            before = snapshot(work)
            outside = os.path.join(tmp, "outside.txt")
            with open(outside, "wb") as h:
                h.write(b"a\n")
            rc, _ = run(ours + case_args, os.path.join(work), b"")
            after = snapshot(work)
            with open(outside, "rb") as h:
                outside_after = h.read()
            if rc == 0 or after != before or outside_after != b"a\n":
                failures += 1
                print("NOT REFUSED", case_args, "exit", rc)
        failures += check_io_errors(tmp, gnu, ours)
    total = len(SAME_OUTPUT) * 2 + len(REFUSED) + len(IO_ERRORS)
    print("%d of %d cases agree" % (total - failures, total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
