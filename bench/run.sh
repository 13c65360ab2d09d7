#!/usr/bin/env bash
# Measures scan, removal, start-up and memory, each against a baseline taken
# in the same run (these machines are shared and noisy: ratios, not times).
#
#   bench/run.sh            build in Release (into $BENCH_BUILD, default
#                           build-bench) and run at full size
#   bench/run.sh --smoke BENCH BARE
#                           a tiny run of the given programs, for CI
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--smoke" ]; then
    bench=$2 bare=$3 files=200 trash_files=50 startup_files=50 runs=1
else
    build=${BENCH_BUILD:-$root/build-bench}
    "$root/scripts/setup.sh" bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF >/dev/null
    cmake --build "$build" --target vantorel_bench bare_window >/dev/null
    bench=$build/bench/vantorel_bench bare=$build/bench/bare_window
    files=100000 trash_files=10000 startup_files=10000 runs=${BENCH_RUNS:-7}
fi
if ! command -v gio >/dev/null; then
    echo "SKIP: gio is missing (libglib2.0-bin), the trash's baseline"
    # CTest's skip code for the smoke run; a full run cannot go on without it.
    [ "${1:-}" = "--smoke" ] && exit 77
    exit 1
fi

# Data on the same disk as /tmp; a home of our own, so no real trash is touched.
data=$(mktemp -d /tmp/vantorel-bench.XXXXXX)
trap 'rm -rf "$data"' EXIT
export HOME=$data/home XDG_DATA_HOME=$data/home/.local/share QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$data/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

value() { awk -v k="$1:" '$1 == k {print $2}'; }
median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
now_ms() { echo $(($(date +%s%N) / 1000)) | awk '{printf "%.3f\n", $1 / 1000}'; }
declare -A raw

"$bench" make-shoot "$data/shoot" "$files"
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$data/shoot" >"$data/scan.ini"
"$bench" listing "$data/shoot" >/dev/null # warm the folder cache
for _ in $(seq "$runs"); do
    raw[listing]+="$("$bench" listing "$data/shoot" | value listing_ms) "
    raw[scan]+="$("$bench" scan "$data/shoot" | value scan_ms) "
    out=$("$bench" window-scan "$data/shoot" "$data/scan.ini")
    raw[window_scan]+="$(echo "$out" | value window_scan_ms) "
    raw[rss]+="$(echo "$out" | value peak_rss_mb) "
    lines=$(echo "$out" | value memo_lines); lines=${lines%.*}
    [ "$lines" = "$((files / 2))" ] || { echo "window scan listed $lines lines, not $((files / 2))"; exit 1; }
done

# Each run trashes into an empty home trash of its own, ours and gio's alike.
for i in $(seq "$runs"); do
    "$bench" make-files "$data/ours$i" "$trash_files"
    raw[trash]+="$(HOME=$data/home-ours$i XDG_DATA_HOME=$data/home-ours$i/.local/share \
        "$bench" trash "$data/ours$i" | value trash_ms) "
    "$bench" make-files "$data/gio$i" "$trash_files"
    (cd "$data/gio$i" && export HOME=$data/home-gio$i XDG_DATA_HOME=$data/home-gio$i/.local/share &&
        mkdir -p "$XDG_DATA_HOME" && start=$(now_ms) && ls | xargs -d '\n' gio trash &&
        echo "$start $(now_ms)") | awk '{print $2 - $1}' >"$data/gio_time"
    raw[gio]+="$(cat "$data/gio_time") "
    left=$(ls "$data/ours$i" "$data/gio$i" | grep -c CR2 || true)
    [ "$left" = 0 ] || { echo "$left files were not trashed"; exit 1; }
done

"$bench" make-files "$data/startup" "$startup_files"
for f in "$data"/startup/*.CR2; do mv "$f" "${f%.CR2}.JPG"; done 2>/dev/null
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$data/startup" >"$data/startup.ini"
for _ in $(seq "$runs"); do
    start=$(now_ms); "$bench" startup "$data/startup.ini"; end=$(now_ms)
    raw[startup]+="$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') "
    start=$(now_ms); "$bare"; end=$(now_ms)
    raw[bare]+="$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') "
done

m() { echo "${raw[$1]}" | tr ' ' '\n' | grep . | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f\n", a / b}'; }
echo "scan_vs_listing: $(ratio "$(m scan)" "$(m listing)")"
echo "window_scan_vs_listing: $(ratio "$(m window_scan)" "$(m listing)")"
echo "trash_vs_gio: $(ratio "$(m trash)" "$(m gio)")"
echo "startup_vs_bare_window: $(ratio "$(m startup)" "$(m bare)")"
echo "peak_rss_mb: $(m rss)"
echo
echo "raw times in ms ($runs runs; $files JPG + $files RAW, $trash_files to trash, $startup_files at start):"
for k in listing scan window_scan trash gio startup bare rss; do echo "  $k: ${raw[$k]}"; done
