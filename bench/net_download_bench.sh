#!/usr/bin/env bash
# CDownloader (Windows build, under Wine) against curl, downloading the same 256 MiB file from the
# same nginx on loopback in one run.  Usage: net_download_bench.sh path/to/bench_net_download.exe
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=$1
export NET_SERVERS_HUGE_MB=256
exec python3 "$root/tests/net/net_servers.py" bash -c '
    set -euo pipefail
    url="http://127.0.0.1:$NET_TEST_PORT_NGINX/files/huge.bin"
    best=
    for i in 1 2 3; do
        t=$(curl -s -o /dev/null -w "%{time_total}" "$url")
        best=$(python3 -c "import sys; a=[float(x) for x in sys.argv[1:] if x]; print(min(a))" $t $best)
    done
    export NET_BENCH_CURL_SECONDS=$best
    export NET_BENCH_SIZE=$((256 * 1024 * 1024))
    "$0/scripts/wine-run.sh" "$1"
' "$root" "$exe"
