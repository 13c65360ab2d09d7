#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installed as a user gets it: builds the Debian package from the build folder,
# unpacks it into a scratch root, checks the package's fields and documents as
# dpkg, man and lintian read them, the menu entry, the metainfo and the icons
# with the desktop's own validators, and starts the installed program as an
# ordinary user, whose settings then go to ~/.config/Vantorel/.
set -uo pipefail
build=${1:?usage: package.sh BUILD_DIR}
id=org.vantorel.Vantorel

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog desktop-file-validate appstreamcli \
    runuser man groff lintian gzip; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh test installs it)"
        exit 77
    fi
done
id -u nobody >/dev/null 2>&1 || { echo "SKIP: no user nobody"; exit 77; }

work=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack did not build a package"; }
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb was made"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "fonts-wqy-microhei" <<<"$depends" || fail "no CJK font in Depends: $depends"
grep -q "libqt6widgets6" <<<"$depends" || fail "Depends not taken from the libraries: $depends"

field() { dpkg-deb -f "$deb" "$1"; }
package=$(field Package) version=$(field Version) arch=$(field Architecture)
maintainer=$(field Maintainer) homepage=$(field Homepage)
# An upstream version and a Debian revision, and the file named by both.
[[ $version =~ ^[0-9][0-9.]*-[1-9][0-9]*$ ]] || fail "Version is not upstream-revision: $version"
[ "$(basename "$deb")" = "${package}_${version}_${arch}.deb" ] ||
    fail "$(basename "$deb") is not named ${package}_${version}_${arch}.deb"
# A name and a mail address with a domain, not the placeholder of old.
[[ $maintainer =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\.[a-z]+\>$ ]] ||
    fail "Maintainer is no name <address>: $maintainer"
