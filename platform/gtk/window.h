// The game window of the GTK backend, shared by the backend's parts.
//
// Owned by: platform (gtk backend). Toolkit thread only, unless said otherwise.
#pragma once

#include <gtk/gtk.h>

namespace plat::gtk {

// The open game window, or nullptr. Dialogs use it as their transient parent so that they
// stay above the game.
GtkWindow* game_window();

}  // namespace plat::gtk
