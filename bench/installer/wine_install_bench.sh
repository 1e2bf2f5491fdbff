#!/usr/bin/env bash
# The installer's run time under wine against the command processor's own copy (xcopy) of the
# same tree, in one run and one throwaway prefix. Needs the Windows build. With
# QIRN_BENCH_BASELINE_SETUP=<another qirn-setup.exe> it also times that build's unattended runs and
# upgrades (into a root holding an older version) against this one's, turn about.
#   bench/installer/wine_install_bench.sh [windows build dir]
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../windows_game.sh"
build=${1:-$here/../../build/windows}
version=$(windows_version "$build")
QIRN_VERSION=$version QIRN_UNINSTALL_BAT=$build/installer/payload/Uninstall.bat exec bash "$here/../../tests/installer/wine_install_test.sh" "$build/out/qirn-setup.exe" \
    "$here/../../payload" "$build/out/qirn-$version/qirn-$version.exe" "$build/installer-bench" bench
