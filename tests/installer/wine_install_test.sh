#!/usr/bin/env bash
# The real installer under wine on a private X display, in a throwaway wine prefix:
#   - the folder is chosen in the real dialog (pasted into its name field with xdotool);
#   - the tree holds exactly the fifteen files and Config.bat, each byte-identical to its source;
#   - Config.bat has run: the four keys name the installed files, Qirn.lnk on the desktop and in
#     the all-users Start menu are shell links to the installed game, the uninstall entry names
#     the installed game and its size and wine's program list shows it, and opening a .mma file
#     starts that game on the file;
#   - Uninstall.bat removes keys, entry, links and game folder, and the chosen folder stays;
#   - for a table of awkward roots; cancel exits 1 and creates nothing; a second install
#     overwrites in place; a file that cannot be written ends with status 3 and no script;
#   - "/S /D=<folder>" installs the same tree as the dialog without showing a window, and the
#     uninstall entry removes it again; bad arguments end with status 5 and create nothing;
#   - with the desktop moved elsewhere, the link goes there and is removed from there;
#   - without a folder for temporary files nothing is installed and a removal removes nothing;
#     Config.bat held by another program gives status 4; a staged file held longer than the
#     installer waits gives status 3 and is cleared by the next run; a read-only game file is
#     replaced; a removal cut short after any step is run again and finishes;
#   - /CURRENTUSER installs and removes without rights under the user's keys; /LOG= records the
#     steps and a failure's cause; a newer version replaces an older one beside it, and an older
#     one installed beside a newer one changes nothing (status 6).
#
# usage: QIRN_VERSION=<the project's version> \
#        wine_install_test.sh <qirn-setup.exe> <payload dir> <built game exe> <work dir>
#                             [case... | --except case...]
# Each work dir gets a prefix and a display of its own, so that runs with different cases can go
# side by side. The prefix is a copy of QIRN_WINE_TEMPLATE (made by the first run that needs it;
# by default beside the work dir), which saves a wineboot on every run.
# With "bench" as the only case it times an installation, with the dialog and unattended, against
# the command processor's own copy of the same tree instead.
set -u

here=$(cd "$(dirname "$0")" && pwd)
setup=$(realpath "$1")
payload=$(realpath "$2")
game_exe=$(realpath "$3")
work=$4
shift 4
cases=("$@")
# The game folder and executable are named after the project's version.
version=${QIRN_VERSION:-}
[ -n "$version" ] || { echo "FAIL: QIRN_VERSION, the project's version, is not set" >&2; exit 1; }
# The removal script as the build makes it (it names the files of this version).
uninstall_bat=${QIRN_UNINSTALL_BAT:-}
[ -f "$uninstall_bat" ] || { echo "FAIL: QIRN_UNINSTALL_BAT, the built Uninstall.bat, is not set" >&2; exit 1; }
game=qirn-$version

rm -rf "$work"
mkdir -p "$work/home/Desktop"
work=$(realpath "$work")
template=${QIRN_WINE_TEMPLATE:-$work-prefix-template}
# Wine maps the user's desktop to $HOME/Desktop: keep it inside the work folder.
export HOME=$work/home
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Code page 437 for the console, 1252 for ANSI: the setting of a Western system. Wine converts
# names and arguments with the Unix locale, so an English UTF-8 locale is compiled here.
mkdir -p "$work/locale"
localedef -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" >/dev/null 2>&1 || echo "note: no en_US locale compiled"
export LOCPATH=$work/locale
export LANG=en_US.UTF-8
unset LC_ALL XDG_CONFIG_HOME XDG_DATA_HOME XDG_DESKTOP_DIR

failures=0
step_failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
    step_failures=$((step_failures + 1))
}
begin() { step_failures=0; }
pass() { [ $step_failures -eq 0 ] && echo "ok (at ${SECONDS} s): $*"; }

xvfb_pid=""
clip_pid=""
small=""            # the mount point of the small drive while one is mounted
cmd_moved=""        # the command processor's file while it is moved away
net_moved=""        # "net" while it is moved away (no administrator rights)
cleanup() {
    [ -n "$clip_pid" ] && kill "$clip_pid" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "$small" ] && unmount_small
    [ -n "$cmd_moved" ] && mv "$cmd_moved.away" "$cmd_moved"
    [ -n "$net_moved" ] && [ -e "$net_moved.away" ] && mv "$net_moved.away" "$net_moved"
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

# The shared start: ready once the server answers a client; it says what it waited for otherwise.
started=$(bash "$here/../support/start_xvfb.sh" 1280x1024) || { echo "FAIL: no X display"; exit 1; }
export DISPLAY=${started% *}
xvfb_pid=${started#* }

bash "$here/../support/wine_prefix.sh" "$template" "$WINEPREFIX" || { echo "FAIL: no wine prefix"; exit 1; }
wineserver -p
drive_c=$WINEPREFIX/drive_c
desktop=$(realpath "$drive_c/users/$(ls "$drive_c/users" | grep -v Public | head -n1)/Desktop")
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
[ -d "$start_menu" ] || echo "note: no all-users Start menu folder at $start_menu"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qirn'

# A Windows path (UTF-8) to the Unix path wine maps it to.
# Each wine command costs a program start (about half a second, more under load): a path on
# drive C: or Z: whose Unix twin exists is mapped here, anything else (short 8.3 names, another
# case than on disk, a path not made yet) by winepath.
unix_path() {
    local mapped=""
    case $1 in
        [Cc]:\\*) mapped=$drive_c/${1:3} ;;
        [Zz]:\\*) mapped=/${1:3} ;;
    esac
    mapped=${mapped//\\//}
    if [ -n "$mapped" ] && [ -e "$mapped" ]; then
        echo "$mapped"
    else
        winepath -u "$1" 2>/dev/null
    fi
}

# Puts text on the X clipboard until the next call.
set_clipboard() {
    [ -n "$clip_pid" ] && kill "$clip_pid" 2>/dev/null
    printf '%s' "$1" | xclip -selection clipboard -quiet -i >/dev/null 2>&1 &
    clip_pid=$!
    sleep 0.2
}

# Presses Return in a window as a person does: the key held about 100 ms.
press_return() {
    xdotool windowfocus --sync "$1" 2>/dev/null
    sleep 0.2
    xdotool keydown Return
    sleep 0.1
    xdotool keyup Return
}

# Starts the installer; with a folder, chooses it in the dialog, else cancels the dialog.
# Prints the exit status ("timeout" when it did not end). A dialog that never showed (wine
# starting slowly on a busy machine) gets one more try with a fresh server.
run_installer() {
    local rc
    rc=$(run_installer_once "$1")
    [ "$rc" = "no-dialog" ] && rc=$(run_installer_once "$1")
    echo "$rc"
}

run_installer_once() {
    local folder=$1 rcfile=$work/rc
    rm -f "$rcfile" "$work/box"
    # Its output is not the caller's: a command substitution would wait for it otherwise.
    # shellcheck disable=SC2086 # switches for the dialog run, words without blanks
    (wine "$setup" ${dialog_switches:-} >/dev/null 2>&1; echo $? >"$rcfile") >/dev/null 2>&1 &
    local dialog
    dialog=$(timeout 60 xdotool search --sync --name "^Select Folder$" 2>/dev/null | head -n1)
    if [ -z "$dialog" ]; then
        wineserver -k
        echo "no-dialog"
        return
    fi
    [ -n "$folder" ] && set_clipboard "$folder"
    # On a busy machine a key can reach the dialog before it has the focus and be lost: try
    # again, with the field emptied first, until the dialog has gone.
    local attempt
    for attempt in 1 2 3 4 5; do
        xdotool windowfocus --sync "$dialog" 2>/dev/null
        sleep 0.3
        if [ -n "$folder" ]; then
            xdotool key --clearmodifiers End shift+Home BackSpace ctrl+v
            sleep 0.3
            xdotool key --clearmodifiers Return
            date +%s.%N >"$work/accepted"
        else
            xdotool key --clearmodifiers Escape
        fi
        for _ in $(seq 200); do
            [ -s "$rcfile" ] && break 2
            xdotool search --name "^Select Folder$" 2>/dev/null | grep -qx "$dialog" || break 2
            sleep 0.05
        done
    done
    # A box of the installer's own is answered by `box_action` (by default: Return, which takes
    # its first button); "$work/box" counts the boxes seen.
    local box
    for _ in $(seq 1200); do
        [ -s "$rcfile" ] && break
        box=$(xdotool search --onlyvisible --name "^Qirn setup$" 2>/dev/null | head -n1)
        if [ -n "$box" ]; then
            echo "$box" >>"$work/box"
            "${box_action:-press_return}" "$box"
            for _ in $(seq 100); do
                xdotool search --onlyvisible --name "^Qirn setup$" 2>/dev/null | grep -qx "$box" || break
                sleep 0.05
            done
        fi
        sleep 0.05
    done
    date +%s.%N >"$work/ended"
    if [ -s "$rcfile" ]; then
        cat "$rcfile"
    else
        wineserver -k  # only this test's prefix
        echo "timeout"
    fi
}

# Visible windows, except the console of a command processor running Config.bat: under wine
# that one gets a console window of its own (on Windows it shares the installer's hidden one).
visible_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        case $(xdotool getwindowname "$w" 2>/dev/null) in *'\Config.bat') ;; *) echo "$w" ;; esac
    done | sort
}

# Starts the installer with an unattended command line: the words of `line` (split at blanks)
# become its arguments, which wine joins with single blanks and leaves unquoted, as an
# administrator types them. Prints the exit status ("timeout" when it did not end, "window" when
# a window appeared while it ran).
run_unattended() {
    local rcfile=$work/rc words shown=""
    read -r -a words <<<"$1"
    rm -f "$rcfile"
    local before
    before=$(visible_windows)
    (wine "$setup" "${words[@]}" >/dev/null 2>&1; echo $? >"$rcfile") >/dev/null 2>&1 &
    for _ in $(seq 1200); do
        [ -s "$rcfile" ] && break
        [ -n "$(comm -13 <(echo "$before") <(visible_windows))" ] && shown=1 && break
        sleep 0.05
    done
    if [ -n "$shown" ] || [ ! -s "$rcfile" ]; then
        wineserver -k  # only this test's prefix
        [ -n "$shown" ] && echo "window" || echo "timeout"
    else
        cat "$rcfile"
    fi
}

