#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How often a scan reads each folder, in each layout of a shoot, and a scan
# on a FAT card through FUSE against a bare listing of the same folder.
# Called by bench/run.sh; alone: bench/listings.sh BENCH [PAIRS] [CARD_PAIRS]
#
#   listings_per_folder_<layout>: the most listings of any one folder in one
#       scan (a listing: getdents64 read on to its end), with the getdents64
#       calls of the scan and of `ls -f` of the same folders beside it
#   card_scan_vs_listing_warm / _cold: the scan of CARD_PAIRS pairs beside each
#       other on the card, in process, against a bare readdir of the folder
#       in process (what `ls -f` does), by turns: the ratio of the medians of
#       nine, then of the minimums (`min`), which the target is held to
#   card_window_scan_vs_listing_warm / _cold: the same for 删了哦 in the real
#       window (offscreen), from the press; it has shown the folder first, as
#       a user's has, and cold, the caches are emptied again after that
set -euo pipefail
bench=$(realpath "$1")
pairs=${2:-3000}
card_pairs=${3:-3000}
# Turns of the card's figures: each a few milliseconds against the card
# server's and the machine's moods, so more of them than elsewhere.
card_turns=${VANTOREL_CARD_TURNS:-9}
data=$(mktemp -d /tmp/vantorel-listings.XXXXXX)
server=
cleanup() {
    if [ -n "$server" ]; then
        umount "$data/card" 2>/dev/null || umount -l "$data/card" 2>/dev/null || true
        # Lazily unmounted, fusefat may stay: it is ours.
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$data"
}
trap cleanup EXIT
export HOME=$data/home XDG_DATA_HOME=$data/home/.local/share QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$data/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

