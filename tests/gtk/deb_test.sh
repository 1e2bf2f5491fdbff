#!/usr/bin/env bash
# The Debian package made by cpack from this build: its control fields and contents, the software
# centres' entry (AppStream, validated), lintian (no errors, and none of its notes on hardening),
# then a real install with apt as a player would do it (the command on a player's PATH, the game
# started from there by a user who cannot write its folder, the desktop entry, the .mma file
# type), and removal and purge, after which nothing of it is left on the system.
# It installs into the system, so it needs root and a system where no other qirn is installed.
#   QIRN_VERSION=<the project's version> deb_test.sh CPACK CPACK_CONFIG MAZE.mma
set -u
. "$(dirname "$0")/x11_lib.sh"

cpack=$1 config=$2 maze=$3
project_version=${QIRN_VERSION:-}
[ -n "$project_version" ] || fail "QIRN_VERSION, the project's version, is not set"
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "not root: this test installs the package into the system with apt"
command -v apt-get >/dev/null || skip "no apt-get on this system"

# One run at a time on a machine. A run that was killed leaves its marker and its package;
# a qirn installed by anything else is left alone.
exec 9>/var/tmp/qirn-deb-test.lock
flock -w 600 9 || fail "another run of this test holds /var/tmp/qirn-deb-test.lock"
marker=/var/tmp/qirn-deb-test.installed
status() { dpkg-query -W -f='${Status}' qirn 2>/dev/null; }
known() { [ -n "$(status)" ] && [ "$(status)" != "unknown ok not-installed" ]; }
# apt as a player types it, answering yes and waiting while another apt holds the lock
apt_yes() { DEBIAN_FRONTEND=noninteractive apt -y -o DPkg::Lock::Timeout=600 "$@"; }
purge() { ! known || apt_yes purge qirn; }  # dpkg forgets a removed package without conffiles
if known; then
    if [ -e "$marker" ]; then
        purge >/dev/null 2>&1 || fail "cannot purge the qirn left by an earlier run"
        rm -f "$marker"
    else
        skip "a qirn package that this test did not install is on this system ($(status)," \
             "version $(dpkg-query -W -f='${Version}' qirn)); the test leaves it alone and does not run"
    fi
fi

start_xvfb
uninstall() {
    if [ -e "$marker" ]; then
        purge >/dev/null 2>&1
        rm -f "$marker"
    fi
    cleanup
}
trap uninstall EXIT
chmod 755 "$work"   # readable by apt's download user and by the player below

# The package, from what this build installs.
"$cpack" --config "$config" -B "$work/pkg" -D "CPACK_OUTPUT_FILE_PREFIX=$work/pkg" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$work/pkg/qirn_${project_version}_$arch.deb"
[ -s "$deb" ] || fail "no $deb; cpack made: $(ls "$work/pkg")"

# Control fields.
while read -r field pattern; do
    value=$(dpkg-deb -f "$deb" "$field")
    [[ $value =~ $pattern ]] || fail "$field is '$value', not matching $pattern"
done <<EOF
Package ^qirn$
Version ^${project_version//./\\.}$
Architecture ^$arch$
Section ^games$
Priority ^optional$
Maintainer ^[^<>]+\ <[^<>@\ ]+@[^<>@\ ]+>$
Description ^labyrinth\ game
Installed-Size ^[0-9]+$
EOF

# Depends is computed from the program: each library it links names its package there.
root="$work/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb cannot unpack the package"
game="$root/usr/lib/qirn/qirn"
depends=$(dpkg-deb -f "$deb" Depends)
package_of() {  # the package holding a library, under its path or its /usr-merged twin
    local real
    real=$(realpath "$1")
    for candidate in "$1" "$real" "${real#/usr}" "/usr$1"; do
        dpkg-query -S "$candidate" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return
    done
}
needed=$(readelf -d "$game" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || fail "the game links no shared library at all"
for soname in $needed; do
    path=$(ldd "$game" | awk -v s="$soname" '$1 == s { print $3 }')
    [ -e "$path" ] || fail "$soname, which the game links, is not found on this system"
    pkg=$(package_of "$path")
    [ -n "$pkg" ] || fail "no package holds $path"
    [[ ", $depends," == *", $pkg "* || ", $depends," == *", $pkg,"* ]] || fail "Depends ($depends) does not name $pkg, which holds $soname"
done

# Contents: everything root's, under /usr, with the modes Debian wants; the named files there.
dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb cannot list the package"
while read -r mode owner _ _ _ path _; do  # drwxr-xr-x root/root 0 2026-12-15 08:25 ./usr/
    [ "$owner" = root/root ] || fail "$path belongs to $owner"
    case "$path" in
        ./usr/*) ;;
        *) fail "$path lies outside /usr" ;;
    esac
    case "$mode:$path" in
        drwxr-xr-x:*/ | -rwxr-xr-x:./usr/games/qirn | -rwxr-xr-x:./usr/lib/qirn/qirn) ;;
        -rw-r--r--:*[!/]) ;;
        *) fail "$path has mode $mode" ;;
    esac
    case "$path" in
        ./usr/local/* | ./usr/bin/*) fail "$path: the package installs in /usr/games and /usr/lib" ;;
        # the desktop's caches belong to the system, which rebuilds them when packages change
        ./usr/share/mime/[!p]* | */mimeinfo.cache | */icon-theme.cache) fail "$path is a cache" ;;
    esac
