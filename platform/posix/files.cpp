// Arguments, the working directory, files, folders and the user's data folder on POSIX.
#include "system.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> result;
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        result.emplace_back(argv[i]);
    return result;
}

bool change_directory(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

File open_file(const std::string& path, const char* mode)
{
    if (!mode) return File{};
    // 'e': close-on-exec, so the programs we start never inherit our open files.
    const std::string m = std::string(mode) + "e";
    return File{std::fopen(path.c_str(), m.c_str())};
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool file_exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error) || error;
}

bool create_directories(const std::string& folder)
{
    if (folder.empty()) return false;
    std::size_t pos = 0;
    for (;;) {
        pos = folder.find('/', pos + 1);
        const std::string part = folder.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string home_folder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

}  // namespace

std::string user_data_folder()
{
    // The base directory of user data files: $XDG_DATA_HOME when it is an absolute path, else
    // ~/.local/share.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    const std::string home = home_folder();
    return home.empty() ? std::string{} : home + "/.local/share";
}

namespace {

// Makes what was written to the file or folder durable; false when it could not be.
bool sync_path(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to)
{
    // The content reaches the disk before the new name does, so that a crash leaves the old
    // file or the new one, never an empty one; then the folder's entry is made durable.
    if (!sync_path(from, O_RDONLY)) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) return false;
    const std::size_t slash = to.find_last_of('/');
    sync_path(slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash)),
              O_RDONLY | O_DIRECTORY);
    return true;
}

void FileLock::release()
{
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing the only descriptor lets the lock go
    handle_ = -1;
}

FileLock lock_file(const std::string& path, unsigned wait_ms)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return FileLock{};
    FileLock lock{fd};
    // flock's locks belong to the open file, so they exclude other processes and other opens in
    // this one alike, and go with the process when it ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) return FileLock{};
        if (std::chrono::steady_clock::now() >= until) return FileLock{};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace sys
