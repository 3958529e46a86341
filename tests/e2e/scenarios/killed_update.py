"""A kill while the launcher unpacks an update, again and again: every installed file is always
the old one or the new one (never torn), the saved description (update.xml) never outlives a run
that did not finish, and the runs that follow, a full check and then a fast one, leave every
listed file byte for byte the build's.

The guest folder holds build A and its saved description; the server serves build B, then A,
then B again... (a new release, a roll-back), each time the launcher ("/fast") is killed at a
moment drawn from a seeded random generator (the seed is in the test's output). The test build
stretches the unpacking (LAUNCHER_TEST_UNPACK_WRITE_PAUSE_MS: a pause before each block written
into the install folder) so that the moments fall inside it; the kill is the prefix's
`wineserver -k`, which ends every program of the prefix at once, as a power cut or the task
manager would. Outside references: the bytes of both builds as python made them, compared with
what lies in the folder after each kill."""
import os
import random
import shutil
import subprocess
import time

from e2e_api import Call, Expect, Fault, Scenario

import launcher_run
import update_server
import wine_tools

PAUSE_MS = 80
PAUSE = {"LAUNCHER_TEST_UNPACK_WRITE_PAUSE_MS": str(PAUSE_MS)}
SEED = 38150
KILLS = 10
# A kill comes at most this long after the run's first pack went to the unpacker: less than the
# pauses of the smallest unpacking a run can have (data.rar alone: 6 blocks).
LATEST_KILL = 0.3


def build_files(tag):
    """The packs of one build: entries of one to two 1 MiB blocks, so a kill can come between
    the blocks of a file; the empty file is the same in every build."""
    rng = random.Random(tag)

    def data(size):
        return rng.randbytes(size)
    return {
        "client.zip": {
            "game.exe": data(1500000),
            "data\\level1.dat": data(1300000),
            "data\\level2.dat": data(1600000),
            "data\\level3.dat": data(1100000),
            "data\\textures.pak": data(1700000),
            "data\\sounds.pak": data(1200000),
            "readme.txt": ("Build %s.\r\n" % tag).encode(),
            "data\\empty.txt": b"",
        },
        "data.rar": {
            "data\\music.ogg": data(1400000),
            "data\\voices\\en.dat": data(1250000),
            "data\\voices\\de.dat": data(1050000),
        },
    }


