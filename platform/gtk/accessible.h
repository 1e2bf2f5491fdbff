// The game window's face to assistive technology on Linux: the toolkit's accessibility (ATK),
// which the toolkit's bridge carries over the AT-SPI bus to a screen reader.
//
// The drawing area is named "Qirn" and has the drawing-area role. Each text the program says
// becomes the area's accessible description: a screen reader speaks a description change of the
// object that has the focus, and the area keeps the focus.
//
// The platform asks for more contrast when the toolkit's theme is a high-contrast one: GTK_THEME
// when it is set (it overrides the configured theme), else the configured theme
// (gtk-theme-name, from the desktop's settings or settings.ini).
//
// Owned by: platform (gtk backend).
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace plat::gtk {

// Names the window's drawing area and gives it its role and the last text said so far.
// Toolkit thread, once the area is made.
void describe_area(GtkWidget* area);

// Whether a theme of this name is a high-contrast one ("HighContrast", "HighContrastInverse",
// "ContrastHigh", any case, with or without separators).
bool high_contrast_theme(std::string_view name);

}  // namespace plat::gtk
