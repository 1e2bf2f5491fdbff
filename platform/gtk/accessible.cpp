// Said texts and the contrast preference on the GTK backend (accessible.h).
#include "accessible.h"

#include "backend.h"
#include "ui_thread.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

namespace plat::gtk {

namespace {

constexpr const char* area_name = "Qirn";

// The last text said, toolkit thread only: given to an area made after it was said, and compared
// with the next one.
std::string& last_said()
{
    static std::string* const text = new std::string;
    return *text;
}

// The described drawing area while it lives, toolkit thread only.
GtkWidget* described = nullptr;

void on_area_destroyed(GtkWidget* area, gpointer)
{
    if (described == area) described = nullptr;
}

AtkObject* area_accessible() { return described != nullptr ? gtk_widget_get_accessible(described) : nullptr; }

// Toolkit thread. Some screen readers speak a description only when it differs from the one
// before, so a text said twice in a row ("Wall." against a wall) is preceded by an empty
// description, which says nothing.
void show_said(std::string text)
{
    if (AtkObject* accessible = area_accessible()) {
        if (text == last_said()) atk_object_set_description(accessible, "");
        atk_object_set_description(accessible, text.c_str());
    }
    last_said() = std::move(text);
}

// --- the contrast preference ---

// Written on the toolkit thread whenever the configured theme changes, read by the game's thread.
std::atomic<bool> theme_high_contrast{false};
std::atomic<bool> watching_theme{false};

bool environment_theme(bool& high)
{
    const char* theme = std::getenv("GTK_THEME");
    if (theme == nullptr || *theme == '\0') return false;
    high = high_contrast_theme(theme);
    return true;
}

void read_theme(GtkSettings* settings)
{
    gchar* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    theme_high_contrast = name != nullptr && high_contrast_theme(name);
    g_free(name);
}

void on_theme_changed(GtkSettings* settings, GParamSpec*, gpointer) { read_theme(settings); }

// Toolkit thread: reads the configured theme and follows its changes from now on.
void watch_theme()
{
    if (watching_theme) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    read_theme(settings);
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_changed), nullptr);
    watching_theme = true;
}

}  // namespace

void describe_area(GtkWidget* area)
{
    described = area;
    g_signal_connect(area, "destroy", G_CALLBACK(on_area_destroyed), nullptr);
    AtkObject* accessible = gtk_widget_get_accessible(area);
    atk_object_set_name(accessible, area_name);
    atk_object_set_role(accessible, ATK_ROLE_DRAWING_AREA);
    // The toolkit announces no change of a description that was never set: set it now, so that
    // the first text said is announced too.
    atk_object_set_description(accessible, last_said().c_str());
    watch_theme();
}

bool high_contrast_theme(std::string_view name)
{
    std::string folded;
    for (const char c : name) {
        if (c == '-' || c == '_' || c == ' ') continue;
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded.find("highcontrast") != std::string::npos || folded.find("contrasthigh") != std::string::npos;
}

}  // namespace plat::gtk

namespace plat::backend {

void say(std::string_view text)
{
    if (text.empty() || !gtk::ui().running()) return;
    // The toolkit takes UTF-8 only; a stray byte would make it drop the whole text.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gtk::ui().post([said = std::string(valid)]() mutable { gtk::show_said(std::move(said)); });
    g_free(valid);
}

bool high_contrast_preferred()
{
    bool high = false;
    if (gtk::environment_theme(high)) return high;
    if (!gtk::ui().running()) return false;
    if (!gtk::watching_theme) gtk::ui().call([] { gtk::watch_theme(); });
    return gtk::theme_high_contrast;
}

}  // namespace plat::backend
