#include "arguments.h"

#include <algorithm>

namespace installer {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The rest of the line after the program's name, which the C runtime reads by its own rule: up
// to the closing quote when it starts with one, else up to the first blank.
std::string_view after_program(std::string_view line)
{
    std::size_t end = 0;
    if (!line.empty() && line.front() == '"') {
        end = line.find('"', 1);
        end = end == std::string_view::npos ? line.size() : end + 1;
    } else {
        while (end < line.size() && !blank(line[end]))
            ++end;
    }
    return line.substr(end);
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The length of the part that names the volume: "C:\" (3), or "\\server\share"; 0 when the
// folder is not absolute. Expects backslashes only.
std::size_t volume_length(std::string_view folder)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (folder.size() >= 3 && letter(folder[0]) && folder[1] == ':' && folder[2] == '\\') return 3;
    if (folder.substr(0, 2) != "\\\\") return 0;
    const std::size_t server_end = folder.find('\\', 2);
    if (server_end == std::string_view::npos) return 0;
    const std::string_view server = folder.substr(2, server_end - 2);
    // "\\?\" and "\\.\" name devices and raw paths, not a share.
    if (server.empty() || server == "?" || server == ".") return 0;
    std::size_t share_end = folder.find('\\', server_end + 1);
    if (share_end == std::string_view::npos) share_end = folder.size();
    return share_end > server_end + 1 ? share_end : 0;
}

// Each part below the volume: none empty, none "." or "..", none that Windows would shorten by
// a trailing dot or blank.
bool parts_are_kept(std::string_view below)
{
    std::size_t start = 0;
    while (start < below.size()) {
        std::size_t end = below.find('\\', start);
        if (end == std::string_view::npos) end = below.size();
        const std::string_view part = below.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ')
            return false;
        start = end + 1;
    }
    return true;
}

// The folder as the installation root, or "" when it cannot be one.
std::string installation_root(std::string_view text)
{
    std::string folder(text);
    std::replace(folder.begin(), folder.end(), '/', '\\');
    for (const char c : folder)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\"*?<>|").find(c) != std::string_view::npos)
            return {};
    const std::size_t volume = volume_length(folder);
    if (volume == 0) return {};
    if (folder.find(':', volume) != std::string::npos) return {};  // a stream, not a folder
    while (folder.size() > volume && folder.back() == '\\')
        folder.pop_back();
    // A share keeps no separator after its name; a drive keeps it ("C:\").
    const std::size_t below = folder.size() > volume && folder[volume] == '\\' ? volume + 1 : volume;
    if (!parts_are_kept(std::string_view(folder).substr(below))) return {};
    return folder;
}

}  // namespace

SetupRequest parse_command_line(std::string_view line)
{
    using Mode = SetupRequest::Mode;
    std::string_view rest = after_program(line);
    bool silent = false;
    SetupRequest request;
    const SetupRequest refused{Mode::bad_argument, {}};
    for (;;) {
        while (!rest.empty() && blank(rest.front()))
            rest.remove_prefix(1);
        if (rest.empty()) break;
        if (same_ignoring_case(rest.substr(0, 3), "/D=")) {
            std::string_view folder = rest.substr(3);
            while (!folder.empty() && blank(folder.back()))
                folder.remove_suffix(1);
            std::string root = installation_root(folder);
            if (!silent || root.empty()) return refused;
            request.mode = Mode::unattended;
            request.folder = std::move(root);
            return request;
        }
        if (same_ignoring_case(rest.substr(0, 5), "/LOG=")) {
            rest.remove_prefix(5);
            std::string_view file;
            if (!rest.empty() && rest.front() == '"') {
                const std::size_t close = rest.find('"', 1);
                if (close == std::string_view::npos) return refused;
                file = rest.substr(1, close - 1);
                rest.remove_prefix(close + 1);
                if (!rest.empty() && !blank(rest.front())) return refused;
            } else {
                std::size_t end = 0;
                while (end < rest.size() && !blank(rest[end]))
                    ++end;
                file = rest.substr(0, end);
                rest.remove_prefix(end);
            }
            // A file, named as a folder is: absolute, kept as written, no separator at its end.
            std::string path = installation_root(file);
            if (path.empty() || path.back() == '\\' || !request.log.empty()) return refused;
            request.log = std::move(path);
            continue;
        }
        std::size_t end = 0;
        while (end < rest.size() && !blank(rest[end]))
            ++end;
        const std::string_view word = rest.substr(0, end);
        if (same_ignoring_case(word, "/S"))
            silent = true;
        else if (same_ignoring_case(word, "/CURRENTUSER"))
            request.current_user = true;
        else
            return refused;
        rest.remove_prefix(end);
    }
    // "/S" alone names no folder, unless the user's own programs folder is meant.
    if (silent && !request.current_user) return refused;
    request.mode = silent ? Mode::unattended : Mode::dialog;
    return request;
}

std::vector<std::string> folder_and_parents(std::string_view folder)
{
    std::vector<std::string> folders;
    const std::size_t volume = volume_length(folder);
    std::string path(folder);
    while (path.size() > volume && volume > 0) {
        if (path.back() != '\\') folders.push_back(path);
        path.erase(path.rfind('\\'));
    }
    return folders;
}

}  // namespace installer
