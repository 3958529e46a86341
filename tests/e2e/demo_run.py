#!/usr/bin/env python3
"""The demo's launcher run: a guest folder (guest.dat + Launcher.exe with the sample theme of the
end-to-end runs) started without arguments against the local update server. Prints the
launcher's log and the server's requests, then closes the launcher.

  demo_run.py BUILD_DIR      (build/win32 or build/win64; WINEPREFIX chooses the prefix)
"""
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402


def main():
    build_dir = os.path.abspath(sys.argv[1])
    source = os.path.dirname(os.path.dirname(HERE))
    e2e = os.path.join(build_dir, "tests", "e2e")
    build = launcher_run.Build(os.path.join(build_dir, "launcher", "Launcher.exe"),
                               os.path.join(e2e, "set_resource.exe"), os.path.join(e2e, "forge_messages.exe"),
                               os.path.join(e2e, "close_boxes.exe"), os.path.join(source, "scripts", "wine-run.sh"))
    root = tempfile.mkdtemp(prefix="demo_", dir=build.drive_c())
    guest = os.path.join(root, "guest")
    exe, _ = launcher_run.prepare_launcher(build, guest, guest=True)
    with update_server.UpdateServer(os.path.join(root, "server"), launcher=exe) as server:
        print("local update server:", server.url)
        launcher_run.fill_placeholders(exe, server.url, server.url + "client/")

        def close(process):
            launcher_run.wait_for(lambda: any(r[0].startswith("GET /client/update.rxml")
                                              for r in server.access_log()), 90)
            time.sleep(3)
            launcher_run.forge(build, exe)

        run = launcher_run.run_launcher(build, exe, [], timeout=180, while_running=close)
        print("== server requests")
        for row in server.access_log():
            print("  " + " | ".join(row))
    print("== launcher log (exit code %d)" % run.code)
    print(run.log)
    print("== guest folder:", ", ".join(sorted(os.listdir(guest))))
    return 0 if run.code == 0 and "Server info ready" in run.log else 1


if __name__ == "__main__":
    sys.exit(main())
