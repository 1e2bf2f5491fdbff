#include "qirn.h"
#include "mma.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr unsigned ERROR_STYLE = sys::MB_OK | sys::MB_ICONERROR;  // 0x10

#if defined(_WIN32)
constexpr char SEPARATOR = '\\';
#else
constexpr char SEPARATOR = '/';
#endif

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

// Appends one labyrinth to the file. When the append fails part-way the file is put back as it
// was, so that a broken save never sits in the file looking like a saved labyrinth. A file that
// was there before but could not be read is left alone rather than removed.
bool append_labyrinth(const std::string& file)
{
    const bool existed = sys::file_exists(file);
    std::string before;
    const bool restorable = existed && read_file(file, before);
    if (write_all(file, "ab", grid_text())) return true;
    if (!existed) {
        sys::remove_file(file);
    } else if (restorable) {
        write_all(file, "wb", before);
    }
    return false;
}

void load(const std::string& file)
{
    std::string text;
    if (!read_file(file, text)) {
        tell(":( File cannot be opened!");
        return;
    }
    std::string cells;
    switch (mma_read(text, cells)) {
    case MMA_OK: break;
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

}  // namespace

// The whole content of a file; false when it cannot be opened or read.
bool read_file(const std::string& file, std::string& content)
{
    content.clear();
    sys::File f = sys::open_file(file, "rb");
    if (!f) return false;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        content.append(chunk, n);
    return !std::ferror(f.get());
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
    std::string file = folder + SEPARATOR + name + ".mma";
    if (!append_labyrinth(file)) {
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

void sign_in_handed()
{
    std::string file = sys::take_handed_file();
    if (file.empty()) return;
    load(file);
}
