/*
 * Sorts a command-line argument into the daily labyrinth, a numbered one, a file or a bad number,
 * setting the seed or the message that goes with it.
 */
#include "qirn.h"

#include <string>

bool whole(const std::string& text, unsigned long long& value, std::size_t digits)
{
    if (text.empty() || text.size() > digits) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

int arg_kind(const std::string& arg, unsigned& seed, std::string& message)
{
    if (arg == "--daily") {
        seed = today();
        return ARG_DAILY;
    }
    const std::string option = "--labyrinth=";
    if (arg.rfind(option, 0) != 0) return ARG_FILE;
    const std::string text = arg.substr(option.size());
    unsigned long long value = 0;
    // Leading zeros are allowed; twenty digits cannot overflow the check below.
    std::size_t digits = text.find_first_not_of('0');
    // Counts the digits after the leading zeros: "00042" gives 2, and "000" counts as 1. An empty
    // text also gives 1, but whole() then refuses it.
    digits = digits == std::string::npos ? 1 : text.size() - digits;
    if (digits <= 10 && whole(text, value, text.size()) && value <= 4294967295ull) {
        seed = static_cast<unsigned>(value);
        return ARG_NUMBER;
    }
    message = "Not a labyrinth number: \"" + text +
              "\"\nA labyrinth number is a whole number from 0 to 4294967295.";
    return ARG_BAD;
}

unsigned today()
{
    const long long t = sys::unix_time();
    // Rounds down to midnight UTC, so the seed stays the same all day.
    return static_cast<unsigned>(t - t % 86400);
}
