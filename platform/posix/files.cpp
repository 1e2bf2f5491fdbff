// Arguments, the working directory, files, folders and the user's data folder on POSIX.
#include "system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

std::string absolute_path(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    // No normalisation: "a/../b" keeps the meaning the system gives it (through links).
    std::string folder(PATH_MAX, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return path;  // the working directory is gone, or cannot be named
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder == "/" ? "/" + path : folder + "/" + path;
}

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

FileContent read_regular_file(const std::string& path, std::size_t limit)
{
    FileContent result;
    auto failed = [&result](int error) {
        result.status = FileContent::Status::failed;
        result.reason = std::strerror(error);
        return result;
    };
    auto refused = [&result](const struct stat& st) {
        result.status = S_ISDIR(st.st_mode) ? FileContent::Status::folder : FileContent::Status::not_regular;
        return result;
    };
    // What is no regular file is refused before it is opened: opening some devices does
    // something. What the path names can change in between, so the open itself does not block
    // (a pipe without a writer, a device) and takes no terminal, and its result is looked at again.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refused(st);
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return failed(errno);
    if (::fstat(file.fd, &st) != 0) return failed(errno);
    if (!S_ISREG(st.st_mode)) return refused(st);
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) {
        result.status = FileContent::Status::too_large;
        return result;
    }
    // One byte more than the size, to see a file that grew meanwhile.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) {
            if (size > limit) {
                result.status = FileContent::Status::too_large;
                return result;
            }
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(size * 2, 4096)));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > limit) {
        result.status = FileContent::Status::too_large;
        return result;
    }
    bytes.resize(size);
    result.status = FileContent::Status::read;
    result.bytes = std::move(bytes);
    return result;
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
