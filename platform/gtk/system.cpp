// The parts of the system facade that belong to the window backend on Linux.
#include "backend.h"
#include "system.h"
#include "core.h"
#include "ui_thread.h"
#include "window.h"

#include <chrono>
#include <ctime>
#include <thread>

void plat::backend::sleep_ms(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace sys {

void hide_console()
{
    // A desktop program started from a launcher has no console window to hide.
}

bool touch_screen()
{
    // Asked on the window's thread, which owns the display.
    auto& ui = plat::gtk::ui();
    if (!ui.running()) return false;
    return ui.call([] {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        return seat && (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_TOUCH) != 0;
    });
}

std::int64_t unix_time() { return static_cast<std::int64_t>(std::time(nullptr)); }

void set_title(std::string_view title, std::optional<std::uint32_t>, bool)
{
    using namespace plat::gtk;
    if (!ui().running()) return;
    ui().post([title = std::string(title)] {
        if (GtkWindow* window = game_window()) gtk_window_set_title(window, title.c_str());
    });
}

// The window has shown the finish itself; nothing is left open to show a summary in.
void set_summary(const std::vector<std::string>&, const std::string&) {}

// flock keeps every other process out.
bool locks_exclude_others() { return true; }

}  // namespace sys

// The actions are offered by the window itself: the side bar drawn on the canvas. The said texts
// and the contrast preference are in accessible.cpp.
namespace plat::backend {

void declare_actions(const std::vector<sys::Action>&) {}

}  // namespace plat::backend