# The installed tree against the sources: exactly these sixteen files, the fifteen identical.
expected_files="Config.bat
Icon/logo.ico
Uninstall.bat
other_image/bg.png
other_image/fif.png
other_image/road/r_g.png
other_image/road/r_s.png
other_image/wait/wait1.png
other_image/wait/wait2.png
other_image/wait/wait3.png
other_image/wait/wait4.png
$game.exe
role/role-left.png
role/role-on.png
role/role-right.png
role/role-under.png"

deepest_suffix="\\$game\\other_image\\wait\\wait1.png"

source_of() {
    case $1 in
        "$game.exe") echo "$game_exe" ;;
        Uninstall.bat) echo "$uninstall_bat" ;;
        *) echo "$payload/$1" ;;
    esac
}

check_tree() {
    begin
    local label=$1 folder=$2 f
    local listing
    listing=$(cd "$folder" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    if [ "$listing" != "$expected_files" ]; then
        fail "$label: installed files differ: $(echo "$listing" | tr '\n' ' ')"
        return 1
    fi
    for f in $(echo "$expected_files" | grep -v '^Config.bat$'); do
        cmp -s "$folder/$f" "$(source_of "$f")" || fail "$label: $f differs from its source"
    done
    pass "$label: sixteen files, the fifteen carried ones byte-identical"
    [ $step_failures -eq 0 ]
}

reg_value() {  # a named value of a key as reg shows it ("0x1" for a number), or nothing
    wine reg query "$1" /v "$2" 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# Every value of a key and its subkeys in one query, as lines "SUBKEY|NAME|DATA": SUBKEY is the
# path below the key ("" for the key itself), NAME "(Default)" for the default value.
reg_tree() {
    wine reg query "$1" /s 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' | awk -v top="$2" '
        /^HKEY_/ { key = substr($0, length(top) + 2); next }
        /^    [^ ]/ {
            line = substr($0, 5)
            if (match(line, /    REG_[A-Z_]+/)) {
                name = substr(line, 1, RSTART - 1)
                data = substr(line, RSTART + RLENGTH)
                sub(/^    /, "", data)
                print key "|" name "|" data
            }
        }'
}
# The data of value NAME of SUBKEY in a reg_tree listing.
tree_value() { printf '%s\n' "$1" | awk -F'|' -v k="$2" -v n="$3" '$1 == k && $2 == n { sub(/^[^|]*[|][^|]*[|]/, ""); print; exit }'; }

# Whether wine's list of installed programs shows the game.
listed() { wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -qx 'Qirn|||Qirn'; }

reg_default() {  # the default value of a key, or nothing (reg writes the console's code page)
    wine reg query "$1" /ve 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p'
}

# Config.bat runs in the background after the installer ends: wait for its last effect. While a
# Config.bat still runs it is waited for up to three minutes (each program it starts is slow on a
# busy machine); once none runs, its effects are looked at once more and that is the answer, so
# that a Config.bat that failed is reported at once and not after a timeout of the test's own.
wait_for_integration() {
    local start=$SECONDS idle=0
    while [ $((SECONDS - start)) -lt 180 ]; do
        # the links first: a file test costs nothing, a registry query a program start
        if [ -f "$desktop/Qirn.lnk" ] && [ -f "$start_menu/Qirn.lnk" ] &&
            [ -n "$(reg_default 'HKCR\MmaFile\shell\open\command')" ]; then
            [ $((SECONDS - start)) -ge 20 ] && echo "note: Config.bat's work took $((SECONDS - start)) s to show"
            return 0
        fi
        if [ -z "$(prefix_pids 'Config\.bat')" ]; then
            idle=$((idle + 1))
            [ $idle -ge 3 ] && { echo "note: no Config.bat runs, and its work is not there (after $((SECONDS - start)) s)"; return 1; }
        else
            idle=0
        fi
        sleep 0.5
    done
    return 1
}

# What of Config.bat still runs, for a failure's message.
config_still_running() {
    local p
    for p in $(prefix_pids 'Config\.bat|cscript|reg\.exe|powershell'); do
        printf '[%s] ' "$({ tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null | cut -c1-120)"
    done
}

same_file() { [ -e "$1" ] && [ -e "$2" ] && [ "$(realpath "$1")" = "$(realpath "$2")" ]; }

# The local target path that a shell link records in its link information block.
link_target() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x1:  # a target ID list comes first
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
if not flags & 0x2:
    sys.exit(1)
header_size, info_flags = struct.unpack_from("<II", data, pos + 4)
base, suffix = struct.unpack_from("<I", data, pos + 16)[0], struct.unpack_from("<I", data, pos + 24)[0]
if header_size >= 0x24:
    ubase, usuffix = struct.unpack_from("<II", data, pos + 28)
    def wide(at):
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")
    print(wide(pos + ubase) + wide(pos + usuffix))
else:
    def ansi(at):
        return data[at:data.index(b"\0", at)].decode("cp1252")
    print(ansi(pos + base) + ansi(pos + suffix))
PY
}

# A shell link starts with its header size 0x4C and the shell-link class identifier.
check_link() {
    local label=$1 link=$2 folder=$3 head target
    head=$(head -c 20 "$link" | od -An -tx1 | tr -d ' \n')
    [ "$head" = "4c0000000114020000000000c000000000000046" ] || fail "$label: $link is not a shell link ($head)"
    target=$(link_target "$link")
    same_file "$(unix_path "$target")" "$folder/$game.exe" || fail "$label: $link points at '$target'"
}

# The uninstall entry: listed by wine, naming the installed files and their size in KiB.
check_entry() {
    local label=$1 folder=$2 v bytes entry
    listed || fail "$label: wine's program list does not show Qirn"
    entry=$(reg_tree "$uninstall_key" 'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qirn')
    for v in "DisplayName=Qirn" "DisplayVersion=$version" "Publisher=Qirn" "NoModify=0x1" "NoRepair=0x1"; do
        [ "$(tree_value "$entry" "" "${v%%=*}")" = "${v#*=}" ] ||
            fail "$label: ${v%%=*} is '$(tree_value "$entry" "" "${v%%=*}")'"
    done
    v=$(tree_value "$entry" "" DisplayIcon)
    same_file "$(unix_path "$v")" "$folder/$game.exe" || fail "$label: DisplayIcon '$v' is not the installed game"
    v=$(tree_value "$entry" "" InstallLocation)
    same_file "$(unix_path "$v")" "$folder" || fail "$label: InstallLocation '$v' is not the game folder"
    v=$(tree_value "$entry" "" UninstallString)
    case $v in
        \"*\") same_file "$(unix_path "${v:1:${#v}-2}")" "$folder/Uninstall.bat" ||
                fail "$label: UninstallString '$v' is not the installed Uninstall.bat" ;;
        *) fail "$label: UninstallString '$v' is not quoted" ;;
    esac
    bytes=$(find "$folder" -type f -printf '%s\n' | paste -sd+ | bc)
    v=$(tree_value "$entry" "" EstimatedSize)
    [ $((v)) -eq $(((bytes + 1023) / 1024)) ] || fail "$label: EstimatedSize $((v)) KiB for $bytes bytes"
}

check_integration() {
    begin
    local label=$1 folder=$2
    if ! wait_for_integration; then
        fail "$label: Config.bat did not register the type and make the link; still running: $(config_still_running)"
        return 1
    fi
    local v icon command exe type
    v=$(reg_default 'HKCR\.mma')
    [ "$v" = "MmaFile" ] || fail "$label: HKCR\\.mma is '$v'"
    type=$(reg_tree 'HKCR\MmaFile' 'HKEY_CLASSES_ROOT\MmaFile')
    v=$(tree_value "$type" "" "(Default)")
    [ "$v" = "MMA Format File" ] || fail "$label: HKCR\\MmaFile is '$v'"
    icon=$(tree_value "$type" DefaultIcon "(Default)")
    same_file "$(unix_path "$icon")" "$folder/Icon/logo.ico" || fail "$label: DefaultIcon '$icon' is not the installed icon"
    command=$(tree_value "$type" 'shell\open\command' "(Default)")
    exe=$(printf '%s' "$command" | sed -n 's/^"\([^"]*\)" "%1"$/\1/p')
    [ -n "$exe" ] || fail "$label: open command '$command' is not '\"<game>\" \"%1\"'"
    same_file "$(unix_path "$exe")" "$folder/$game.exe" || fail "$label: open command '$command' is not the installed game"

    check_link "$label" "$desktop/Qirn.lnk" "$folder"
    check_link "$label" "$start_menu/Qirn.lnk" "$folder"
    check_entry "$label" "$folder"

    # Start the registered open command with a .mma path: "%1" becomes the file. For the plain
    # root the shell's own way is taken as well (wine's start through the file type); for the
    # others the command is started as registered, since wine's start did not start the game for
    # a root holding '%' or one past 260 characters.
    local mma="$drive_c/maze one.mma"
    printf 'x\r\n' >"$mma"
    if [ "$label" = plain ]; then
        timeout 30 wine start /unix "$mma" >/dev/null 2>&1
    else
        (timeout 60 wine "$exe" 'C:\maze one.mma' >/dev/null 2>&1 &)
    fi
    local pid="" args=""
    for _ in $(seq 60); do
        for p in $(pgrep -f 'maze one\.mma'); do
            { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
            # The Windows process itself: wine shows its command line, the program first.
            local a
            a=$({ tr '\0' '\n' <"/proc/$p/cmdline"; } 2>/dev/null)
            case ${a%%$'\n'*} in *.exe | *.EXE) ;; *) continue ;; esac
            pid=$p
            args=$a
        done
        [ -n "$pid" ] && break
        sleep 0.5
    done
    if [ -z "$pid" ]; then
        fail "$label: opening a .mma file started no game"
    else
        local started file
        started=$(printf '%s\n' "$args" | sed -n 1p)
        file=$(printf '%s\n' "$args" | sed -n 2p)
        same_file "$(unix_path "$started")" "$folder/$game.exe" || fail "$label: opening a .mma started '$started'"
        [ "$file" = 'C:\maze one.mma' ] || fail "$label: the game got '$file' instead of the file"
        # Ended once its window shows: before that it is still starting, and a game killed between
        # writing and removing its short-lived "about" file leaves that file in the game folder.
        for _ in $(seq 150); do
            game_window_shown && break
            sleep 0.2
        done
        kill "$pid" 2>/dev/null
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    pass "$label: keys, uninstall entry, both shell links and open command name the installed game"
}

