// A tiny Windows program for the facade tests: writes its own path (sys::program_path) and then
// each of its arguments, one per line, into the file named by its first argument.
#include "system.h"

#include <string>

int main(int argc, char** argv)
{
    const std::vector<std::string> args = sys::arguments(argc, argv);
    if (args.size() < 2) return 2;
    std::string text = sys::program_path() + "\n";
    for (std::size_t i = 2; i < args.size(); ++i)
        text += args[i] + "\n";
    text += "end\n";
    // Written under a temporary name and renamed, so a reader never sees half a file.
    const std::string partial = args[1] + ".part";
    {
        sys::File f = sys::open_file(partial, "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size()) return 3;
    }
    return std::rename(partial.c_str(), args[1].c_str()) == 0 ? 0 : 4;
}