done <"$work/contents"
app_id=example.qirn.qirn  # the desktop entry is named after the software centres' id
for path in usr/games/qirn usr/lib/qirn/qirn usr/lib/qirn/other_image/bg.png \
            usr/lib/qirn/other_image/road/r_g.png usr/lib/qirn/role/role-on.png \
            usr/lib/qirn/Icon/logo.ico \
            usr/share/mime/packages/qirn-labyrinth.xml usr/share/icons/hicolor/48x48/apps/qirn.png \
            usr/share/icons/hicolor/48x48/mimetypes/application-x-qirn-labyrinth.png \
            usr/share/doc/qirn/copyright usr/share/doc/qirn/changelog.gz usr/share/man/man6/qirn.6.gz \
            "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml"; do
    grep -q " \./$path\$" "$work/contents" || fail "the package lacks /$path"
done
file "$game" | grep -q ', stripped' || fail "the game is not stripped: $(file "$game")"
readelf -d "$game" | grep -q 'RPATH\|RUNPATH' && fail "the game carries a library search path"
desktop="$root/usr/share/applications/$app_id.desktop"
grep -qx 'Exec=/usr/games/qirn %f' "$desktop" ||
    fail "the desktop entry does not start /usr/games/qirn: $(grep Exec "$desktop")"
head -n1 "$root/usr/share/doc/qirn/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
grep -q '^License: bitstream-vera$' "$root/usr/share/doc/qirn/copyright" ||
    fail "the copyright file lacks the licence of the font compiled into the game"
zcat "$root/usr/share/doc/qirn/changelog.gz" >"$work/changelog" || fail "changelog.gz is not gzip"
version=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
[ "$version" = "$project_version" ] || fail "the changelog's latest version is '$version'"

# The software centres' entry: valid without errors or warnings (infos are shown), its launchable
# the package's desktop entry, its release this version on the day of its changelog entry.
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1
appstream_status=$?
cat "$work/appstream"
[ $appstream_status -eq 0 ] || fail "appstreamcli finds the metainfo invalid (status $appstream_status)"
grep -q '^[EW]: ' "$work/appstream" && fail "appstreamcli has errors or warnings about the metainfo"
appstreamcli validate-tree --no-net "$root" >"$work/appstream-tree" 2>&1 ||
    { cat "$work/appstream-tree" >&2; fail "appstreamcli finds the installed tree invalid"; }
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
for control in keyboard pointing touch; do
    grep -q "<control>$control</control>" "$metainfo" || fail "the metainfo does not name the control $control"
done
released=$(dpkg-parsechangelog -l "$work/changelog" -S Date | xargs -I{} date -u -d {} +%F)
grep -q "<release version=\"$project_version\" date=\"$released\"/>" "$metainfo" ||
    fail "the metainfo's release is not $project_version of $released: $(grep '<release ' "$metainfo")"

# lintian: no errors (warnings and notes are shown), and none of its hardening notes: the game is
# built with the distribution's hardening flags.
lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1
lintian_status=$?
grep -v 'running with root privileges' "$work/lintian"
[ $lintian_status -eq 0 ] || fail "lintian finds errors (status $lintian_status)"
grep -q ' hardening-' "$work/lintian" && fail "lintian notes missing hardening: $(grep ' hardening-' "$work/lintian")"

# Install as a player would. apt takes a local package file without downloading it.
touch "$marker"
(cd "$(dirname "$deb")" && apt_yes install "./$(basename "$deb")") >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt install failed"; }
[ "$(status)" = "install ok installed" ] || fail "after apt install the package is '$(status)'"
dpkg -L qirn >"$work/files" || fail "dpkg does not list the package's files"

# A player: an ordinary user, whose login shell knows the command.
# Usage: "${as_player[@]}" 'shell command' sh [arguments].
player=$(id -u nobody) player_group=$(id -g nobody)
as_player=(setpriv --reuid="$player" --regid="$player_group" --clear-groups
    env -i HOME="$work/home" DISPLAY="$DISPLAY" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
    XDG_CURRENT_DESKTOP=GNOME sh -lc)
mkdir -p "$work/home" && chown "$player:$player_group" "$work/home"
command=$("${as_player[@]}" 'command -v qirn')
[ "$command" = /usr/games/qirn ] || fail "a player's shell finds qirn at '$command'"

desktop-file-validate "/usr/share/applications/$app_id.desktop" || fail "the installed desktop entry is not valid"
file="$work/home/corridor.mma"
cp "$maze" "$file" && chmod 644 "$file"
type=$("${as_player[@]}" 'xdg-mime query filetype "$1"' sh "$file")
[ "$type" = application/x-qirn-labyrinth ] || fail "xdg-mime names the type of a .mma file '$type'"
app=$("${as_player[@]}" 'xdg-mime query default application/x-qirn-labyrinth')
[ "$app" = "$app_id.desktop" ] || fail "xdg-mime names the default application '$app'"

# The player starts the game by its name on a file; it finds its pictures in /usr/lib/qirn,
# where it cannot write.
"${as_player[@]}" 'cd / && exec qirn "$1"' sh "$file" >"$work/stdout" 2>"$work/stderr" </dev/null &
program_pid=$!
expect_game_on_file "$(find_window Qirn)"
kill "$program_pid"
wait "$program_pid" 2>/dev/null
program_pid=

# Remove, then purge: nothing of the package is left, not even in the desktop's caches.
apt_yes remove qirn >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt remove failed"; }
purge >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt purge failed"; }
rm -f "$marker"
known && fail "after purge the package is still '$(status)'"
while read -r path; do
    if [ -d "$path" ]; then
        # a folder stays only while other packages' files are in it
        dpkg-query -S "$path" >/dev/null 2>&1 || fail "$path is left after removal"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "$path is left after removal"
    fi
done <"$work/files"
compgen -G '/var/lib/dpkg/info/qirn.*' >/dev/null && fail "dpkg still keeps records of qirn"
type=$("${as_player[@]}" 'xdg-mime query filetype "$1"' sh "$file")
[ "$type" != application/x-qirn-labyrinth ] || fail "the .mma type is still known after removal"
echo PASS
