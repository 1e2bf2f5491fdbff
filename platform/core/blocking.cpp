// The calls that block the game's thread, the facade's and InputBox: what was drawn is shown
// first, once here for every backend, so that the window is up to date while the program waits;
// then the backend waits. What is pressed while a box or dialog is open is dropped when it closes.
#include "backend.h"
#include "canvas.h"
#include "core.h"
#include "input.h"
#include "input_queue.h"
#include "system.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Held while a box or dialog is open: the presses made meanwhile (clicks and keys on the game's
// window, a front end's actions) are dropped when it closes. They were aimed at the box, or made
// while the game could not answer, and would act on the board behind it, one after the other (ten
// quick clicks on the exit button would bring up ten boxes). Moves and releases stay, so the
// pointer is where it is and every press taken before ends.
class PressesBehind {
public:
    PressesBehind() : queue_(plat::input_queue().mark()), waiting_(plat::input::waiting()) {}
    ~PressesBehind()
    {
        plat::input_queue().drop_presses_since(queue_);
        plat::input::drop_since(waiting_);
    }
    PressesBehind(const PressesBehind&) = delete;
    PressesBehind& operator=(const PressesBehind&) = delete;

private:
    std::uint64_t queue_;
    plat::input::Waiting waiting_;
};

}  // namespace

namespace sys {

void sleep_ms(unsigned milliseconds)
{
    plat::backend::pump();
    // Also during batch drawing: a step of the figure is seen at once, not after the pause that
    // sets the walking pace.
    plat::present_for_pause();
    plat::backend::sleep_ms(milliseconds);
}

int message_box(std::string_view text, std::string_view caption, unsigned style)
{
    // Every box is said as it opens, wherever it comes from.
    say(text);
    plat::backend::pump();
    plat::present_pending();
    const PressesBehind behind;
    return plat::backend::message_box(text, caption, style);
}

std::string pick_folder(PickerVariant variant)
{
    plat::backend::pump();
    plat::present_pending();
    const PressesBehind behind;
    return plat::backend::pick_folder(variant);
}

std::string save_file_name(std::string_view filter, const std::string& default_extension)
{
    plat::backend::pump();
    plat::present_pending();
    const PressesBehind behind;
    return plat::backend::save_file_name(filter, default_extension);
}

void drop_waiting_presses()
{
    plat::input_queue().drop_presses_since(0);
    plat::input::drop_since({});
}

}  // namespace sys

bool InputBox(char* buffer, int maxcount, const char* prompt, const char* title, const char* default_text,
              int width, int height, bool only_ok)
{
    // Said as it opens, as every message box is.
    if (prompt) sys::say(prompt);
    plat::enter();
    plat::present_pending();
    std::string text;
    const PressesBehind behind;
    const bool ok = plat::backend::input_box(text, maxcount, prompt ? prompt : "", title ? title : "",
                                             default_text ? default_text : "", width, height, only_ok);
    if (!ok) return false;
    if (buffer && maxcount > 0) {
        // Cut at maxcount - 1 bytes, but never inside a UTF-8 sequence.
        std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(maxcount - 1));
        if (n < text.size())
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
                --n;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return true;
}
