// What the browser backend's two halves share: the waits that hand control back
// to the browser, and the file dropped on the page.
//
// Owned by: platform (web backend). Everything runs on the page's one thread; the page's event
// handlers run only while the program waits, and they only record input.
#pragma once

#include <string>

namespace plat::web {

// Hands control to the browser for `milliseconds` (0: just let pending events run).
void wait_ms(double milliseconds);

// A file dropped on the page waits here for the file chooser that the drop asks for; "" when
// there is none, or when it was dropped too long ago.
std::string take_dropped_file();

}  // namespace plat::web
