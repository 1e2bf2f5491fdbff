// What the browser backend's two halves share: the waits that hand control back to the browser.
//
// Owned by: platform (web backend). Everything runs on the page's one thread; the page's event
// handlers run only while the program waits, and they only record input.
#pragma once

namespace plat::web {

// Hands control to the browser for `milliseconds` (0: just let pending events run).
void wait_ms(double milliseconds);

// Tells the page whether the program shows a screen of its own, with the texts said for it
// (assistive.cpp); called as the program waits, after each frame.
void show_screen();
// The program shows its finish, a screen of its own until it ends, from its first frame on.
void finish_shown();

}  // namespace plat::web