case $maintainer in
*localhost* | *localdomain* | "Vantorel <"*) fail "Maintainer is a placeholder: $maintainer" ;;
esac
[[ $homepage =~ ^https://[^/]+/ ]] || fail "Homepage is no web address: $homepage"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no extended Description: $(field Description)"

root=$work/root
dpkg -x "$deb" "$root" || fail "the package does not unpack"
[ -x "$root/usr/bin/Vantorel" ] || fail "no /usr/bin/Vantorel"
program_version=$("$root/usr/bin/Vantorel" --version) || fail "Vantorel --version"
[ "$program_version" = "Vantorel ${version%-*}" ] ||
    fail "the program says \"$program_version\", the package ${version%-*}"

# The changelogs, compressed where Debian keeps them; the latest entry is
# this package, by its maintainer.
doc=$root/usr/share/doc/$package
for file in changelog.Debian.gz changelog.gz; do
    gzip -t "$doc/$file" 2>/dev/null || fail "no $file that gzip reads in $doc"
done
parsed() { dpkg-parsechangelog -l "$doc/changelog.Debian.gz" -S "$1"; }
[ "$(parsed Source)" = "$package" ] || fail "changelog.Debian is for $(parsed Source)"
[ "$(parsed Version)" = "$version" ] || fail "changelog.Debian says $(parsed Version), not $version"
[ "$(parsed Maintainer)" = "$maintainer" ] || fail "changelog.Debian is by $(parsed Maintainer)"
date -d "$(parsed Date)" >/dev/null 2>&1 || fail "changelog.Debian's date: $(parsed Date)"
zgrep -q "^Vantorel ${version%-*} " "$doc/changelog.gz" || fail "the upstream changelog lacks ${version%-*}"
# The licence in Debian's form, pointing to a text every Debian system has.
head -n 1 "$doc/copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$" ||
    fail "copyright is not in Debian's format"
grep -q "^License: GPL-3.0-or-later$" "$doc/copyright" || fail "copyright names no GPL-3.0-or-later"
grep -q "/usr/share/common-licenses/GPL-3" "$doc/copyright" ||
    fail "copyright does not point to /usr/share/common-licenses/GPL-3"
[ -f /usr/share/common-licenses/GPL-3 ] || fail "no /usr/share/common-licenses/GPL-3 on this system"

# man Vantorel: renders without a warning from man or from groff's every
# check, and tells every option the program itself lists.
page=$root/usr/share/man/man1/Vantorel.1.gz
gzip -t "$page" 2>/dev/null || fail "no manual page that gzip reads: $page"
[ "$(MANPATH=$root/usr/share/man man -w 1 Vantorel 2>&1)" = "$page" ] ||
    fail "man 1 Vantorel does not find $page"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    fail "man -l failed: $(cat "$work/man.err")"
[ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man -l warns"; }
zcat "$page" | groff -man -ww -z 2>"$work/groff.err"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err"; fail "groff warns"; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT "SEE ALSO"; do
    grep -q "^$section\$" "$work/man.txt" || fail "the manual page has no $section"
done
grep -q "^ *Vantorel - " "$work/man.txt" || fail "the manual page's NAME is not Vantorel"
options=$("$root/usr/bin/Vantorel" --help | grep -o -- "--[a-z-]*" | sort -u)
[ -n "$options" ] || fail "Vantorel --help lists no option"
sed -n '/^OPTIONS$/,/^[A-Z]/p' "$work/man.txt" >"$work/man-options.txt"
for option in $options FOLDER; do
    grep -q -- "$option" "$work/man-options.txt" || fail "the manual page's OPTIONS do not tell $option"
done
grep -q "Vantorel ${version%-*}  .*VANTOREL(1)" "$work/man.txt" || fail "the manual page is not of ${version%-*}"
# Named as the page writes them, tilde and all.
# shellcheck disable=SC2088
for named in Vantorel.ini "~/.config/Vantorel/Vantorel.ini" "~/.local/state/Vantorel/" trash-restore; do
    grep -q -F "$named" "$work/man.txt" || fail "the manual page does not name $named"
done
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop file"
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "metainfo"; }
# One home page and one developer, the package's and the manual page's.
grep -q -F "<url type=\"homepage\">$homepage</url>" "$metainfo" ||
    fail "the metainfo's home page is not $homepage"
grep -q -F "$homepage" "$work/man.txt" || fail "the manual page's home page is not $homepage"
grep -A1 "<developer id=" "$metainfo" | grep -q -F "<name>${maintainer%% <*}</name>" ||
    fail "the metainfo's developer is not ${maintainer%% <*}"
grep -q "<release version=\"${version%-*}\"" "$metainfo" || fail "the metainfo has no release ${version%-*}"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$icon" ] || fail "no ${size}x$size icon"
    file "$icon" | grep -q "$size x $size" || fail "$icon is not ${size}x$size"
done

# And no warning from lintian on the whole; what it says is shown either way.
# Its temporary files go where ours do: lintian leaves an "mldbm-elf-*" behind.
mkdir "$work/lintian-tmp"
TMPDIR=$work/lintian-tmp lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -v "running with root privileges" "$work/lintian.log"
[ $lintian_status -eq 0 ] || fail "lintian found errors or warnings"

# cmake --install honours the prefix and DESTDIR.
DESTDIR=$work/destdir cmake --install "$build" --prefix /opt/vantorel >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
for path in bin/Vantorel share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/256x256/apps/$id.png share/man/man1/Vantorel.1.gz; do
    [ -e "$work/destdir/opt/vantorel/$path" ] || fail "cmake --install did not put $path"
done

# An ordinary user, with a home of its own: /usr/bin is not theirs to write.
chmod 755 "$work"
# A TMPDIR of root's own (0700) keeps nobody out of the extracted package.
runuser -u nobody -- test -x "$root/usr/bin/Vantorel" ||
    { echo "SKIP: nobody cannot reach $work (TMPDIR is not open to other users)"; exit 77; }
home=$work/home runtime=$work/runtime
mkdir -p "$home" && chown nobody "$home"
# Its runtime folder too: without one, Qt makes one under TMPDIR and leaves it.
mkdir -m 700 "$runtime" && chown nobody "$runtime"
runuser -u nobody -- env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" XDG_RUNTIME_DIR="$runtime" \
    QT_QPA_PLATFORM=offscreen "$root/usr/bin/Vantorel" >"$work/app.log" 2>&1 &
app_pid=$!
settings=$home/.config/Vantorel/Vantorel.ini
for _ in $(seq 100); do [ -s "$settings" ] && break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "the installed program did not keep running"; }
[ -s "$settings" ] || { cat "$work/app.log"; fail "no settings in ~/.config/Vantorel"; }
grep -q "^FileType1=CR2$" "$settings" || fail "settings hold: $(cat "$settings")"
[ ! -e "$root/usr/bin/Vantorel.ini" ] || fail "settings were written beside the program"
echo "1 passed, 0 failed"
