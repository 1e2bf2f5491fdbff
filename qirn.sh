#!/usr/bin/env bash
# Set-up, build and run in one place.
#   ./qirn.sh run    installs what is missing, builds, starts the game
#   ./qirn.sh web    installs what is missing, builds the web page, serves it on 127.0.0.1
#   ./qirn.sh test   installs what is missing, builds native, Windows and web, runs every test,
#                    and the Linux tests again under the sanitizers
#   ./qirn.sh build  installs what is missing and builds all three, nothing more
#   ./qirn.sh package  installs what is missing, builds the Linux game and its Debian package
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

packages=(
  cmake ninja-build g++ pkg-config python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  libgtk-3-dev
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine wine64
  xvfb xauth xdotool xclip x11-utils x11-xkb-utils imagemagick time libxtst-dev
  at-spi2-core dbus-bin dbus-daemon python3-gi gir1.2-atspi-2.0 orca
  openbox
  desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin
  dpkg-dev file lintian appstream
  libfreetype-dev zlib1g-dev fonts-dejavu-core fonts-noto-cjk
  emscripten nodejs chromium terser
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "qirn: installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The native build comes first: the cross builds use its embed tool instead of each building
# their own.
build() {
  local embed="$root/build/linux/tools/embed/qirn-embed"
  cmake --preset linux >/dev/null
  cmake --build --preset linux
  cmake --preset windows -DQIRN_HOST_EMBED="$embed" >/dev/null
  cmake --build --preset windows
  build_web -DQIRN_HOST_EMBED="$embed"
}

build_web() {
  cmake --preset web "$@" >/dev/null
  cmake --build --preset web
}

# The Linux tests built again under the sanitizers: AddressSanitizer with
# UndefinedBehaviorSanitizer (every Linux test), ThreadSanitizer (the tests that run threads).
# Only the tests and what they run are built there: no benchmarks, fuzzers or packages.
sanitized_presets=(linux-asan linux-tsan)
build_sanitized() {
  local preset
  for preset in "${sanitized_presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
  done
}

# Starts one preset's tests, $2 at once, in the background, into build/ctest-<preset>.log; their
# status goes to build/ctest-<preset>.status. A sanitized preset's programs write every report
# into build/<preset>/sanitizer-reports (the presets' options).
start_tests() {
  local preset=$1 jobs=$2 log="build/ctest-$1.log"
  rm -rf "build/$preset/sanitizer-reports" "$log" "build/ctest-$preset.status"
  mkdir -p "build/$preset/sanitizer-reports"
  echo "qirn: the $preset tests started ($log)"
  (
    rc=0
    ctest --preset "$preset" -j"$jobs" >"$log" 2>&1 || rc=$?
    echo "$rc" >"build/ctest-$preset.status"
    echo "qirn: the $preset tests ended after $SECONDS s"
  ) &
}

# Prints one preset's finished log and adds its counts to passed and failed; status=1 on a
# failure. Any sanitizer report fails the run, also one from a program whose test did not look
# at its exit status.
report_tests() {
  local preset=$1 log="build/ctest-$1.log" reports="build/$1/sanitizer-reports" counts f t
  cat "$log"
  [ "$(cat "build/ctest-$preset.status" 2>/dev/null)" = 0 ] || status=1
  if [ -n "$(ls -A "$reports")" ]; then
    echo "qirn: sanitizer reports of $preset ($reports):" >&2
    cat "$reports"/* >&2
    status=1
  fi
  # "100% tests passed, 0 tests failed out of 20"
  counts=$(sed -nE 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$log" | tail -n1)
  if [ -z "$counts" ]; then status=1; return; fi
  read -r f t <<<"$counts"
  failed=$((failed + f))
  passed=$((passed + t - f))
}

# Runs the given presets' tests side by side, each with $1 tests at once (each test has its own
# displays and prefixes), then reports them in order.
run_tests() {
  local jobs=$1 preset pids=()
  shift
  for preset in "$@"; do
    start_tests "$preset" "$jobs"
    pids+=($!)
  done
  wait "${pids[@]}" || true
  for preset in "$@"; do
    report_tests "$preset"
  done
}

# The given port when it is free on 127.0.0.1, else one the system picks.
free_port() {
  python3 - "$1" <<'EOF'
import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
EOF
}

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$root/build/wineprefix"

# One persistent wineserver for the test run (each test program then starts in well under a
# second), warmed up by one program before ctest starts several at once: the first programs in
# a fresh server can otherwise hang each other. wineserver -p fails when a server already runs.
start_wine() {
  mkdir -p "$WINEPREFIX"
  # A copy of the template prefix that the Windows tests under wine share (one wineboot for all).
  [ -f "$WINEPREFIX/system.reg" ] || bash tests/support/wine_prefix.sh build/wineprefix-template "$WINEPREFIX" || true
  wineserver -p 2>/dev/null || true
  wine cmd.exe /c exit 0 >/dev/null 2>&1 || true
}

# The tests' shared display: started and checked to answer a client by the same helper that the
# real-window tests use (it says what it waited for when it gives up).
start_xvfb() {
  local started
  started=$(bash tests/support/start_xvfb.sh 1280x1024) || { echo "qirn: no X display for the tests" >&2; exit 1; }
  export DISPLAY=${started% *}
  xvfb_pid=${started#* }
}

stop_all() {
  wineserver -k 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}

case "${1:-}" in
  run)
    install_packages
    cmake --preset linux >/dev/null
    cmake --build --preset linux
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "qirn: built into build/; there is no display (DISPLAY and WAYLAND_DISPLAY are empty), so the game is not started." >&2
      exit 1
    fi
    exec "build/linux/out/linux/qirn"
    ;;
  test)
    install_packages
    build
    # The sanitized builds compile while the three targets' tests run (which spend much of their
    # time waiting on windows, wine and the browser), at a lower priority than the tests.
    ( renice -n 10 "$BASHPID" >/dev/null; build_sanitized ) >build/sanitized-build.log 2>&1 &
    sanitized_build=$!
    start_xvfb
    trap stop_all EXIT
    start_wine
    status=0
    passed=0
    failed=0
    # One target after the other, two tests at a time: the window, wine and browser tests answer
    # late on a busier machine, and running more at once made the whole run slower here.
    for preset in linux windows web; do
      run_tests 2 "$preset"
    done
    if wait "$sanitized_build"; then
      for preset in "${sanitized_presets[@]}"; do
        run_tests 2 "$preset"
      done
    else
      tail -n 40 build/sanitized-build.log >&2
      echo "qirn: the sanitized builds failed (build/sanitized-build.log)" >&2
      status=1
    fi
    echo "qirn: $passed passed, $failed failed"
    exit $status
    ;;
  web)
    install_packages
    build_web
    port=$(free_port 8000)
    echo "qirn: the game is at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
    exec python3 -m http.server --bind 127.0.0.1 --directory build/web/out "$port"
    ;;
  build)
    install_packages
    build
    ;;
  package)
    install_packages
    cmake --preset linux >/dev/null
    cmake --build --preset linux --target package
    ;;
  *)
    echo "usage: $0 run|web|test|build|package" >&2
    exit 2
    ;;
esac