# Runs a batch file as the shell would, by a path with no character that the command line could
# read specially (its short form).
run_batch() {
    local folder
    # The folder's short form (winepath takes paths up to 260 characters), then the file's name.
    folder=$(winepath -s "$(winepath -w "$(dirname "$1")")")
    wine cmd /c "$folder\\$(basename "$1")" >/dev/null 2>&1
}

# Removes the game with Uninstall.bat, as the user starts it ("batch"), or through the uninstall
# entry's command as the system's program list runs it ("entry").
check_uninstall() {
    begin
    local label=$1 root_unix=$2 folder=$3 how=${4:-batch}
    if [ "$how" = entry ]; then
        timeout 120 wine uninstaller --remove Qirn >/dev/null 2>&1
    elif [ "$how" = batch ]; then
        run_batch "$folder/Uninstall.bat"
    fi  # "done": the caller has removed it
    # The script may still be running its last lines (a busy machine): wait for its files to go,
    # itself the last.
    for _ in $(seq 60); do
        [ -n "$(left_in "$folder")" ] || break
        sleep 0.5
    done
    [ -n "$(reg_default 'HKCR\.mma')" ] && fail "$label: HKCR\\.mma still there"
    wine reg query 'HKCR\MmaFile' >/dev/null 2>&1 && fail "$label: HKCR\\MmaFile still there"
    wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "$label: the uninstall entry is still there"
    listed && fail "$label: wine's program list still shows Qirn"
    [ -e "$desktop/Qirn.lnk" ] && fail "$label: Qirn.lnk still on the desktop"
    [ -e "$start_menu/Qirn.lnk" ] && fail "$label: Qirn.lnk still in the Start menu"
    wine reg query 'HKLM\Software\Qirn' >/dev/null 2>&1 && fail "$label: the record of the desktop link's owner is still there"
    # Wine's command processor keeps the running script open, so the emptied folder itself may
    # stay there; no file may.
    local left
    left=$(left_in "$folder")
    [ -n "$left" ] && fail "$label: game folder not removed: $left"
    [ -d "$root_unix" ] || fail "$label: the chosen folder was removed"
    [ -d "$sentinel" ] || fail "$label: a $game folder elsewhere was removed"
    pass "$label: Uninstall.bat ($how) removed keys, entry, links and game folder"
}

# A folder that Uninstall.bat must never touch: a game folder in the working directory from
# which the scripts are started, where a removal would land if a change of folder failed.
sentinel=$work/cwd/$game
mkdir -p "$sentinel"
cd "$work/cwd" || exit 1

