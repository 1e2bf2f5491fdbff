#include "qirn.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

std::string own_folder(const std::string& file)
{
    const std::size_t last = file.find_last_of(SEPARATOR);
    return file.substr(0, last == std::string::npos ? 0 : last);
}

own_file_ lock_own_file(const std::string& file, unsigned wait_ms, sys::FileLock& lock)
{
    if (file.empty() || !sys::file_exists(sys::user_data_folder())) return own_file_::NO_DATA_FOLDER;
    // Only the game's own folder is made, never the user's data folder itself.
    if (!sys::create_directories(own_folder(file))) return own_file_::NO_FOLDER;
    lock = sys::lock_file(file + ".lock", wait_ms);
    return lock ? own_file_::LOCKED : own_file_::NOT_LOCKED;
}

bool write_whole(const std::string& file, const std::string& text, std::string* why)
{
    const std::string temp = file + ".new";
    bool written = false;
    // What the system said (a full disk or page storage, no rights...), where it said something.
    const auto said = [why] {
        if (why) *why = errno != 0 ? std::strerror(errno) : "";
    };
    errno = 0;
    {
        sys::File f = sys::open_file(temp, "wb");
        if (!f) {
            said();
            return false;
        }
        written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
        written = std::fflush(f.get()) == 0 && written;
        written = std::fclose(f.release()) == 0 && written;
    }
    if (written && sys::replace_file(temp, file)) return true;
    said();
    sys::remove_file(temp);
    return false;
}
