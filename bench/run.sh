#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures scan, removal, start-up and memory, each against a baseline taken
# in the same run and timed the same way (these machines are shared and
# noisy: ratios, not times). bench/README.md says what each figure means.
#
#   bench/run.sh            build in Release (into $BENCH_BUILD, default
#                           build-bench) and run at full size
#   bench/run.sh --smoke BENCH BARE
#                           a tiny run of the given programs, for CI
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "--smoke" ]; then
    bench=$(realpath "$2") bare=$(realpath "$3") files=200 big=600 small=60 trash_files=50
    startup_files=50 preview_mb=1 cold_files=12 runs=1 question_lines=600 looks_files=200
    card_looks_files=20 listing_pairs=60 card_pairs=60
else
    build=${BENCH_BUILD:-$root/build-bench}
    "$root/scripts/setup.sh" bench
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF \
        -DVANTOREL_BENCH=ON >/dev/null
    cmake --build "$build" --target vantorel_bench bare_window >/dev/null
    bench=$build/bench/vantorel_bench bare=$build/bench/bare_window
    files=100000 big=300000 small=30000 trash_files=10000 startup_files=10000 preview_mb=25
    cold_files=100 question_lines=1000000 looks_files=50000 card_looks_files=1000
    listing_pairs=3000 card_pairs=3000
    runs=${BENCH_RUNS:-7}
fi
if ! command -v gio >/dev/null; then
    echo "SKIP: gio is missing (libglib2.0-bin), the trash's baseline"
    # CTest's skip code for the smoke run; a full run cannot go on without it.
    [ "${1:-}" = "--smoke" ] && exit 77
    exit 1
fi

# Data on the same disk as /tmp; a home of our own, so no real trash is touched.
data=$(mktemp -d /tmp/vantorel-bench.XXXXXX)
# The card the looks are timed on (below): served from a throttled group of its own.
card_group=/sys/fs/cgroup/blkio/vantorel-bench-$$
card_cleanup() {
    mountpoint -q "$data/card" 2>/dev/null && { umount "$data/card" || umount -l "$data/card"; }
    [ -d "$card_group" ] && { sleep 0.2; rmdir "$card_group" 2>/dev/null; }
    [ -f "$data/card.loop" ] && losetup -d "$(cat "$data/card.loop")" 2>/dev/null
    rm -f "$data/card.loop" "$data/card.img"
}
trap '[ -z "${x11_pid:-}" ] || kill "$x11_pid" 2>/dev/null || true; card_cleanup; rm -rf "$data"' EXIT
export HOME=$data/home XDG_DATA_HOME=$data/home/.local/share QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$data/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

value() { awk -v k="$1:" '$1 == k {print $2}'; }
median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
now_ms() { echo $(($(date +%s%N) / 1000)) | awk '{printf "%.3f\n", $1 / 1000}'; }
# Milliseconds a whole command takes, from before its process starts to after it ends.
process_ms() {
    local start end
    start=$(now_ms)
    "$@" >/dev/null || { echo "failed: $*" >&2; return 1; }
    end=$(now_ms)
    awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}
declare -A raw

# The scan: in-process against a bare listing, in the window against a bare
# listing plus a bare text box taking the same text.
window_scan() { # FOLDER INI: the window's scan time, checking the lines it listed
    local out lines
    out=$("$bench" window-scan "$1" "$2")
    lines=$(echo "$out" | value memo_lines)
    [ "${lines%.*}" = "$3" ] || { echo "window scan listed $lines lines, not $3" >&2; exit 1; }
    echo "$out"
}
"$bench" make-shoot "$data/shoot" "$files"
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$data/shoot" >"$data/scan.ini"
"$bench" listing "$data/shoot" >/dev/null # warm the folder cache
scan_turn() { # one run of each case named, in that order
    local what out
    for what in "$@"; do
        case $what in
        listing | scan | text_floor)
            raw[$what]+="$("$bench" "${what/_/-}" "$data/shoot" | value "${what}_ms") "
            ;;
        window_scan)
            out=$(window_scan "$data/shoot" "$data/scan.ini" $((files / 2)))
            raw[window_scan]+="$(echo "$out" | value window_scan_ms) "
            raw[rss]+="$(echo "$out" | value peak_rss_mb) "
            ;;
        esac
    done
}
# By turns, each baseline beside what it is held against and first every other
# turn, so a slow spell of the machine falls on both sides alike.
for i in $(seq "$runs"); do
    if [ $((i % 2)) = 1 ]; then
        scan_turn listing scan text_floor window_scan
    else
        scan_turn window_scan text_floor scan listing
    fi
