// The facade's calls that block the game's thread: what was drawn is shown first, once here for
// every backend, so that the window is up to date while the program waits; then the backend waits.
#include "backend.h"
#include "core.h"
#include "system.h"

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
    plat::backend::pump();
    plat::present_pending();
    return plat::backend::message_box(text, caption, style);
}

std::string pick_folder(PickerVariant variant)
{
    plat::backend::pump();
    plat::present_pending();
    return plat::backend::pick_folder(variant);
}

std::string save_file_name(std::string_view filter, const std::string& default_extension)
{
    plat::backend::pump();
    plat::present_pending();
    return plat::backend::save_file_name(filter, default_extension);
}

}  // namespace sys
