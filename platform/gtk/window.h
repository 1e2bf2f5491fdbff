// The game window of the GTK backend, shared by the backend's parts.
//
// Owned by: platform (gtk backend). Toolkit thread only, unless said otherwise.
#pragma once

#include <gtk/gtk.h>

namespace plat::gtk {

// The open game window, or nullptr. Dialogs use it as their transient parent so that they
// stay above the game.
GtkWindow* game_window();

// When `widget` is the game window: forgets it and ends the program with status 0, as the close
// box does (another program destroyed it). Otherwise does nothing.
void end_if_game_window(GtkWidget* widget);

// Takes down every top-level window whose system window another program destroys (a dialog ends
// as its Cancel, the game window as its close box) and keeps the toolkit's requests on such a
// window from ending the program with an X error. Called once, when the toolkit has started.
void watch_outside_destroys();

}  // namespace plat::gtk
