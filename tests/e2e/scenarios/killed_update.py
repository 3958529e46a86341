"""A kill while the launcher unpacks an update, again and again: every installed file is always
the old one or the new one (never torn), the saved description (update.xml) never outlives a run
that did not finish, and the runs that follow, a full check and then a fast one, leave every
listed file byte for byte the build's.

The guest folder holds build A and its saved description. Each round the server serves the build
the folder holds fewer files of (first B, then A when B's files are the more: a new release, a
roll-back), and the launcher ("/fast") is killed at a moment drawn from a seeded random generator
(the seed and the moments are in the test's output): once it has changed a random number of
installed files, and a random part of a block's pause later. The test build stretches the
unpacking (LAUNCHER_TEST_UNPACK_WRITE_PAUSE_MS: a pause before each block written into the install
folder) so that the moments fall inside it; the kill is the prefix's `wineserver -k`, which ends
every program of the prefix at once, as a power cut or the task manager would. Outside
references: the bytes of both builds as python made them, compared with what lies in the folder
after each kill."""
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
# A kill comes once the run changed up to this many installed files...
MOST_CHANGES = 5
# ... and up to two blocks' pauses later.
LATEST_DELAY = 2 * PAUSE_MS / 1000.0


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


def kill_prefix(ctx):
    """wineserver -k: every program of the scenario's prefix ends at once; then its services are
    started again for the next run."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([wine_tools.server(), "-k"], env=ctx.build.env, timeout=60, **quiet)
    subprocess.run([wine_tools.server(), "-w"], env=ctx.build.env, timeout=60, **quiet)
    wine_tools.start_services(ctx.build.launcher, ctx.build.env)


def file_states(ctx):
    """Each listed file's inode, size and time of change: a file written in place or replaced by
    a rename shows as changed."""
    states = {}
    for name in ctx.extra["builds"]["A"][1]["files"]:
        try:
            st = os.stat(ctx.path(name))
            states[name] = (st.st_ino, st.st_size, st.st_mtime_ns)
        except FileNotFoundError:
            states[name] = None
    return states


def killer(ctx, changes, delay):
    """A step while the launcher runs: waits until this run changed more than `changes` installed
    files (or ended), waits `delay` seconds more and kills; notes whether the launcher still ran
    then."""
    def step(process):
        ctx.process = process
        start = file_states(ctx)

        def changed():
            now = file_states(ctx)
            return sum(1 for name in start if now[name] != start[name])
        launcher_run.wait_for(lambda: changed() > changes or process.poll() is not None, 180, step=0.01)
        time.sleep(delay)
        ctx.extra["alive at kill"] = process.poll() is None
        kill_prefix(ctx)
    return step


def fewer_held(held):
    """The build the folder holds fewer files of: serving it leaves the most to do."""
    values = list(held.values())
    return "A" if values.count("A") < values.count("B") else "B"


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
    notes.append((1, "B") + ctx.extra["moment"] + (ctx.extra["alive at kill"], each_file_old_or_new(ctx, 1)))
    for round_no in range(2, KILLS + 1):
        serve(ctx, fewer_held(notes[-1][-1]))
        # The last kill comes at the first changed file: the run never gets to its end, so no
        # description may be left.
        moment = (rng.randint(0, MOST_CHANGES), rng.uniform(0, LATEST_DELAY)) if round_no < KILLS else (0, 0.0)
        launcher_run.run_launcher(ctx.build, ctx.exe, ["/fast"], timeout=180, env=PAUSE,
                                  while_running=killer(ctx, *moment))
        notes.append((round_no, ctx.extra["served"]) + moment + (ctx.extra["alive at kill"],
                                                                 each_file_old_or_new(ctx, round_no)))
    print("kill rounds (seed %d; round, build served, files changed, delay, still running, builds held): %s" % (
        SEED, [(n, served, k, round(d, 3), alive, "".join(sorted(set(h.values()))))
               for n, served, k, d, alive, h in notes]))
    ctx.test.assertTrue(notes[-1][4], "the last kill came after the run ended")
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
    ctx.extra["moment"] = (rng.randint(0, MOST_CHANGES), rng.uniform(0, LATEST_DELAY))
    killer(ctx, *ctx.extra["moment"])(ctx.process)


SCENARIOS = [
    Scenario(
        name="download_killed_while_unpacking_ten_times_then_full_and_fast_runs_install_every_file",
        guest=True, serve="client/", args=["/fast"], test_seams=True, env=PAUSE, faults=[TwoBuilds()],
        steps=[Call(first_round)], after=[Call(killed_rounds_then_full_and_fast)], timeout=180,
        expect=Expect(code=0)),
]