value() { awk -v k="$1:" '$1 == k {print $2}'; }
median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
least() { sort -g | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f\n", a / b}'; }

# JPG_FOLDER RAW_FOLDER: PAIRS RAW files, three of four with a JPG twin,
# numbered with `digits` digits (5 unless set).
make_layout() {
    local d=${digits:-5}
    mkdir -p "$1" "$2"
    (
        cd "$1"
        seq -f "IMG_%0${d}g.JPG" 1 "$pairs" | awk 'NR % 4' | xargs touch
        mkdir -p MISC
    )
    (cd "$2" && seq -f "IMG_%0${d}g.CR2" 1 "$pairs" | xargs touch)
}

# LAYOUT JPG_FOLDER RAW_FOLDER
listings() {
    local trace=$data/$1.strace most=0 calls=0 ls_calls=0 n folders
    folders=("$2")
    [ "$3" != "$2" ] && [ -d "$3" ] && folders+=("$3")
    # LeakSanitizer, where the bench is built with it, cannot run under ptrace.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -qq -y -e trace=getdents64 -o "$trace" "$bench" scan "$2" >/dev/null
    for folder in "${folders[@]}"; do
        n=$(grep -cF "<$folder>, " "$trace" | tr -d ' ' || true)
        calls=$((calls + n))
        # A listing reads until getdents64 gives nothing more.
        n=$(grep -F "<$folder>, " "$trace" | grep -c ') = 0$' || true)
        [ "$n" -gt "$most" ] && most=$n
    done
    strace -f -qq -c -e trace=getdents64 -o "$trace.ls" ls -f "${folders[@]}" >/dev/null
    ls_calls=$(awk '$NF == "getdents64" {print $4}' "$trace.ls")
    echo "listings_per_folder_$1: $most   (getdents64: $calls; ls -f: ${ls_calls:-?})"
}

if command -v strace >/dev/null; then
    make_layout "$data/subfolder" "$data/subfolder/RAW"
    listings subfolder "$data/subfolder" "$data/subfolder/RAW"
    make_layout "$data/beside/DCIM/100CANON" "$data/beside/DCIM/100CANON"
    listings beside "$data/beside/DCIM/100CANON" "$data/beside/DCIM/100CANON"
    make_layout "$data/lowercase" "$data/lowercase/raw"
    listings lowercase "$data/lowercase" "$data/lowercase/raw"
    mkdir -p "$data/none"
    (cd "$data/none" && seq -f 'IMG_%05g.JPG' 1 "$pairs" | xargs touch)
    listings none "$data/none" "$data/none/RAW"
else
    echo "listings_per_folder: no strace"
fi

# The card: a FAT image served by fusefat, as cameras' cards come to many desktops.
card_figures() {
    local card=$data/card folder=$data/card/DCIM/100CANON image=$data/card.img i
    for tool in fusefat mkfs.vfat mcopy mountpoint; do
        command -v "$tool" >/dev/null || { echo "card_scan_vs_listing: no $tool"; return; }
    done
    truncate -s 64M "$image"
    mkfs.vfat -n CARD "$image" >/dev/null
    # Written into the image by mtools (fusefat takes far longer to make
    # thousands of files), with a camera's own 8.3 names: a long name costs
    # mtools a search for its short one, 3,000 pairs ten minutes.
    pairs=$card_pairs digits=4 make_layout "$data/made/100CANON" "$data/made/100CANON"
    mmd -i "$image" ::DCIM
    mcopy -s -i "$image" "$data/made/100CANON" ::DCIM/
    rm -rf "$data/made"
    mkdir -p "$card"
    printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$folder" >"$data/card.ini"
    fusefat -f -o ro "$image" "$card" >/dev/null 2>&1 &
    server=$!
    for i in $(seq 50); do mountpoint -q "$card" && break; sleep 0.1; done
    mountpoint -q "$card" || { echo "card_scan_vs_listing: FUSE refused"; return; }
    local -A raw=()
    # The programs' own files read again after the caches are emptied, so
    # that cold is the card alone.
    mkdir -p "$data/warmup/RAW"
    printf '[Setting]\npath1=%s\nFileType1=CR2\n' "$data/warmup" >"$data/warmup.ini"
    for temperature in warm cold; do
        for turn in $(seq "$card_turns"); do
            whats=(listing scan window_scan)
            [ $((turn % 2)) = 1 ] || whats=(window_scan scan listing)
            for what in "${whats[@]}"; do
                # Cold: the kernel's caches of the card and of its image emptied (root only).
                if [ "$temperature" = cold ]; then
                    sync
                    echo 3 >/proc/sys/vm/drop_caches 2>/dev/null ||
                        { echo "card_scan_vs_listing_cold: not root"; continue 3; }
                    "$bench" window-scan "$data/warmup" "$data/warmup.ini" >/dev/null
                fi
                if [ "$what" = window_scan ]; then
                    # Cold again once the window has shown the folder.
                    cold=
                    [ "$temperature" = cold ] && cold=cold
                    raw[$what$temperature]+="$("$bench" window-scan "$folder" "$data/card.ini" \
                        $cold | value window_scan_ms) "
                elif [ "$what" = listing ]; then
                    # The camera's folder alone: it has no RAW folder to list.
                    raw[$what$temperature]+="$("$bench" folder-listing "$folder" | value listing_ms) "
                else
                    raw[$what$temperature]+="$("$bench" scan "$folder" | value scan_ms) "
                fi
            done
        done
        m() { echo "${raw[$1]}" | tr ' ' '\n' | grep . | median; }
        lm() { echo "${raw[$1]}" | tr ' ' '\n' | grep . | least; }
        for what in scan window_scan; do
            echo "card_${what}_vs_listing_$temperature:" \
                "$(ratio "$(m "$what$temperature")" "$(m "listing$temperature")")" \
                "  (min $(ratio "$(lm "$what$temperature")" "$(lm "listing$temperature")");" \
                "ms: ${what/_/ } ${raw[$what$temperature]% }; listing ${raw[listing$temperature]% })"
        done
    done
}
card_figures
