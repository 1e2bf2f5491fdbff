# Sourced by the benchmark scripts that run the Windows game: the version a Windows build was
# configured with (project() in CMakeLists.txt) and the game's path there, named after it.
#   windows_version <windows build dir>   prints the version
#   windows_game <windows build dir>      prints <build>/out/qirn-<version>/qirn-<version>.exe
windows_version() {
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null)
    if [ -z "$version" ]; then
        echo "no configured Windows build in $1 (configure and build the windows preset first)" >&2
        return 1
    fi
    echo "$version"
}

windows_game() {
    local version
    version=$(windows_version "$1") || return 1
    echo "$1/out/qirn-$version/qirn-$version.exe"
}
