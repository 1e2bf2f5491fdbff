// What the program offers and says, on the page: its actions become the page's own buttons, each
// posting its action by index; its texts go to the page's live region for screen readers; while
// the program shows a screen of its own (it asks for no action), a touch screen shows that
// screen's texts as the page's text over the picture. The platform's contrast preference is the
// page's media query.
#include "backend.h"

#include "input.h"
#include "system.h"
#include "web.h"

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

// clang-format off
EM_JS(void, js_declare_actions, (const char* labels, const std::uint32_t* fills, int count), {
    const names = UTF8ToString(labels).split('\n');
    const list = [];
    for (let i = 0; i < count; i++) list.push({ label: names[i], fill: HEAPU32[(fills >> 2) + i] });
    Qirn.declareActions(list);
});
EM_JS(void, js_say, (const char* text), { Qirn.say(UTF8ToString(text)); });
// The screen's texts (one a line), or null when the program is on its board again; whether the
// screen has a Back of its own (the finish has none).
EM_JS(void, js_screen, (const char* texts, int back), {
    Qirn.screen(texts ? UTF8ToString(texts).split('\n').filter((line) => line.length > 0) : null, back !== 0);
});
EM_JS(int, js_high_contrast, (), { return Qirn.highContrast() ? 1 : 0; });
// clang-format on

namespace plat::web {
namespace {

struct Screen {
    std::uint64_t asked = 0;         // the program's count of asks for an action when texts were said
    std::vector<std::string> texts;  // said since that count last changed
    bool open = false;               // the page shows them as a screen's
    bool finishing = false;          // the finish shows until the program ends
};

Screen& screen()
{
    static Screen s;
    return s;
}

std::string lines(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& t : texts)
        joined += (joined.empty() ? "" : "\n") + t;
    return joined;
}

}  // namespace

void finish_shown() { screen().finishing = true; }

void show_screen()
{
    Screen& s = screen();
    const bool open = s.finishing || !input::taking_actions();
    if (open == s.open) return;
    s.open = open;
    if (!open) {
        js_screen(nullptr, 0);
        return;
    }
    // Texts said before the program last asked for an action belong to the board, not here.
    if (input::actions_asked() != s.asked) s.texts.clear();
    js_screen(lines(s.texts).c_str(), s.finishing ? 0 : 1);
}

}  // namespace plat::web

// ---- called by the page (glue.js) ----

extern "C" {

// One of the program's own buttons on the page: its action, by its index among the declared.
EMSCRIPTEN_KEEPALIVE void qirn_web_action(int index) { plat::input::post_action(index); }

}  // extern "C"

namespace plat::backend {

void declare_actions(const std::vector<sys::Action>& actions)
{
    std::string labels;
    std::vector<std::uint32_t> fills;
    for (const sys::Action& a : actions) {
        std::string label = a.label;
        for (char& c : label)
            if (c == '\n') c = ' ';
        labels += (fills.empty() ? "" : "\n") + label;
        fills.push_back(a.fill);
    }
    js_declare_actions(labels.c_str(), fills.data(), static_cast<int>(fills.size()));
}

void say(std::string_view text)
{
    std::string one(text);
    for (char& c : one)
        if (c == '\n') c = ' ';
    js_say(one.c_str());
    auto& s = web::screen();
    const std::uint64_t asked = input::actions_asked();
    if (asked != s.asked) {
        s.asked = asked;
        s.texts.clear();
    }
    s.texts.push_back(one);
    if (s.open) js_screen(web::lines(s.texts).c_str(), s.finishing ? 0 : 1);
}

bool high_contrast_preferred() { return js_high_contrast() != 0; }

}  // namespace plat::backend