done

# Growth: time per file of a scan ten times as large, against the small one.
for size in "$small" "$big"; do
    "$bench" make-shoot "$data/shoot$size" "$size"
    "$bench" listing "$data/shoot$size" >/dev/null
done
for i in $(seq "$runs"); do
    sizes=("$small" "$big")
    [ $((i % 2)) = 1 ] || sizes=("$big" "$small")
    for size in "${sizes[@]}"; do
        raw[scan$size]+="$("$bench" scan "$data/shoot$size" | value scan_ms) "
    done
done
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$data/shoot$big" >"$data/big.ini"
raw[rss_big]=$(window_scan "$data/shoot$big" "$data/big.ini" $((big / 2)) | value peak_rss_mb)
rm -rf "$data/shoot$small" "$data/shoot$big"

# Memory at the question: a list of a million lines (every RAW file of a JPG
# folder without pictures), 删 吧 pressed, answered no.
"$bench" make-files "$data/question/RAW" "$question_lines"
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$data/question" >"$data/question.ini"
out=$("$bench" window-confirm "$data/question" "$data/question.ini" 1000)
[ "$(echo "$out" | value confirm_files)" = "$question_lines.000" ] ||
    { echo "the question counted $(echo "$out" | value confirm_files) files, not $question_lines" >&2; exit 1; }
raw[question_rss]=$(echo "$out" | value rss_at_question_mb)
rm -rf "$data/question"

# The trash: both as whole processes, handed the same list of names, each run
# into an empty home trash of its own; by turns, either first every other turn.
for i in $(seq "$runs"); do
    whos=(ours gio)
    [ $((i % 2)) = 1 ] || whos=(gio ours)
    for who in "${whos[@]}"; do
        "$bench" make-files "$data/$who$i" "$trash_files"
        (cd "$data/$who$i" && ls >"$data/names")
        export HOME=$data/home-$who$i XDG_DATA_HOME=$data/home-$who$i/.local/share
        mkdir -p "$XDG_DATA_HOME"
        if [ "$who" = ours ]; then command=("$bench" trash); else command=(gio trash); fi
        raw[trash_$who]+="$(cd "$data/$who$i" &&
            process_ms xargs -d '\n' -a "$data/names" "${command[@]}") "
        export HOME=$data/home XDG_DATA_HOME=$data/home/.local/share
        left=$(find "$data/$who$i" -name '*.CR2' | wc -l)
        [ "$left" = 0 ] || { echo "$who: $left files were not trashed" >&2; exit 1; }
    done
done