# A root that the dialog still takes (under 260 characters), below which the deeper files lie
# past 260 characters.
long_root='C:\long'
for _ in $(seq 6); do long_root+='\a folder name of thirty characters'; done
long_root+='\and the last one 1234'
[ $(( ${#long_root} + ${#deepest_suffix} )) -gt 260 ] || echo "note: the long root is not long enough"

# label | root as chosen in the dialog (UTF-8). Each is installed through the dialog and then
# unattended ("/S /D="), and removed after each. Under wine a folder's short name begins with the
# first characters of its name, and wine's command processor drops every '%' that the expansion of
# a script's own path (%~sdp0) yields, where Windows keeps it: the names here begin with letters.
roots=(
    "plain|C:\\Games"
    "blanks_parens_ampersand|C:\\My Games (x86) & more"
    "percent_caret_bang|C:\\100% ^fun!"
    "variable|C:\\inst root %PATH% & é"
    "punctuation|C:\\punct %~ b !x^ (y) 'z',;= w %TEMP%"
    "accents|C:\\Café Spiele"
    "cjk|C:\\游戏 文件夹"
    "emoji|C:\\🎮 games"
    "drive_root|C:\\"
    "long_path|$long_root"
)

all_cases=()
for entry in "${roots[@]}"; do all_cases+=("${entry%%|*}"); done
all_cases+=(cancel second_install write_failure unattended bad_arguments from_console redirected_desktop)
all_cases+=(small_drive running_game two_roots link_owner)
all_cases+=(no_temp config_held staged_lock read_only removal_killed current_user log upgrade)

# The cases asked for: all when none is named; with "--except" first, all but the ones named.
except=""
if [ "${cases[0]:-}" = --except ]; then
    except=1
    cases=("${cases[@]:1}")
fi
if [ "${cases[*]:-}" != bench ]; then
    for c in "${cases[@]}"; do
        printf '%s\n' "${all_cases[@]}" | grep -qxF -- "$c" || { echo "FAIL: no case named '$c'"; exit 1; }
    done
fi
named() {
    local c
    for c in "${cases[@]}"; do [ "$c" = "$1" ] && return 0; done
    return 1
}
want() {  # whether a case was asked for
    [ ${#cases[@]} -eq 0 ] && return 0
    if [ -n "$except" ]; then ! named "$1"; else named "$1"; fi
}

# What is left in a folder (nothing when it is gone or empty), five entries at most.
left_in() {
    [ -d "$1" ] && (cd "$1" && find . -mindepth 1 | head -n5 | tr '\n' ' ')
}

# Whether the game's window shows.
game_window_shown() {
    xdotool search --onlyvisible --classname "^${game//./\\.}\\.exe\$" >/dev/null 2>&1
}

# Pids of this prefix's Windows processes whose command line matches a pattern.
prefix_pids() {
    local p
    for p in $(pgrep -f "$1"); do
        { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
    done
}

install_case() {
    local label=$1 root=$2
    local root_unix
    root_unix=$(unix_path "$root")
    mkdir -p "$root_unix"
    local folder=${root_unix%/}/$game
    local rc user_console="" shell_before=""
    if [ "$label" = plain ]; then
        # The user's own command prompt must outlive Config.bat, and the shell must not be
        # restarted (it would come back with the script's rights).
        # Nothing of it may hold this script's output open: the test's runner waits for that.
        # The prompt is a console window, as a user's is: a window on the desktop keeps wine's
        # desktop process (explorer.exe) running, which otherwise ends by itself a second after
        # the last window of the session and comes back with a new id for the next one.
        (wineconsole cmd /k title qirn-user-console </dev/null >/dev/null 2>&1 &)
        for _ in $(seq 300); do
            user_console=$(prefix_pids 'qirn-user-console' | head -n1)
            [ -n "$user_console" ] && xdotool search --onlyvisible --name '^qirn-user-console' >/dev/null 2>&1 && break
            sleep 0.1
        done
        shell_before=$(prefix_pids 'explorer\.exe' | sort | tr '\n' ' ')
    fi
    rc=$(run_installer "$root")
    if [ "$rc" != 0 ]; then
        fail "$label: installer ended with '$rc'"
        return
    fi
    check_tree "$label" "$folder" && check_integration "$label" "$folder"
    if [ "$label" = plain ]; then
        begin
        [ -n "$user_console" ] || fail "$label: the user's console did not start"
        [ -n "$user_console" ] && ! kill -0 "$user_console" 2>/dev/null && fail "$label: Config.bat ended the user's console"
        [ "$(prefix_pids 'explorer\.exe' | sort | tr '\n' ' ')" = "$shell_before" ] || fail "$label: the shell was restarted"
        pass "$label: the user's console and the shell outlived Config.bat"
        [ -n "$user_console" ] && kill "$user_console" 2>/dev/null
    fi
    check_uninstall "$label" "$root_unix" "$folder"

    # The same root unattended, removed through the entry's command.
    rc=$(run_unattended "/S /D=$root")
    if [ "$rc" != 0 ]; then
        fail "$label, unattended: installer ended with '$rc'"
        return
    fi
    check_tree "$label, unattended" "$folder" && check_integration "$label, unattended" "$folder"
    check_uninstall "$label, unattended" "$root_unix" "$folder" entry
}

# The small drive: a tmpfs of a chosen size, mapped as drive E: of the prefix.
mount_small() {
    small=$work/small
    mkdir -p "$small"
    mount -t tmpfs -o "size=${1}k" qirn-small "$small" || { small=""; return 1; }
    ln -sfn "$small" "$WINEPREFIX/dosdevices/e:"
}
unmount_small() {
    rm -f "$WINEPREFIX/dosdevices/e:"
    # The wine server may still hold a folder of it for a moment.
    for _ in $(seq 50); do
        umount "$small" 2>/dev/null && { small=""; return 0; }
        sleep 0.2
    done
    umount -l "$small"
    small=""
}

# Every file below a folder with its size, time and content, and every folder.
snapshot() {
    (cd "$1" && find . -type d -printf '%P/\n' && find . -type f -printf '%P|%s|%T@\n' &&
        find . -type f -exec md5sum {} +) | LC_ALL=C sort
}

kib_of() { echo $((($(stat -c %s "$1") + 4095) / 4096 * 4)); }  # what a file takes on a tmpfs

# Waits until no command processor of this prefix runs Config.bat any more.
wait_config_done() {
    for _ in $(seq 300); do
        [ -z "$(prefix_pids 'Config\.bat')" ] && return 0
        sleep 0.2
    done
    return 1
}

# The user's folder for temporary files as wine gives it to every new program (from the registry).
set_temp() {
    wine reg add 'HKCU\Environment' /v TEMP /d "$1" /f >/dev/null 2>&1
    wine reg add 'HKCU\Environment' /v TMP /d "$1" /f >/dev/null 2>&1
}

# Starts the holder of a file (qirn_hold_file) for some milliseconds, and waits until it watches.
start_holder() {
    rm -f "$work/held"
    (wine "$QIRN_HOLD_FILE" "$1" "$2" >"$work/held" 2>/dev/null &)
    for _ in $(seq 300); do grep -q waiting "$work/held" 2>/dev/null && return 0; sleep 0.1; done
    fail "the holder of $1 did not start"
}

# Installs unattended into a root and waits until Config.bat has done its work.
install_quietly() {
    local rc
    rc=$(run_unattended "/S /D=$1")
    [ "$rc" = 0 ] && wait_for_integration && wait_config_done ||
        { fail "$2: installing into $1 ended with '$rc' (Config.bat's work not seen; still running: $(config_still_running))"; return 1; }
}

# Whether the type, the entry and both links name the game folder.
registered_to() {
    local type command exe location
    type=$(reg_tree 'HKCR\MmaFile' 'HKEY_CLASSES_ROOT\MmaFile')
    command=$(tree_value "$type" 'shell\open\command' "(Default)")
    exe=$(printf '%s' "$command" | sed -n 's/^"\([^"]*\)" "%1"$/\1/p')
    same_file "$(unix_path "$exe")" "$1/$game.exe" || return 1
    location=$(reg_value "$uninstall_key" InstallLocation)
    same_file "$(unix_path "$location")" "$1" || return 1
    [ -f "$desktop/Qirn.lnk" ] && [ -f "$start_menu/Qirn.lnk" ]
}

# A copy of an installed game folder that names another version: its folder, its game and the
# texts of its scripts, as a build of that version writes them.
fake_version() {
    local from=$1 to_version=$2 to=$3 f
    mkdir -p "$to"
    cp -a "$from/." "$to/"
    mv "$to/$game.exe" "$to/qirn-$to_version.exe"
    for f in Uninstall.bat Config.bat; do
        sed -i "s/${version//./\\.}/$to_version/g" "$to/$f"
    done
}

if [ "${cases[*]:-}" = bench ]; then
    # Wall time of an installation (with the dialog, and unattended) against the command processor
    # copying the same tree, all under wine in this prefix; the fastest of three runs of each.
    now() { date +%s.%N; }
    best() { printf '%s\n' "$@" | sort -g | head -n1; }
    installs=() afters=() copies=() empties=()
    for i in 1 2 3; do
        mkdir -p "$drive_c/Bench$i"
        t0=$(now)
        rc=$(run_installer "C:\\Bench$i")
        installs+=("$(echo "$(now) - $t0" | bc)")
        afters+=("$(echo "$(cat "$work/ended") - $(cat "$work/accepted")" | bc)")
        [ "$rc" = 0 ] || echo "note: installer run $i ended with '$rc'"
        wait_for_integration
    done
    silents=()
    for i in 1 2 3; do
        rm -f "$desktop/Qirn.lnk" "$start_menu/Qirn.lnk"
        t0=$(now)
        rc=$(run_unattended "/S /D=C:\\Bench silent $i")
        silents+=("$(echo "$(now) - $t0" | bc)")
        [ "$rc" = 0 ] || echo "note: unattended run $i ended with '$rc'"
        wait_for_integration
    done
    src=$drive_c/bench-source
    mkdir -p "$src"
    cp -r "$drive_c/Bench1/$game/." "$src/"
    for i in 1 2 3; do
        t0=$(now)
        wine cmd /c xcopy /e /i /q /y 'C:\bench-source' "C:\\bench-copy$i" >/dev/null 2>&1
        copies+=("$(echo "$(now) - $t0" | bc)")
        t0=$(now)
        wine cmd /c rem >/dev/null 2>&1
        empties+=("$(echo "$(now) - $t0" | bc)")
    done
    cmp -s "$src/$game.exe" "$drive_c/bench-copy1/$game.exe" || echo "note: the copy differs"
    ti=$(best "${installs[@]}") ta=$(best "${afters[@]}") tc=$(best "${copies[@]}") te=$(best "${empties[@]}")
    ts=$(best "${silents[@]}")
    if [ -n "${QIRN_BENCH_BASELINE_SETUP:-}" ]; then
        # The unattended run of this build against another build's (the baseline), turn about,
        # five runs each into fresh roots; Config.bat is left to finish between runs.
        baseline=$(realpath "$QIRN_BENCH_BASELINE_SETUP")
        base_runs=() new_runs=()
        for i in 1 2 3 4 5; do
            for which in baseline current; do
                exe=$setup
                [ $which = baseline ] && exe=$baseline
                rm -f "$desktop/Qirn.lnk" "$start_menu/Qirn.lnk"
                t0=$(now)
                rc=$(setup=$exe run_unattended "/S /D=C:\\Bench $which $i")
                t=$(echo "$(now) - $t0" | bc)
                [ "$rc" = 0 ] || echo "note: $which run $i ended with '$rc'"
                wait_for_integration
                wait_config_done
                if [ $which = baseline ]; then base_runs+=("$t"); else new_runs+=("$t"); fi
            done
        done
        median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
        # An upgrade: the same run into a root that holds an older version (this build's tree
        # with a lower version in its names), to the installer's end and to Config.bat's.
        up_base=() up_new=() up_base_done=() up_new_done=()
        for i in 1 2 3 4 5; do
            for which in baseline current; do
                exe=$setup
                [ $which = baseline ] && exe=$baseline
                fake_version "$drive_c/Bench1/$game" 0.9.1 "$drive_c/Bench up $which $i/qirn-0.9.1"
                t0=$(now)
                rc=$(setup=$exe run_unattended "/S /D=C:\\Bench up $which $i")
                t=$(echo "$(now) - $t0" | bc)
                wait_config_done
                td=$(echo "$(now) - $t0" | bc)
                [ "$rc" = 0 ] || echo "note: $which upgrade run $i ended with '$rc'"
                if [ $which = baseline ]; then up_base+=("$t") up_base_done+=("$td"); else up_new+=("$t") up_new_done+=("$td"); fi
            done
        done
        echo "baseline upgrade, to its end: median $(median "${up_base[@]}") s; with Config.bat: $(median "${up_base_done[@]}") s"
        echo "current upgrade, to its end:  median $(median "${up_new[@]}") s; with Config.bat: $(median "${up_new_done[@]}") s"
        echo "old version's files left by the baseline: $(find "$drive_c/Bench up baseline 1/qirn-0.9.1" -type f | wc -l), by the current: $(find "$drive_c/Bench up current 1/qirn-0.9.1" -type f 2>/dev/null | wc -l)"
        tb=$(median "${base_runs[@]}") tn=$(median "${new_runs[@]}")
        echo "baseline unattended run: median ${tb} s (runs: ${base_runs[*]})"
        echo "current unattended run:  median ${tn} s (runs: ${new_runs[*]})"
        echo "current / baseline:      $(echo "scale=2; $tn / $tb" | bc)"
        echo "baseline / xcopy:        $(echo "scale=2; $tb / $(best "${copies[@]}")" | bc)"
    fi
    echo "tree: $(du -sb "$src" | cut -f1) bytes in $(find "$src" -type f | wc -l) files"
    echo "installer run, dialog included: ${ti} s (runs: ${installs[*]})"
    echo "installer from the folder's choice to its exit: ${ta} s (runs: ${afters[*]})"
    echo "xcopy of the same tree:          ${tc} s (runs: ${copies[*]})"
    echo "empty command processor:         ${te} s"
    echo "unattended installer run:        ${ts} s (runs: ${silents[*]})"
    echo "installer after the choice / xcopy: $(echo "scale=2; $ta / $tc" | bc)"
    echo "unattended run / xcopy:             $(echo "scale=2; $ts / $tc" | bc)"
    echo "dialog run / unattended run:        $(echo "scale=2; $ti / $ts" | bc)"
    echo "after the choice / unattended run:  $(echo "scale=2; $ta / $ts" | bc)"
    exit 0
fi

for entry in "${roots[@]}"; do
    label=${entry%%|*}
    root=${entry#*|}
    want "$label" && install_case "$label" "$root"
done

if want cancel; then
    before=$(cd "$drive_c" && find . | LC_ALL=C sort)
    rc=$(run_installer "")
    after=$(cd "$drive_c" && find . | LC_ALL=C sort)
    [ "$rc" = 1 ] || fail "cancel: status '$rc'"
    [ "$before" = "$after" ] || fail "cancel: files changed: $(diff <(echo "$before") <(echo "$after") | head -5 | tr '\n' ' ')"
    [ "$rc" = 1 ] && [ "$before" = "$after" ] && echo "ok: cancel: status 1, nothing created"
fi

if want second_install; then
    root_unix=$drive_c/Again
    folder=$root_unix/$game
    mkdir -p "$root_unix"
    rc1=$(run_installer 'C:\Again')
    wait_for_integration
    cp "$folder/Config.bat" "$work/first-config.bat"
    # Damage the first installation, and leave a file the catalogue doesn't name.
    printf 'junk' >"$folder/other_image/bg.png"
    head -c 100 "$game_exe" >"$folder/$game.exe"
    printf 'old text\r\n' >>"$folder/Config.bat"
    printf 'mine' >"$folder/keep.txt"
    rm -f "$desktop/Qirn.lnk"
    rc2=$(run_installer 'C:\Again')
    [ "$rc1" = 0 ] && [ "$rc2" = 0 ] || fail "second_install: statuses '$rc1' and '$rc2'"
    mv "$folder/keep.txt" "$work/keep.txt" 2>/dev/null || fail "second_install: a file it doesn't name was removed"
    check_tree "second_install" "$folder"
    cmp -s "$folder/Config.bat" "$work/first-config.bat" || fail "second_install: Config.bat is not the fresh text"
    check_integration "second_install" "$folder"
    check_uninstall "second_install" "$root_unix" "$folder"
fi

if want write_failure; then
    begin
    root_unix=$drive_c/Blocked
    folder=$root_unix/$game
    # A folder where a payload file has to go: that file cannot be replaced. The dialog run says
    # so in a box before it ends, and writes nothing.
    mkdir -p "$folder/other_image/bg.png"
    rc=$(run_installer 'C:\Blocked')
    sleep 3
    [ "$rc" = 3 ] || fail "write_failure: status '$rc'"
    [ -s "$work/box" ] || fail "write_failure: no box told why"
    [ -n "$(find "$folder" -type f)" ] && fail "write_failure: files written: $(find "$folder" -type f | head -3 | tr '\n' ' ')"
    [ -n "$(reg_default 'HKCR\MmaFile\shell\open\command')" ] && fail "write_failure: the file type was registered"
    listed && fail "write_failure: the game was entered in the program list"
    temp_log=$drive_c/users/$(ls "$drive_c/users" | grep -v Public | head -n1)/Temp/qirn-setup.log
    grep -q '^qirn-setup: FAILED: Qirn could not be installed: the file .* cannot be replaced' "$temp_log" 2>/dev/null ||
        fail "write_failure: the failed dialog run left no log saying why in the temporary folder"
    pass "write_failure: status 3 after a box, no file written, nothing registered, a log in the temporary folder"
fi

if want unattended; then
    # The same root, first through the dialog, then unattended after the root and its parent have
    # gone: the unattended run makes them and must leave the very same tree.
    parent='C:\Silent installs'
    root="$parent\\Sans dialogue & 100% Café"
    root_unix=$(unix_path "$root")
    folder=$root_unix/$game
    mkdir -p "$root_unix"
    rc=$(run_installer "$root")
    if [ "$rc" != 0 ] || ! wait_for_integration; then
        fail "unattended: the dialog install ended with '$rc' (Config.bat's work not seen; still running: $(config_still_running))"
    else
        rm -rf "$work/dialog-tree"
        cp -a "$folder" "$work/dialog-tree"
        check_uninstall "unattended_dialog_run" "$root_unix" "$folder"
        rm -rf "$(unix_path "$parent")"
        rc=$(run_unattended "/S /D=$root")
        begin
        [ "$rc" = 0 ] || fail "unattended: status '$rc'"
        wait_for_integration || fail "unattended: Config.bat did not run"
        diff -r "$work/dialog-tree" "$folder" >/dev/null || fail "unattended: the tree differs from the dialog's: $(diff -rq "$work/dialog-tree" "$folder" | head -3 | tr '\n' ' ')"
        pass "unattended: status 0, no window, the dialog's tree byte for byte"
        check_tree unattended "$folder" && check_integration unattended "$folder"
        check_uninstall unattended "$root_unix" "$folder" entry
    fi
fi

if want bad_arguments; then
    begin
    before=$(cd "$drive_c" && find . | LC_ALL=C sort)
    for line in "/S" "/D=C:\\Bad args" "/S /D=Bad args" "/S /X /D=C:\\Bad args" "/S /D=C:\\Bad args\\..\\x" \
        "/S /D=C:\\Bad|args" "/D=C:\\Bad args /S" "/?"; do
        rc=$(run_unattended "$line")
        [ "$rc" = 5 ] || fail "bad_arguments: '$line' ended with '$rc'"
    done
    after=$(cd "$drive_c" && find . | LC_ALL=C sort)
    [ "$before" = "$after" ] || fail "bad_arguments: files changed: $(diff <(echo "$before") <(echo "$after") | head -5 | tr '\n' ' ')"
    pass "bad_arguments: status 5, no window, nothing created"
fi

if want from_console; then
    # Started from a console window of the user's own (wineconsole, as a command prompt), the
    # installer leaves that window shown, and the command processor in it reads its exit status.
    # A console that only the program itself uses is still hidden (the unattended and dialog runs
    # above show no window).
    begin
    console_dir=$drive_c/console
    rm -rf "$console_dir" "$drive_c/From Console"
    mkdir -p "$console_dir"
    # The batch file writes the installer's status; the console stays open afterwards (cmd /k).
    printf '%s\r\n' '@echo off' 'title qirn-console' \
        "\"$(winepath -w "$setup")\" /S /D=C:\\From Console" \
        'echo %ERRORLEVEL%> C:\console\setup-status.txt' >"$console_dir/run.bat"
    (wineconsole cmd /k 'C:\console\run.bat' </dev/null >/dev/null 2>&1 &)
    console_window() { xdotool search --onlyvisible --name '^qirn-console' 2>/dev/null | head -n1; }
    console=""
    for _ in $(seq 600); do
        console=$(console_window)
        [ -n "$console" ] && break
        sleep 0.1
    done
    [ -n "$console" ] || fail "from_console: no console window titled qirn-console appeared within 60 s"
    for _ in $(seq 1200); do [ -s "$console_dir/setup-status.txt" ] && break; sleep 0.1; done
    if [ ! -s "$console_dir/setup-status.txt" ]; then
        fail "from_console: the console read no status of the installer within 120 s"
    else
        [ "$(tr -d ' \r\n' <"$console_dir/setup-status.txt")" = 0 ] ||
            fail "from_console: the console read the installer's status '$(cat "$console_dir/setup-status.txt")'"
    fi
    [ -n "$(console_window)" ] || fail "from_console: the installer hid the user's console window"
    pass "from_console: the installer left the user's console shown, and it read the status 0"
    # End the console (its command processor and wineconsole) before the next case.
    for p in $(prefix_pids 'wineconsole|qirn-console|console\\run\.bat'); do kill "$p" 2>/dev/null; done
    wait_for_integration
    check_uninstall from_console "$drive_c/From Console" "$drive_c/From Console/$game"
fi

if want redirected_desktop; then
    # The desktop moved elsewhere, as folder-backup tools do: the link goes where the shell now
    # keeps the desktop, and Uninstall.bat removes it from there.
    shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
    old_value=$(reg_value "$shell_folders" Desktop)
    # The new folder does not exist yet: the installer makes it, as the system makes a known
    # folder, so that the link lands there.
    moved='C:\Moved Desktop'
    wine reg add "$shell_folders" /v Desktop /t REG_EXPAND_SZ /d "$moved" /f >/dev/null 2>&1
    home_desktop=$desktop
    desktop="$drive_c/Moved Desktop"
    [ -e "$desktop" ] && fail "redirected_desktop: the new desktop folder exists before the install"
    root_unix=$drive_c/Moved
    rc=$(run_unattended '/S /D=C:\Moved')
    if [ "$rc" != 0 ]; then
        fail "redirected_desktop: status '$rc'"
    else
        check_integration redirected_desktop "$root_unix/$game"
        [ -e "$home_desktop/Qirn.lnk" ] && fail "redirected_desktop: a link on the old desktop"
        check_uninstall redirected_desktop "$root_unix" "$root_unix/$game"
    fi
    if [ -n "$old_value" ]; then
        wine reg add "$shell_folders" /v Desktop /t REG_EXPAND_SZ /d "$old_value" /f >/dev/null 2>&1
    else
        wine reg delete "$shell_folders" /v Desktop /f >/dev/null 2>&1
    fi
    desktop=$home_desktop
fi

if want small_drive; then
    probe=""
    [ "$(id -u)" -eq 0 ] && mount_small 64 2>"$work/mount-error" && unmount_small && probe=1
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: small_drive: mounting a small drive (a tmpfs) needs root; the case did not run"
    elif [ -z "$probe" ]; then
        echo "SKIP: small_drive: no tmpfs could be mounted here ($(head -c 200 "$work/mount-error")); the case did not run"
    else
        # Sizes in KiB that fill the drive while the game, Uninstall.bat or Config.bat is written:
        # the pictures and the icon come first, then the game, Uninstall.bat and Config.bat.
        pictures=0
        for f in $(echo "$expected_files" | grep -v -e '^Config.bat$' -e '^Uninstall.bat$' -e "^$game.exe\$"); do
            pictures=$((pictures + $(kib_of "$(source_of "$f")")))
        done
        game_kib=$(kib_of "$game_exe")
        uninstall_kib=$(kib_of "$uninstall_bat")
        rows=("game|$((pictures + game_kib / 2))" "Uninstall.bat|$((pictures + game_kib))"
            "Config.bat|$((pictures + game_kib + uninstall_kib))")
        # An earlier installation, dated in the past: it must stay byte for byte, times included.
        make_earlier() {
            local f
            for f in $(echo "$expected_files" | grep -v '^Config.bat$'); do
                mkdir -p "$(dirname "$small/$game/$f")"
                cp "$(source_of "$f")" "$small/$game/$f"
            done
            printf '@echo off\r\nrem the earlier installation\r\n' >"$small/$game/Config.bat"
            find "$small/$game" -type f -exec touch -d '2020-02-02 12:00:00' {} +
        }
        earlier_kib=$((pictures + game_kib + uninstall_kib + 4))
        for over in fresh earlier; do
            for row in "${rows[@]}"; do
                begin
                label="small_drive: $over, full at ${row%%|*}"
                size=${row#*|}
                [ $over = earlier ] && size=$((size + earlier_kib))
                mount_small "$size" || { fail "$label: cannot mount a tmpfs"; continue; }
                [ $over = earlier ] && make_earlier
                before=$(snapshot "$small")
                rc=$(run_unattended '/S /D=E:\')
                [ "$rc" = 3 ] || fail "$label (${size} KiB): status '$rc'"
                after=$(snapshot "$small")
                [ "$after" = "$before" ] ||
                    fail "$label: the drive changed: $(diff <(echo "$before") <(echo "$after") | head -4 | tr '\n' ' ')"
                unmount_small
                pass "$label (${size} KiB): status 3, the drive as it was"
            done
        done
        # The log of a full drive says so.
        begin
        mount_small "$((pictures + game_kib / 2))"
        rc=$(run_unattended '/LOG=C:\small-drive.log /S /D=E:\')
        unmount_small
        grep -qxF 'qirn-setup: FAILED: Qirn could not be installed: the drive is full. Nothing was changed.' \
            <(tr -d '\r' <"$drive_c/small-drive.log") || fail "small_drive: the log does not name the full drive"
        pass "small_drive: the log names the full drive"
        # The same drive with just enough room: the files fit. The command processor is moved
        # away for this run, so Config.bat cannot start: status 4 leaves the whole tree in place.
        begin
        size=$((pictures + game_kib + uninstall_kib + 16))
        mount_small "$size"
        cmd_moved=$WINEPREFIX/drive_c/windows/system32/cmd.exe
        mv "$cmd_moved" "$cmd_moved.away"
        rc=$(run_unattended '/S /D=E:\')
        mv "$cmd_moved.away" "$cmd_moved"
        cmd_moved=""
        [ "$rc" = 4 ] || fail "small_drive: with room for the files (${size} KiB) status '$rc' instead of 4"
        check_tree "small_drive, status 4" "$small/$game"
        unmount_small
        [ -n "$(reg_default 'HKCR\MmaFile\shell\open\command')" ] && fail "small_drive: the file type was registered"
        listed && fail "small_drive: the game was entered in the program list"
        pass "small_drive: with room, status 4 without the command processor, the whole tree; nothing registered"
        # A full folder for temporary files: no install, and a removal that cannot write its checks
        # removes nothing and keeps the entry.
        begin
        install_quietly 'C:\Full temp' small_drive
        mount_small 64
        dd if=/dev/zero of="$small/filler" bs=1k count=256 >/dev/null 2>&1
        old_temp=$(reg_value 'HKCU\Environment' TEMP)
        set_temp 'E:\'
        rc=$(run_unattended '/S /D=C:\Not with a full temp')
        [ "$rc" = 3 ] || fail "small_drive: with a full folder for temporary files the install ended with '$rc'"
        [ -e "$drive_c/Not with a full temp" ] && fail "small_drive: with a full folder for temporary files the install made its folder"
        before=$(snapshot "$drive_c/Full temp/$game")
        run_batch "$drive_c/Full temp/$game/Uninstall.bat"
        rc=$?
        [ "$rc" = 1 ] || fail "small_drive: with a full folder for temporary files the removal ended with $rc"
        [ "$(snapshot "$drive_c/Full temp/$game")" = "$before" ] || fail "small_drive: the removal with a full folder for temporary files removed files"
        registered_to "$drive_c/Full temp/$game" || fail "small_drive: the removal with a full folder for temporary files took the registrations"
        set_temp "$old_temp"
        unmount_small
        pass "small_drive: with a full folder for temporary files, install status 3 and a removal status 1 that removed nothing"
        check_uninstall small_drive "$drive_c/Full temp" "$drive_c/Full temp/$game" entry
    fi
fi

if want running_game; then
    root='C:\Running'
    root_unix=$drive_c/Running
    folder=$root_unix/$game
    mkdir -p "$root_unix"
    # Started, and up to its window: a window that shows later would count as one the
    # unattended run opened.
    start_game() {
        (wine "$folder/$game.exe" >/dev/null 2>&1 &)
        for _ in $(seq 300); do
            [ -n "$(prefix_pids "$game\\.exe")" ] &&
                game_window_shown && sleep 1 && return 0
            sleep 0.2
        done
        fail "running_game: the game did not start"
    }
    end_game() {
        local p
        for p in $(prefix_pids "$game\\.exe"); do kill "$p" 2>/dev/null; done
        for _ in $(seq 100); do
            [ -z "$(prefix_pids "$game\\.exe")" ] && return 0
            sleep 0.1
        done
    }
    end_game_then_retry() { end_game; press_return "$1"; }
    rc=$(run_unattended "/S /D=$root")
    [ "$rc" = 0 ] && wait_for_integration && wait_config_done || fail "running_game: the first install ended with '$rc'"

    begin
    start_game
    before=$(snapshot "$folder")
    rc=$(run_unattended "/S /D=$root")
    [ "$rc" = 3 ] || fail "running_game: unattended over the running game: status '$rc'"
    [ "$(snapshot "$folder")" = "$before" ] || fail "running_game: unattended over the running game changed files"
    pass "running_game: unattended over the running game: status 3, no file changed"

    # The dialog run says so in a box; Retry after the game has ended installs.
    begin
    rc=$(box_action=end_game_then_retry run_installer "$root")
    [ "$(wc -l <"$work/box" 2>/dev/null)" = 1 ] || fail "running_game: $(wc -l <"$work/box" 2>/dev/null) boxes instead of one"
    [ "$rc" = 0 ] || fail "running_game: Retry after the game ended: status '$rc'"
    pass "running_game: the dialog run showed the box, and Retry after the game ended installed"
    check_tree running_game "$folder"
    wait_config_done

    # Removal through the entry's command while the game runs: refused with a box, non-zero,
    # everything still there; after the game has ended the same command removes it all, but a
    # labyrinth the player saved in the game folder.
    begin
    start_game
    printf 'a saved labyrinth\r\n' >"$folder/mine.mma"
    # The entry's command is the quoted path of Uninstall.bat, which the system hands to the
    # command processor (wine's program list does the same, but ends with 0 whatever it returns).
    command=$(reg_value "$uninstall_key" UninstallString)
    entry_bat=${command:1:${#command}-2}
    before=$(snapshot "$folder")
    rm -f "$work/removal-rc"
    (wine cmd /c "$entry_bat" >/dev/null 2>&1; echo $? >"$work/removal-rc") >/dev/null 2>&1 &
    box=""
    for _ in $(seq 300); do
        # The removal's box, not the game's window of the same name.
        box=$(xdotool search --onlyvisible --classname '^cscript\.exe$' 2>/dev/null | head -n1)
        [ -n "$box" ] && [ "$(xdotool getwindowname "$box" 2>/dev/null)" != Qirn ] && box=""
        [ -n "$box" ] || [ -s "$work/removal-rc" ] && break
        sleep 0.1
    done
    [ -n "$box" ] && press_return "$box" || fail "running_game: the refused removal showed no box"
    for _ in $(seq 300); do [ -s "$work/removal-rc" ] && break; sleep 0.1; done
    rc=$(cat "$work/removal-rc" 2>/dev/null)
    [ -n "$rc" ] && [ "$rc" != 0 ] || fail "running_game: removal while the game runs: status '$rc'"
    [ "$(snapshot "$folder")" = "$before" ] || fail "running_game: the refused removal changed the game folder"
    [ -n "$(reg_default 'HKCR\MmaFile\shell\open\command')" ] || fail "running_game: the file type went"
    listed || fail "running_game: the entry went"
    [ -f "$desktop/Qirn.lnk" ] && [ -f "$start_menu/Qirn.lnk" ] || fail "running_game: a link went"
    pass "running_game: removal while the game runs: status $rc after a box, all still there"
    begin
    end_game
    wine cmd /c "$entry_bat" >/dev/null 2>&1
    rc=$?
    [ "$rc" = 0 ] || fail "running_game: the removal after the game ended: status $rc"
    [ -f "$folder/mine.mma" ] || fail "running_game: the player's labyrinth was removed"
    pass "running_game: the same command removed the game after it ended, status 0, the labyrinth stays"
    rm -f "$folder/mine.mma"
    check_uninstall running_game "$root_unix" "$folder" done
fi

if want two_roots; then
    # G2 after G1 takes over the registrations. G1's own Uninstall.bat removes G1's files and
    # leaves G2's registrations; removing G2 then removes G2.
    begin
    for g in G1 G2; do
        mkdir -p "$drive_c/$g"
        rc=$(run_unattended "/S /D=C:\\$g")
        [ "$rc" = 0 ] && wait_for_integration && wait_config_done || fail "two_roots: installing $g ended with '$rc'"
    done
    g1=$drive_c/G1/$game
    g2=$drive_c/G2/$game
    run_batch "$g1/Uninstall.bat"
    [ -n "$(find "$g1" -type f 2>/dev/null)" ] && fail "two_roots: G1's files stay: $(find "$g1" -type f | head -3 | tr '\n' ' ')"
    type=$(reg_tree 'HKCR\MmaFile' 'HKEY_CLASSES_ROOT\MmaFile')
    command=$(tree_value "$type" 'shell\open\command' "(Default)")
    exe=$(printf '%s' "$command" | sed -n 's/^"\([^"]*\)" "%1"$/\1/p')
    same_file "$(unix_path "$exe")" "$g2/$game.exe" || fail "two_roots: the open command is '$command' after G1's removal"
    location=$(reg_value "$uninstall_key" InstallLocation)
    same_file "$(unix_path "$location")" "$g2" || fail "two_roots: the entry names '$location' after G1's removal"
    check_link two_roots "$desktop/Qirn.lnk" "$g2"
    check_link two_roots "$start_menu/Qirn.lnk" "$g2"
    check_tree "two_roots: G2" "$g2"
    pass "two_roots: G1's Uninstall.bat removed G1's files and left G2 whole and registered"
    check_uninstall two_roots "$drive_c/G2" "$g2" entry
fi

if want link_owner; then
    # A machine install and an install for the current user share the desktop link: whichever made
    # it last owns it, and the other's removal leaves it. Both orders of installing; each time the
    # install that does not own the link is removed first, then the owner.
    user_dir=$drive_c/users/$(ls "$drive_c/users" | grep -v Public | head -n1)
    user_start="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
    install_scoped() {  # machine|user root label
        local rc switches="/S"
        [ "$1" = user ] && switches="/CURRENTUSER /S"
        rc=$(run_unattended "$switches /D=$2")
        [ "$rc" = 0 ] && wait_config_done || fail "$3: the $1 install into $2 ended with '$rc'"
    }
    records_gone() {
        wine reg query 'HKLM\Software\Qirn' >/dev/null 2>&1 && fail "$1: the machine's record of the link's owner stays"
        wine reg query 'HKCU\Software\Qirn' >/dev/null 2>&1 && fail "$1: the user's record of the link's owner stays"
    }
    for order in "machine user" "user machine"; do
        begin
        read -r first second <<<"$order"
        label="link_owner ($first, then $second)"
        rm -rf "$drive_c/LM" "$drive_c/LU"
        mkdir -p "$drive_c/LM" "$drive_c/LU"
        declare -A root_of=([machine]='C:\LM' [user]='C:\LU')
        declare -A dir_of=([machine]="$drive_c/LM/$game" [user]="$drive_c/LU/$game")
        install_scoped "$first" "${root_of[$first]}" "$label"
        install_scoped "$second" "${root_of[$second]}" "$label"
        check_link "$label" "$desktop/Qirn.lnk" "${dir_of[$second]}"
        # The first install's removal: its files, keys and Start menu link go, the desktop link
        # of the second stays.
        run_batch "${dir_of[$first]}/Uninstall.bat"
        rc=$?
        [ "$rc" = 0 ] || fail "$label: the $first removal ended with $rc"
        [ -n "$(left_in "${dir_of[$first]}")" ] && fail "$label: the $first removal left $(left_in "${dir_of[$first]}")"
        if [ -f "$desktop/Qirn.lnk" ]; then
            check_link "$label, after the $first removal" "$desktop/Qirn.lnk" "${dir_of[$second]}"
        else
            fail "$label: the $first removal deleted the $second install's desktop link"
        fi
        if [ "$first" = machine ]; then
            [ -e "$start_menu/Qirn.lnk" ] && fail "$label: the machine's Start menu link stays"
            [ -f "$user_start/Qirn.lnk" ] || fail "$label: the machine's removal deleted the user's Start menu link"
            wine reg query 'HKCU\Software\Classes\MmaFile\shell\open\command' >/dev/null 2>&1 ||
                fail "$label: the machine's removal deleted the user's file type"
            wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qirn' >/dev/null 2>&1 ||
                fail "$label: the machine's removal deleted the user's entry"
        else
            [ -e "$user_start/Qirn.lnk" ] && fail "$label: the user's Start menu link stays"
            [ -f "$start_menu/Qirn.lnk" ] || fail "$label: the user's removal deleted the machine's Start menu link"
            wine reg query 'HKLM\Software\Classes\MmaFile\shell\open\command' >/dev/null 2>&1 ||
                fail "$label: the user's removal deleted the machine's file type"
            wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "$label: the user's removal deleted the machine's entry"
        fi
        pass "$label: the $first removal left the $second install's desktop link"
        begin
        run_batch "${dir_of[$second]}/Uninstall.bat"
        rc=$?
        [ "$rc" = 0 ] || fail "$label: the $second removal ended with $rc"
        [ -n "$(left_in "${dir_of[$second]}")" ] && fail "$label: the $second removal left $(left_in "${dir_of[$second]}")"
        [ -e "$desktop/Qirn.lnk" ] && fail "$label: the $second removal left its desktop link"
        [ -e "$start_menu/Qirn.lnk" ] || [ -e "$user_start/Qirn.lnk" ] && fail "$label: a Start menu link stays"
        records_gone "$label"
        pass "$label: the $second removal, the link's owner, deleted it and both records"
    done
fi

if want no_temp; then
    # A folder for temporary files that does not exist: the installer refuses before it writes
    # anything; a removal cannot run its checks, so it removes nothing and keeps the entry, of
    # its own root and of another.
    begin
    old_temp=$(reg_value 'HKCU\Environment' TEMP)
    install_quietly 'C:\T1' no_temp && install_quietly 'C:\T2' no_temp
    set_temp 'C:\no temp here'
    before=$(cd "$drive_c" && find . -path ./users -prune -o -print | LC_ALL=C sort)
    rc=$(run_unattended '/S /D=C:\T3')
    [ "$rc" = 3 ] || fail "no_temp: the install ended with '$rc', not 3"
    t1=$(snapshot "$drive_c/T1/$game")
    rm -f "$work/removal-rc"
    run_batch "$drive_c/T1/$game/Uninstall.bat"
    rc=$?
    [ "$rc" = 1 ] || fail "no_temp: the removal ended with $rc, not 1"
    [ "$(snapshot "$drive_c/T1/$game")" = "$t1" ] || fail "no_temp: the removal changed T1's files"
    after=$(cd "$drive_c" && find . -path ./users -prune -o -print | LC_ALL=C sort)
    [ "$before" = "$after" ] || fail "no_temp: files changed: $(diff <(echo "$before") <(echo "$after") | head -4 | tr '\n' ' ')"
    registered_to "$drive_c/T2/$game" || fail "no_temp: T2 is no longer registered"
    set_temp "$old_temp"
    pass "no_temp: install status 3 and nothing written; T1's removal status 1, nothing removed, T2 still registered"
    run_batch "$drive_c/T1/$game/Uninstall.bat"
    [ -n "$(left_in "$drive_c/T1/$game")" ] && fail "no_temp: T1's removal with a temporary folder left $(left_in "$drive_c/T1/$game")"
    check_uninstall no_temp "$drive_c/T2" "$drive_c/T2/$game" entry
fi

if want config_held; then
    # Config.bat is held by another program from the moment it is in place: the installer says
    # so (status 4, a box in the dialog run) instead of reporting success, and nothing is
    # registered for this root; the root registered before stays registered.
    begin
    install_quietly 'C:\H0' config_held
    mkdir -p "$drive_c/H1"
    for how in unattended dialog; do
        # A fresh folder each time: the holder takes the first Config.bat it finds.
        rm -rf "$drive_c/H1/$game"
        start_holder 'C:\H1\'"$game"'\Config.bat' 8000
        if [ $how = unattended ]; then rc=$(run_unattended '/S /D=C:\H1'); else rc=$(run_installer 'C:\H1'); fi
        [ "$rc" = 4 ] || fail "config_held ($how): status '$rc', not 4"
        [ $how = dialog ] && { [ -s "$work/box" ] || fail "config_held: the dialog run showed no box"; }
        grep -q held "$work/held" || fail "config_held ($how): the file was never held"
        registered_to "$drive_c/H0/$game" || fail "config_held ($how): H0 is no longer registered"
        check_tree "config_held ($how)" "$drive_c/H1/$game"
        for _ in $(seq 100); do [ -z "$(prefix_pids 'hold_file')" ] && break; sleep 0.1; done
    done
    pass "config_held: status 4 in both runs, a box in the dialog's, H0 still registered"
    # Config.bat, run by hand as the box says, finishes the installation.
    run_batch "$drive_c/H1/$game/Config.bat"
    check_integration config_held "$drive_c/H1/$game"
    check_uninstall config_held "$drive_c/H1" "$drive_c/H1/$game" entry
    run_batch "$drive_c/H0/$game/Uninstall.bat"
fi

if want staged_lock; then
    # A scanner holds a staged file longer than the installer waits: the run fails with status 3
    # and the next run clears what was left and installs.
    begin
    mkdir -p "$drive_c/L1"
    # The holder must open the staged file in the moment between its writing and the renames; on
    # a machine busier than the holder's polling, it may miss it. Such a run proves nothing: the
    # holder is ended (so that it cannot take the next run's file instead) and the run is tried
    # again in a fresh folder.
    for attempt in 1 2 3 4 5; do
        rm -rf "$drive_c/L1/$game"
        start_holder 'C:\L1\'"$game"'\other_image\bg.png.qirn-new' 6000
        rc=$(run_unattended '/S /D=C:\L1')
        grep -q held "$work/held" && break
        echo "note: staged_lock: run $attempt: the holder missed the staged file (status '$rc'); again"
        for p in $(prefix_pids 'hold_file'); do kill "$p" 2>/dev/null; done
        wait_config_done
    done
    grep -q held "$work/held" || fail "staged_lock: the staged file was never held in five runs"
    [ "$rc" = 3 ] || fail "staged_lock: the held run ended with '$rc', not 3"
    for _ in $(seq 100); do [ -z "$(prefix_pids 'hold_file')" ] && break; sleep 0.1; done
    [ -f "$drive_c/L1/$game/$game.exe" ] && fail "staged_lock: the failed run put the game in place"
    install_quietly 'C:\L1' staged_lock
    left=$(find "$drive_c/L1" -name '*.qirn-new' -o -name '*.qirn-old')
    [ -n "$left" ] && fail "staged_lock: left after the next run: $left"
    check_tree staged_lock "$drive_c/L1/$game"
    pass "staged_lock: status 3 while held; the next run installed and left no staged or old file"
    check_uninstall staged_lock "$drive_c/L1" "$drive_c/L1/$game" entry
fi

if want read_only; then
    # A game file made read-only is replaced by a reinstall and removed by the removal.
    begin
    install_quietly 'C:\R1' read_only
    wine cmd /c attrib +r 'C:\R1\'"$game"'\Icon\logo.ico' >/dev/null 2>&1
    install_quietly 'C:\R1' read_only
    left=$(find "$drive_c/R1" -name '*.qirn-new' -o -name '*.qirn-old')
    [ -n "$left" ] && fail "read_only: left after the reinstall: $left"
    check_tree read_only "$drive_c/R1/$game"
    wine cmd /c attrib +r 'C:\R1\'"$game"'\Icon\logo.ico' >/dev/null 2>&1
    pass "read_only: the reinstall replaced the read-only file and left nothing beside it"
    check_uninstall read_only "$drive_c/R1" "$drive_c/R1/$game" entry
fi

if want removal_killed; then
    # A removal that ends after any of its steps (as if killed there) is run again and finishes:
    # the entry that it needs to know the installation as its own goes last.
    for after in 'removed the files of the game' 'removed the file type .mma' 'removed the links' \
        'removed the entry in the list of programs'; do
        begin
        label="removal_killed after '$after'"
        folder=$drive_c/K1/$game
        install_quietly 'C:\K1' "$label" || continue
        cp "$folder/Uninstall.bat" "$work/Uninstall.full"
        # The script up to that step's log line, then an end as abrupt as a kill.
        awk -v step="Uninstall.bat: $after" '{ print } index($0, step) { printf "exit /b 9\r\n"; exit }' \
            "$work/Uninstall.full" >"$folder/Uninstall.bat"
        run_batch "$folder/Uninstall.bat"
        rc=$?
        [ "$rc" = 9 ] || fail "$label: the cut removal ended with $rc"
        cp "$work/Uninstall.full" "$folder/Uninstall.bat"
        check_uninstall "$label" "$drive_c/K1" "$folder"
    done
fi

if want current_user; then
    # An install for the current user in a prefix where no administrator rights can be had
    # ("net session" fails, as for a user without them, and wine has no PowerShell to elevate
    # with): registered under the user's keys, removed without rights, each removal taking only
    # its own hive's keys.
    begin
    install_quietly 'C:\Machine' current_user
    user_dir=$drive_c/users/$(ls "$drive_c/users" | grep -v Public | head -n1)
    folder=$user_dir/AppData/Local/Programs/$game
    user_start="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
    user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Qirn'
    net_moved=$WINEPREFIX/drive_c/windows/system32/net.exe
    mv "$net_moved" "$net_moved.away"
    rc=$(run_unattended "/CURRENTUSER /S")
    [ "$rc" = 0 ] || fail "current_user: status '$rc'"
    for _ in $(seq 120); do
        [ -f "$user_start/Qirn.lnk" ] && [ -n "$(reg_value "$user_key" UninstallString)" ] && break
        sleep 0.5
    done
    wait_config_done
    check_tree current_user "$folder"
    [ "$(reg_default 'HKCU\Software\Classes\.mma')" = MmaFile ] || fail "current_user: HKCU\\Software\\Classes\\.mma is not MmaFile"
    command=$(reg_default 'HKCU\Software\Classes\MmaFile\shell\open\command')
    exe=$(printf '%s' "$command" | sed -n 's/^"\([^"]*\)" "%1"$/\1/p')
    same_file "$(unix_path "$exe")" "$folder/$game.exe" || fail "current_user: the user's open command is '$command'"
    location=$(reg_value "$user_key" InstallLocation)
    same_file "$(unix_path "$location")" "$folder" || fail "current_user: the user's entry names '$location'"
    check_link current_user "$desktop/Qirn.lnk" "$folder"
    check_link current_user "$user_start/Qirn.lnk" "$folder"
    location=$(reg_value "$uninstall_key" InstallLocation)
    same_file "$(unix_path "$location")" "$drive_c/Machine/$game" || fail "current_user: the machine's entry names '$location'"
    [ -f "$start_menu/Qirn.lnk" ] || fail "current_user: the all-users link went"
    pass "current_user: installed without rights into the user's programs folder, under the user's keys and links"

    begin
    run_batch "$folder/Uninstall.bat"
    rc=$?
    [ "$rc" = 0 ] || fail "current_user: the user's removal without rights ended with $rc"
    [ -n "$(left_in "$folder")" ] && fail "current_user: the user's removal left $(left_in "$folder")"
    wine reg query 'HKCU\Software\Classes\MmaFile' >/dev/null 2>&1 && fail "current_user: the user's file type stays"
    wine reg query "$user_key" >/dev/null 2>&1 && fail "current_user: the user's entry stays"
    [ -e "$user_start/Qirn.lnk" ] && fail "current_user: the user's Start menu link stays"
    [ -n "$(reg_default 'HKLM\Software\Classes\MmaFile\shell\open\command')" ] || fail "current_user: the machine's file type went"
    location=$(reg_value "$uninstall_key" InstallLocation)
    same_file "$(unix_path "$location")" "$drive_c/Machine/$game" || fail "current_user: the machine's entry went"
    [ -f "$start_menu/Qirn.lnk" ] || fail "current_user: the all-users link went"
    # The machine's removal cannot get rights here: it says so and removes nothing.
    before=$(snapshot "$drive_c/Machine/$game")
    run_batch "$drive_c/Machine/$game/Uninstall.bat"
    removal_rc=$?
    [ "$removal_rc" != 0 ] || fail "current_user: the machine's removal without rights ended with 0"
    [ "$(snapshot "$drive_c/Machine/$game")" = "$before" ] || fail "current_user: the machine's removal without rights removed files"
    # An install for every user cannot get rights here either: Config.bat says so in the log and
    # registers nothing.
    mkdir -p "$drive_c/logs"
    rc=$(run_unattended '/LOG=C:\logs\no-rights.log /S /D=C:\No rights')
    [ "$rc" = 0 ] || fail "current_user: the install for every user without rights ended with '$rc'"
    wait_config_done
    grep -qxF 'Config.bat: the copy with administrator rights ended with status 1' \
        <(tr -d '\r' <"$drive_c/logs/no-rights.log") || fail "current_user: the log does not say that no rights were had"
    location=$(reg_value "$uninstall_key" InstallLocation)
    same_file "$(unix_path "$location")" "$drive_c/Machine/$game" || fail "current_user: without rights the entry changed to '$location'"
    # The dialog run for the current user, into the folder chosen.
    mkdir -p "$drive_c/Mine"
    rc=$(dialog_switches=/CURRENTUSER run_installer 'C:\Mine')
    [ "$rc" = 0 ] || fail "current_user: the dialog run ended with '$rc'"
    wait_config_done
    location=$(reg_value "$user_key" InstallLocation)
    same_file "$(unix_path "$location")" "$drive_c/Mine/$game" || fail "current_user: after the dialog run the user's entry names '$location'"
    run_batch "$drive_c/Mine/$game/Uninstall.bat"
    rc=$?
    [ "$rc" = 0 ] || fail "current_user: the removal of the dialog run's install ended with $rc"
    wine reg query "$user_key" >/dev/null 2>&1 && fail "current_user: the dialog run's entry stays"
    mv "$net_moved.away" "$net_moved"
    run_batch "$drive_c/No rights/$game/Uninstall.bat"
    pass "current_user: the user's removal took only the user's keys; without rights the machine's removal ended with $removal_rc and removed nothing, and an install for every user registered nothing"
    check_uninstall current_user "$drive_c/Machine" "$drive_c/Machine/$game" entry
    wine reg query "$user_key" >/dev/null 2>&1 && fail "current_user: the machine's removal left a user's entry"
fi

if want log; then
    # /LOG= records each step; Config.bat adds its own; a failed run says why in it.
    begin
    mkdir -p "$drive_c/logs"
    rc=$(run_unattended '/LOG=C:\logs\setup.log /S /D=C:\Logged')
    [ "$rc" = 0 ] && wait_for_integration && wait_config_done || fail "log: the install ended with '$rc'"
    text=$(tr -d '\r' <"$drive_c/logs/setup.log" 2>/dev/null)
    for line in "qirn-setup: installation folder: C:\\Logged" "qirn-setup: put every file in place: done" \
        "qirn-setup: started Config.bat in C:\\Logged\\$game: done" "qirn-setup: ended with status 0" \
        "Config.bat: started in \"C:\\Logged\\$game\"" "Config.bat: registered the file type .mma" \
        "Config.bat: entered the game in the list of programs" \
        "Config.bat: made the links on the desktop and in the Start menu" "Config.bat: done"; do
        grep -qxF -- "$line" <<<"$text" || fail "log: no line '$line'"
    done
    [ "$(grep -c '^qirn-setup: staged .*: done$' <<<"$text")" = 16 ] || fail "log: $(grep -c '^qirn-setup: staged ' <<<"$text") files staged, not 16"
    pass "log: every step of the install and of Config.bat, with its result"
    begin
    (wine "$drive_c/Logged/$game/$game.exe" >/dev/null 2>&1 &)
    for _ in $(seq 300); do game_window_shown && break; sleep 0.2; done
    rc=$(run_unattended '/LOG=C:\logs\running.log /S /D=C:\Logged')
    for p in $(prefix_pids "$game\\.exe"); do kill "$p" 2>/dev/null; done
    for _ in $(seq 100); do [ -z "$(prefix_pids "$game\\.exe")" ] && break; sleep 0.1; done
    [ "$rc" = 3 ] || fail "log: over the running game, status '$rc'"
    text=$(tr -d '\r' <"$drive_c/logs/running.log" 2>/dev/null)
    grep -qxF "qirn-setup: FAILED: Qirn could not be installed: Qirn is running from this folder. Nothing was changed." <<<"$text" ||
        fail "log: the running game is not the cause in the log: $text"
    grep -qxF "qirn-setup: ended with status 3" <<<"$text" || fail "log: no status in the log"
    cp "$drive_c/logs/running.log" "$work/failed-install.log"
    pass "log: a failed install's log says why and with which status"
    temp_dir=$drive_c/users/$(ls "$drive_c/users" | grep -v Public | head -n1)/Temp
    rm -f "$temp_dir/qirn-uninstall.log"
    check_uninstall log "$drive_c/Logged" "$drive_c/Logged/$game" entry
    begin
    text=$(tr -d '\r' <"$temp_dir/qirn-uninstall.log" 2>/dev/null)
    for line in "Uninstall.bat: removed the files of the game" "Uninstall.bat: removed the file type .mma" \
        "Uninstall.bat: removed the links" "Uninstall.bat: removed the entry in the list of programs" "Uninstall.bat: done"; do
        grep -qxF -- "$line" <<<"$text" || fail "log: the removal's log has no line '$line'"
    done
    pass "log: the removal's steps in %TEMP%\\qirn-uninstall.log"
fi

if want upgrade; then
    # A newer version installed beside an older one (made from this build's tree with a lower
    # version, registered by its own Config.bat) takes over its registrations and removes its
    # files, but what the player saved there; one entry remains, naming the new version.
    begin
    up=$drive_c/Up
    old=qirn-0.9.1
    install_quietly 'C:\Up' upgrade
    rm -rf "$work/tree"
    cp -a "$up/$game" "$work/tree"
    run_batch "$up/$game/Uninstall.bat"
    rm -rf "$up/$game"
    fake_version "$work/tree" 0.9.1 "$up/$old"
    run_batch "$up/$old/Config.bat"
    printf 'a saved labyrinth\r\n' >"$up/$old/mine.mma"
    [ "$(reg_value "$uninstall_key" DisplayVersion)" = 0.9.1 ] || fail "upgrade: the older version is not registered"
    rc=$(run_unattended '/S /D=C:\Up')
    [ "$rc" = 0 ] || fail "upgrade: status '$rc'"
    wait_config_done
    check_tree upgrade "$up/$game"
    registered_to "$up/$game" || fail "upgrade: the new version is not registered"
    [ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "upgrade: the entry names $(reg_value "$uninstall_key" DisplayVersion)"
    # wine's list of programs is read once more when it came back empty: on a busy machine its
    # program can fail to start, and the entry is known to be there (above).
    entries=$(wine uninstaller --list 2>/dev/null | tr -d '\r' | grep '^Qirn|')
    [ -n "$entries" ] || entries=$(sleep 2; wine uninstaller --list 2>/dev/null | tr -d '\r' | grep '^Qirn|')
    [ "$(grep -c . <<<"$entries")" = 1 ] || fail "upgrade: not one entry but: ${entries:-none}"
    [ "$(cd "$up/$old" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')" = "./mine.mma " ] ||
        fail "upgrade: the older folder holds $(left_in "$up/$old")"
    pass "upgrade: the older version's registrations and files replaced, the player's file kept, one entry"

    # A newer version beside: nothing changes, with a status of its own and a box.
    begin
    fake_version "$up/$game" 9.0.0 "$up/qirn-9.0.0"
    before=$(snapshot "$up")
    rc=$(run_unattended '/S /D=C:\Up')
    [ "$rc" = 6 ] || fail "upgrade: over a newer version, status '$rc'"
    rc=$(run_installer 'C:\Up')
    [ "$rc" = 6 ] || fail "upgrade: over a newer version with the dialog, status '$rc'"
    [ -s "$work/box" ] || fail "upgrade: over a newer version, the dialog run showed no box"
    [ "$(snapshot "$up")" = "$before" ] || fail "upgrade: over a newer version, files changed"
    [ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "upgrade: over a newer version, the entry changed"
    pass "upgrade: over a newer version status 6 (a box with the dialog), nothing changed"
    rm -rf "$up/qirn-9.0.0" "$up/$old"
    check_uninstall upgrade "$up" "$up/$game" entry
fi

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
