#!/usr/bin/env bash
# Makes PREFIX a ready wine prefix of its own by copying TEMPLATE, a prefix that the first caller
# makes once with wineboot. Used by the tests that each need a prefix of their own, so that they
# can run side by side.
#   wine_prefix.sh TEMPLATE PREFIX      (PREFIX: a new or empty folder)
#
# - A new prefix costs a wineboot: 14–20 s of both cores here, far more on a busy machine; a copy
#   costs a second or two. The template stays in the build tree for later runs.
# - Callers starting at once wait on a lock for the one wineboot instead of each running their
#   own. The template counts as made only once its wineserver has ended, so that the registry
#   it copies is on disk.
# - wineboot links the user's shell folders (Desktop, Documents, ...) to the $HOME of the caller
#   that made the template; in the copy they are linked to this caller's $HOME.
# The caller's WINEDEBUG, WINEDLLOVERRIDES and locale are used for the wineboot.
set -u
template=$1
prefix=$2

mkdir -p "$(dirname "$template")" "$(dirname "$prefix")" || exit 1
exec 9>"$template.lock"
flock 9
# A template made by another wine version is made again: a copy of it would update itself at
# every start.
version=$(wine --version 2>/dev/null)
if [ "$(cat "$template/.qirn-ready" 2>/dev/null)" != "$version" ]; then
    rm -rf "$template" "$template.new"
    # The lock is not handed to the wineserver, which outlives wineboot.
    WINEPREFIX=$template.new wineboot -i >/dev/null 2>&1 9>&-
    WINEPREFIX=$template.new wineserver -w 9>&-
    if [ ! -f "$template.new/system.reg" ]; then
        echo "wine_prefix: wineboot made no prefix in $template.new" >&2
        exit 1
    fi
    printf '%s\n' "$HOME" >"$template.new/.qirn-home"
    printf '%s\n' "$version" >"$template.new/.qirn-ready"
    mv -T "$template.new" "$template" || exit 1
fi
flock -u 9
exec 9>&-

# Into the folder, which may exist already (empty, or holding a caller's lock file).
mkdir -p "$prefix" && cp -a "$template/." "$prefix/" ||
    { echo "wine_prefix: cannot copy $template to $prefix" >&2; exit 1; }
old_home=$(cat "$prefix/.qirn-home")
for link in "$prefix"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    target=$(readlink "$link")
    case $target in
        "$old_home" | "$old_home"/*) ln -sfn "$HOME${target#"$old_home"}" "$link" ;;
    esac
done
exit 0