# Start-up: both from the process's start to the first paint of the window.
"$bench" make-files "$data/startup" "$startup_files"
for f in "$data"/startup/*.CR2; do mv "$f" "${f%.CR2}.JPG"; done 2>/dev/null
printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$data/startup" >"$data/startup.ini"
# Cold too: the page cache emptied before each, so that both load their
# libraries, fonts and the folder from the disk (root only).
cold_startup=yes
# And on an X server of their own, where Xvfb is here: there a window is
# first drawn when the server exposes it, and what has come in by then (in
# these runs, the folder's read and the lists filled from it) is done before,
# as on a desktop. The desktop the run was started from is left out, and one
# untimed start of each on the server checks that it works and warms it.
temperatures=(warm cold)
x11_env=()
if [ "${1:-}" != "--smoke" ] && command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$data/x11" \
        >/dev/null 2>&1 &
    x11_pid=$!
    for _ in $(seq 100); do [ -s "$data/x11" ] && break; sleep 0.05; done
    x11_env=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u QT_QPA_PLATFORMTHEME
        QT_QPA_PLATFORM=xcb DISPLAY=":$(head -n 1 "$data/x11")")
    if [ -s "$data/x11" ] && timeout 60 "${x11_env[@]}" "$bare" >/dev/null 2>&1 &&
        timeout 60 "${x11_env[@]}" "$bench" startup "$data/startup.ini" >/dev/null 2>&1; then
        temperatures+=(x11)
    fi
fi
for temperature in "${temperatures[@]}"; do
    for i in $(seq "$runs"); do
        whats=(startup bare)
        [ $((i % 2)) = 1 ] || whats=(bare startup)
        for what in "${whats[@]}"; do
            # Each ends at its first paint; one that never paints fails the run.
            command=("$bare")
            [ "$what" = bare ] || command=("$bench" startup "$data/startup.ini")
            key=$what
            if [ "$temperature" = cold ]; then
                key=${what}_cold
                sync
                echo 3 2>/dev/null >/proc/sys/vm/drop_caches || { cold_startup=; break 2; }
            elif [ "$temperature" = x11 ]; then
                key=${what}_x11
                command=("${x11_env[@]}" "${command[@]}")
            fi
            raw[$key]+="$(process_ms timeout 60 "${command[@]}") "
        done
    done
done

if [ -n "${x11_pid:-}" ]; then
    kill "$x11_pid" 2>/dev/null || true
    wait "$x11_pid" 2>/dev/null || true
    x11_pid=
fi

# The picture panel: the median of 20 cursor moves, each to a file not read before.
raw[preview]=$("$bench" preview "$data/preview" "$preview_mb" | value preview_ms)
rm -rf "$data/preview"
# Cold previews (the page cache emptied where the run is root's): what one
# reads against the preview's size, the time against exiv2's own, and Down
# held over the files. Twice, the figures of both runs shown.
for run in 1 2; do
    "$bench" preview-cold "$data/cold" "$cold_files" "$preview_mb" >"$data/cold$run.txt"
done
rm -rf "$data/cold"
cold() { echo "$(value "$1" <"$data/cold1.txt") $(value "$1" <"$data/cold2.txt")"; }

# How each listed file was shot, read behind the list after a scan: CR3
# files (a real EOS R6 file's metadata boxes) warm on this disk, and cold
# from an exFAT card through FUSE on a loop device read at 40 MB/s (the
# blkio controller throttles the card's server; root only).
sample=$root/tests/data/Canon-R6-pruned.CR3
"$bench" make-cr3s "$data/looks/RAW" "$looks_files" "$sample"
"$bench" looks "$data/looks" CR3 >/dev/null
for _ in $(seq "$runs"); do
    out=$("$bench" looks "$data/looks" CR3)
    [ "$(echo "$out" | value looks_raw_only)" = "$looks_files.000" ] ||
        { echo "the looks found $(echo "$out" | value looks_raw_only) RAW-only files" >&2; exit 1; }
    raw[looks_warm]+="$(echo "$out" | value looks_ms) "
done
raw[looks_kb]=$(echo "$out" | value looks_kb_per_file)
rm -rf "$data/looks"
card_looks() { # the cold figures, or why there are none
    local image=$data/card.img card=$data/card loop cg=$card_group dev major minor
    for tool in losetup mkfs.exfat mount.exfat-fuse; do
        command -v "$tool" >/dev/null || { echo "no $tool"; return; }
    done
    [ "$(id -u)" = 0 ] && [ -d /sys/fs/cgroup/blkio ] || { echo "not root, or no blkio controller"; return; }
    truncate -s $((card_looks_files * 40 / 1024 + 32))M "$image"
    mkfs.exfat -L CARD "$image" >/dev/null 2>&1 || { echo "mkfs.exfat failed"; return; }
    loop=$(losetup -f --show "$image" 2>/dev/null) || { echo "no loop device"; return; }
    echo "$loop" >"$data/card.loop"
    mkdir -p "$card"
    mount.exfat-fuse "$loop" "$card" >/dev/null 2>&1 || { echo "FUSE refused"; return; }
    "$bench" make-cr3s "$card/DCIM/100CANON" "$card_looks_files" "$sample"
    umount "$card"
    read -r major minor < <(stat -c '%t %T' "$loop")
    dev=$((16#$major)):$((16#$minor))
    mkdir "$cg" && echo "$dev $((40 * 1024 * 1024))" >"$cg/blkio.throttle.read_bps_device" ||
        { echo "the card cannot be throttled"; return; }
    (echo "$BASHPID" >"$cg/tasks" && exec mount.exfat-fuse -o ro "$loop" "$card" >/dev/null 2>&1) ||
        { echo "FUSE refused"; return; }
    for _ in 1 2 3; do
        "$bench" looks "$card/DCIM/100CANON" CR3 cold | value looks_ms
    done | tr '\n' ' '
}
raw[looks_card]=$(card_looks)
card_cleanup

# Listings per folder in each layout, and the scan on a FAT card (bench/listings.sh).
listing_figures=$("$root/bench/listings.sh" "$bench" "$listing_pairs" "$card_pairs")

m() { echo "${raw[$1]}" | tr ' ' '\n' | grep . | median; }
least() { echo "${raw[$1]}" | tr ' ' '\n' | grep . | sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f\n", a / b}'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN {print a + b}'; }
# The times of each turn side by side: A's over B's, or over B's and C's added.
turns() {
    local -a a b c=()
    local i
    read -ra a <<<"${raw[$1]}"
    read -ra b <<<"${raw[$2]}"
    [ -n "${3:-}" ] && read -ra c <<<"${raw[$3]}"
    for i in "${!a[@]}"; do
        printf '%s/%s ' "${a[i]}" "$(sum "${b[i]}" "${c[i]:-0}")"
    done
}
# NAME MEDIAN_RATIO MIN_RATIO WHAT_OVER_WHAT TURNS
figure() { echo "$1: $2   (min $3; runs, $4 ms: ${5% })"; }
floor=$(sum "$(m listing)" "$(m text_floor)")
least_floor=$(sum "$(least listing)" "$(least text_floor)")
figure scan_vs_listing "$(ratio "$(m scan)" "$(m listing)")" \
    "$(ratio "$(least scan)" "$(least listing)")" scan/listing "$(turns scan listing)"
figure window_scan_vs_floor "$(ratio "$(m window_scan)" "$floor")" \
    "$(ratio "$(least window_scan)" "$least_floor")" "window/(listing + text box)" \
    "$(turns window_scan listing text_floor)"
figure trash_vs_gio "$(ratio "$(m trash_ours)" "$(m trash_gio)")" \
    "$(ratio "$(least trash_ours)" "$(least trash_gio)")" ours/gio "$(turns trash_ours trash_gio)"
# NAME KEY_SUFFIX: our start against the bare window's, timed the same way.
startup_figure() {
    figure "$1" "$(ratio "$(m "startup$2")" "$(m "bare$2")")" \
        "$(ratio "$(least "startup$2")" "$(least "bare$2")")" ours/bare \
        "$(turns "startup$2" "bare$2")"
}
startup_figure startup_vs_floor ""
if [ -n "$cold_startup" ]; then
    startup_figure startup_cold_vs_floor _cold
else
    echo "startup_cold_vs_floor: not root, the page cache cannot be emptied"
fi
if [ -n "${raw[startup_x11]:-}" ]; then
    startup_figure startup_x11_vs_floor _x11
else
    echo "startup_x11_vs_floor: not timed (a smoke run, no Xvfb, or none the window starts on)"
fi
per_file() { awk -v t="$1" -v n="$big" -v s="$small" 'BEGIN {print t * n / s}'; }
figure scan_growth "$(ratio "$(m "scan$big")" "$(per_file "$(m "scan$small")")")" \
    "$(ratio "$(least "scan$big")" "$(per_file "$(least "scan$small")")")" "$big/$small" \
    "$(turns "scan$big" "scan$small")"
echo "preview_ms: ${raw[preview]}"
echo "preview_read_ratio: $(cold preview_read_ratio)"
echo "preview_cold_vs_exiv2: $(cold preview_cold_vs_exiv2)"
echo "holddown_wasted_mb: $(cold holddown_wasted_mb)"
echo "looks_ms_at_$looks_files: $(m looks_warm)   (${raw[looks_warm]% }; ${raw[looks_kb]} KB read per file)"
echo "card_looks_ms_at_$card_looks_files: ${raw[looks_card]% }"
echo "peak_rss_mb: $(m rss)"
echo "peak_rss_mb_at_$big: ${raw[rss_big]}"
echo "question_rss_mb_at_$question_lines: ${raw[question_rss]}"
echo "$listing_figures"
echo
echo "medians in ms ($runs runs; $files JPG + $files RAW, growth $small and $big of each," \
    "$trash_files to trash, $startup_files at start, previews of $preview_mb MB files):"
for k in listing scan text_floor window_scan "scan$small" "scan$big" trash_ours trash_gio startup bare \
    startup_cold bare_cold startup_x11 bare_x11; do
    # The cold start-up is timed only where the page cache can be emptied.
    [ -n "${raw[$k]:-}" ] || continue
    echo "  $k: $(m "$k")   (min $(least "$k"); ${raw[$k]% })"
done