class TwoBuilds(Fault):
    """Builds A and B made once (folders "build-A" and "build-B" beside the server's); the guest
    folder holds A whole with its saved description, and the server serves B."""

    def prepare(self, ctx):
        ctx.extra["builds"] = {}
        for tag in ("A", "B"):
            folder = os.path.join(ctx.root, "build-" + tag)
            facts = update_server.make_build(folder, launcher=ctx.exe, files=build_files(tag))
            facts["files"] = {name: data for pack in build_files(tag).values() for name, data in pack.items()}
            ctx.extra["builds"][tag] = (folder, facts)
        _, a = ctx.extra["builds"]["A"]
        for name, data in a["files"].items():
            path = ctx.path(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        with open(ctx.path("update.xml"), "wb") as f:
            f.write(a["update_xml"].encode("utf-8"))
        serve(ctx, "B")


def serve(ctx, tag):
    """The server's files become build `tag`'s (nginx serves whatever lies in its www)."""
    folder, facts = ctx.extra["builds"][tag]
    www = os.path.join(ctx.server.folder, "www")
    shutil.rmtree(www)
    shutil.copytree(os.path.join(folder, "www"), www)
    ctx.server.build = facts
    ctx.extra["served"] = tag


def new_logs(ctx, before):
    text = ""
    for p in launcher_run.launcher_logs(ctx.folder):
        if p not in before:
            with open(p, "rb") as f:
                text += f.read().decode("utf-8", "replace")
    return text


def kill_prefix(ctx):
    """wineserver -k: every program of the scenario's prefix ends at once; then its services are
    started again for the next run."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([wine_tools.server(), "-k"], env=ctx.build.env, timeout=60, **quiet)
    subprocess.run([wine_tools.server(), "-w"], env=ctx.build.env, timeout=60, **quiet)
    wine_tools.start_services(ctx.build.launcher, ctx.build.env)


def killer(ctx, delay, before):
    """A step while the launcher runs: waits until this run handed its first pack to the
    unpacker, waits `delay` seconds more and kills; notes whether the launcher still ran then."""
    def step(process):
        ctx.process = process
        handed = lambda: "Add task for unpacker: " in new_logs(ctx, before)  # noqa: E731
        ended = lambda: process.poll() is not None  # noqa: E731
        ctx.test.assertTrue(launcher_run.wait_for(lambda: handed() or ended(), 120, step=0.01),
                            "no pack went to the unpacker:\n" + new_logs(ctx, before)[-3000:])
        time.sleep(delay)
        ctx.extra["alive at kill"] = process.poll() is None
        kill_prefix(ctx)
    return step


def folder_bytes(ctx, name):
    with open(ctx.path(name), "rb") as f:
        return f.read()


def each_file_old_or_new(ctx, round_no):
    """After a kill: every file is whole, build A's or build B's, and a saved description names
    a build the folder holds whole."""
    a = ctx.extra["builds"]["A"][1]
    b = ctx.extra["builds"]["B"][1]
    held = {}
    for name in a["files"]:
        data = folder_bytes(ctx, name)
        held[name] = "A" if data == a["files"][name] else "B" if data == b["files"][name] else None
        ctx.test.assertIsNotNone(held[name], "round %d: %s is torn (%d bytes)" % (round_no, name, len(data)))
    if os.path.exists(ctx.path("update.xml")):
        saved = folder_bytes(ctx, "update.xml").decode("utf-8")
        tag = "A" if saved == a["update_xml"] else "B" if saved == b["update_xml"] else None
        ctx.test.assertIsNotNone(tag, "round %d: update.xml is torn" % round_no)
        # A "/fast" check trusts the saved description instead of the files.
        ctx.test.assertEqual(set(held.values()), {tag}, "round %d: update.xml says %s, the folder holds %s" % (
            round_no, tag, sorted(held.items())))
    return held


def leftovers(ctx):
    found = []
    for top, _, names in os.walk(ctx.folder):
        found += [os.path.join(top, n) for n in names if n.endswith(".unpacking~")]
    return found


def killed_rounds_then_full_and_fast(ctx):
    """Round 1 was the scenario's own run; rounds 2..KILLS are started here, each serving the
    other build than the round before (the server's build alternates from B, then A, ...). Then
    build B is served, and a run follows that must read every file (the kills left no saved
    description) and then a fast one; every file ends byte for byte B's."""
    rng = ctx.extra["rng"]
    notes = ctx.extra["notes"]
    notes.append((1, "B", ctx.extra["delay"], ctx.extra["alive at kill"], each_file_old_or_new(ctx, 1)))
    for round_no in range(2, KILLS + 1):
        serve(ctx, "A" if ctx.extra["served"] == "B" else "B")
        # The last kill comes at once: the run never gets to its end, so no description is saved.
        delay = rng.uniform(0, LATEST_KILL) if round_no < KILLS else 0.0
        before = set(launcher_run.launcher_logs(ctx.folder))
        launcher_run.run_launcher(ctx.build, ctx.exe, ["/fast"], timeout=180, env=PAUSE,
                                  while_running=killer(ctx, delay, before))
        notes.append((round_no, ctx.extra["served"], delay, ctx.extra["alive at kill"],
                      each_file_old_or_new(ctx, round_no)))
    print("kill rounds (seed %d): %s" % (SEED, [(n, served, round(d, 3), alive, "".join(sorted(set(h.values()))))
                                                 for n, served, d, alive, h in notes]))
    ctx.test.assertTrue(notes[-1][3], "the last kill came after the run ended")
    ctx.test.assertFalse(os.path.exists(ctx.path("update.xml")),
                         "a killed update left a saved description the next fast check would trust")

    serve(ctx, "B")
    runs = []
    for kind in ("full", "fast"):
        run = launcher_run.run_launcher(ctx.build, ctx.exe, ["/fast"], timeout=180, env=PAUSE)
        ctx.test.assertEqual(run.code, 0, run.log[-3000:])
        ctx.test.assertIn("Init check thread", run.log)
        ctx.test.assertEqual("Init check thread (fast mode)" in run.log, kind == "fast", run.log[-3000:])
        ctx.test.assertIn("Fast update finished .. OK", run.log)
        every_file_is_b(ctx, kind)
        runs.append(run)
    ctx.test.assertIn("Finish unpack thread .. OK", runs[0].log)
    ctx.test.assertNotIn("Add task for unpacker", runs[1].log, "the fast run found nothing to do")
    ctx.run = runs[-1]


def every_file_is_b(ctx, kind):
    b = ctx.extra["builds"]["B"][1]
    for name, data in b["files"].items():
        ctx.test.assertTrue(folder_bytes(ctx, name) == data, "%s run: %s differs from build B's" % (kind, name))
    ctx.test.assertEqual(folder_bytes(ctx, "update.xml").decode("utf-8"), b["update_xml"])
    ctx.test.assertEqual(leftovers(ctx), [], kind + " run")
    ctx.test.assertFalse(os.path.exists(ctx.path("tmp")), kind + " run")


def first_round(ctx):
    rng = ctx.extra["rng"] = random.Random(SEED)
    ctx.extra["notes"] = []
    ctx.extra["delay"] = rng.uniform(0, LATEST_KILL)
    killer(ctx, ctx.extra["delay"], ctx._logs_before)(ctx.process)


SCENARIOS = [
    Scenario(
        name="download_killed_while_unpacking_ten_times_then_full_and_fast_runs_install_every_file",
        guest=True, serve="client/", args=["/fast"], test_seams=True, env=PAUSE, faults=[TwoBuilds()],
        steps=[Call(first_round)], after=[Call(killed_rounds_then_full_and_fast)], timeout=180,
        expect=Expect(code=0)),
]
