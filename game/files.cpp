#include "qirn.h"
#include "mma.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr unsigned ERROR_STYLE = sys::MB_OK | sys::MB_ICONERROR;  // 0x10

void tell(const char* text)
{
    clock_pause();
    sys::message_box(text, "Prompt", ERROR_STYLE);
    clock_resume();
}

// Every cell holds a cell code: the grid can be written as a file the reader accepts.
bool grid_is_labyrinth()
{
    for (int i = 0; i < QIRN_SIZE; i++) {
        for (int j = 0; j < QIRN_SIZE; j++) {
            if (!is_cell_code(arr[i][j])) return false;
        }
    }
    return true;
}

// One saved labyrinth: per row its 50 codes, a blank, CR and LF.
std::string grid_text()
{
    std::string text;
    text.reserve(QIRN_SIZE * (QIRN_SIZE + 3));
    for (int i = 0; i < QIRN_SIZE; i++) {
        text.append(arr[i], QIRN_SIZE);
        text += " \r\n";
    }
    return text;
}

bool write_all(const std::string& file, const char* mode, std::string_view bytes)
{
    sys::File f = sys::open_file(file, mode);
    if (!f) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    written = std::fflush(f.get()) == 0 && written;
    return std::fclose(f.release()) == 0 && written;
}

// Writes the labyrinth as the whole content of `file`. A new file is written in place and removed
// again when that fails part-way. A file that is there is replaced: the labyrinth goes whole
// into a new file beside it (under a name nothing holds yet) that then takes its place, so that
// the old file stays as it was until the new one is complete.
bool write_labyrinth(const std::string& file)
{
    if (!sys::file_exists(file)) {
        if (write_all(file, "wb", grid_text())) return true;
        sys::remove_file(file);
        return false;
    }
    std::string temp = file + ".new";
    for (int i = 2; sys::file_exists(temp); i++) {
        if (i > 99) return false;
        temp = file + ".new" + std::to_string(i);
    }
    if (write_all(temp, "wb", grid_text()) && sys::replace_file(temp, file)) return true;
    sys::remove_file(temp);
    return false;
}

// A typed name that would lead out of the chosen folder, or that the system cannot hold.
bool names_a_path(const std::string& name)
{
#if defined(_WIN32)
    return name.find_first_of("/\\:*?\"<>|") != std::string::npos;
#else
    return name.find_first_of("/\\") != std::string::npos;
#endif
}

// A name as the player can read it in a box: control characters (a line end in a name) as '?',
// and a very long one cut in its middle.
std::string shown_name(const std::string& name)
{
    std::string shown;
    for (char c : name)
        shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    constexpr std::size_t KEEP = 80;
    if (shown.size() <= 2 * KEEP + 3) return shown;
    // Cut at the start of a UTF-8 character on both sides.
    auto lead = [&shown](std::size_t i) { return (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80; };
    std::size_t head = KEEP, tail = shown.size() - KEEP;
    while (head > 0 && !lead(head))
        head--;
    while (tail < shown.size() && !lead(tail))
        tail++;
    return shown.substr(0, head) + "..." + shown.substr(tail);
}

// Opens the labyrinth file at `file`; `name` is how the player named it.
void load(const std::string& file, const std::string& name)
{
    std::string cells, reason;
    switch (mma_load(file, cells, reason)) {
    case MMA_OK: break;
    case MMA_UNREADABLE: tell((":( File cannot be opened!\n" + shown_name(name) + ": " + reason).c_str()); return;
    case MMA_EMPTY: tell(":( File is empty!"); return;
    case MMA_OLD: tell("File version is too low, please use a 3.0 version file"); return;
    default: tell(":( File format error!"); return;
    }
    for (int k = 0; k < MMA_CELLS; k++) {
        const int row = k / QIRN_SIZE;
        const int col = k % QIRN_SIZE;
        if (cells[k] == '0') {
            role.x = row;
            role.y = col;
            std::printf("%d %d\n", row, col);
        }
        arr[row][col] = cells[k];
    }
    std::fflush(stdout);
    output();
    name_file(file);
}

void load(const std::string& file) { load(file, file); }

}  // namespace

// The whole content of a regular file of at most 16 MiB; false when it cannot be read.
bool read_file(const std::string& file, std::string& content)
{
    sys::FileContent read = sys::read_regular_file(file, MMA_FILE_LIMIT);
    content = std::move(read.bytes);
    return read.status == sys::FileContent::Status::read;
}

bool isChineseStartByte(unsigned char c) { return c >= 0xE0 && c <= 0xEF; }

bool containsChinese(const std::string& str)
{
    for (std::size_t i = 0; i < str.size(); i++) {
        if (isChineseStartByte(static_cast<unsigned char>(str[i])) && i + 2 < str.size() &&
            (static_cast<unsigned char>(str[i + 1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(str[i + 2]) & 0xC0) == 0x80) {
            return true;
        }
    }
    return false;
}

std::string path() { return sys::pick_folder(sys::PickerVariant::game); }

void save()
{
    if (!grid_is_labyrinth()) {
        tell(":( Nothing to save: there is no complete labyrinth!");
        return;
    }
    std::string folder = path();
    if (folder.empty()) return;
    if (containsChinese(folder)) {
        tell(":( Save failed: File path cannot contain Chinese characters!");
        return;
    }
    char name[1000] = {};
    if (!InputBox(name, 1000, "Please enter a username\n(Username should not contain '~' character!)", "Save",
                  "", 500, 90, false)) {
        return;
    }
    if (names_a_path(name)) {
        tell(":( Save failed: the name cannot hold a path!");
        return;
    }
    std::string file = folder + SEPARATOR + name + ".mma";
    // A file of that name is replaced whole, once the player agrees: a file is read as its first
    // labyrinth, so one added after it could never be opened.
    if (sys::file_exists(file)) {
        std::string question = "\"";
        question.append(name).append(".mma\" already exists. Replace it?");
        clock_pause();
        const int answer = sys::message_box(question, "Prompt", sys::MB_OKCANCEL | sys::MB_ICONEXCLAMATION);
        clock_resume();
        if (answer != sys::IDOK) return;
    }
    if (!write_labyrinth(file)) {
        tell(":( Save failed: the file could not be written!");
    }
}

const char* GetMmaFileName()
{
    static std::string result;
    // Two choices, each a description and a pattern, the list ended by one more zero byte.
    static constexpr char szFilter[] = "Mathematica Files (*.mma)\0*.mma\0All Files (*.*)\0*.*\0";
    result = sys::save_file_name(std::string_view(szFilter, sizeof szFilter), "mma");
    return result.c_str();
}

void sign_in()
{
    std::string file = GetMmaFileName();
    if (file.empty()) return;
    load(file);
}

void sign_in_open(std::string pa) { load(pa); }

void sign_in_typed(const std::string& typed, const std::string& here)
{
    load(sys::file_exists(here) ? here : typed, typed);
}

void sign_in_handed()
{
    std::string file = sys::take_handed_file();
    if (file.empty()) return;
    load(file);
}
