// What changed in the frame since the last present, and presenting only the rectangles whose
// pixels differ from what the backend showed last.
#include "canvas.h"
#include "core.h"

#include "backend.h"

#include <algorithm>
#include <cstring>

namespace plat {
namespace {

constexpr std::size_t max_damage_rects = 32;
constexpr std::int64_t cover_grace_us = 200'000;

bool empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

std::int64_t area(const Rect& r) { return std::int64_t{r.right - r.left} * (r.bottom - r.top); }

// Whether `span` pixels of row y, `now`, are what was last shown there. A row that was only ever
// black is compared with black (without reading a frame row never drawn on), and made black in the
// copy the first time any of it is lit.
bool shown_already(int y, const std::uint32_t* shown, const std::uint32_t* now, std::size_t span)
{
    const Canvas& c = canvas();
    if (!c.shown_rows[y]) {
        if (!c.lit_rows[y] || std::all_of(now, now + span, [](std::uint32_t p) { return p == 0; }))
            return true;
        darken_row(y);
    }
    return std::memcmp(shown, now, span * sizeof(std::uint32_t)) == 0;
}

// Copies the changed pixels of region d into the shown copy and records them as bands of
// consecutive changed rows.
void diff_region(const Rect& d, std::vector<Rect>& out)
{
    Canvas& c = canvas();
    const std::size_t span = static_cast<std::size_t>(d.right - d.left);
    Rect band{0, 0, 0, 0};
    for (int y = d.top; y < d.bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * c.width + d.left;
        std::uint32_t* shown = c.shown.get() + at;
        const std::uint32_t* now = c.frame.get() + at;
        if (shown_already(y, shown, now, span)) {
            if (!empty(band)) out.push_back(band);
            band = Rect{0, 0, 0, 0};
            continue;
        }
        std::size_t first = 0, last = span;
        while (shown[first] == now[first])
            ++first;
        while (shown[last - 1] == now[last - 1])
            --last;
        std::memcpy(shown + first, now + first, (last - first) * sizeof(std::uint32_t));
        const int l = d.left + static_cast<int>(first), r = d.left + static_cast<int>(last);
        if (empty(band)) {
            band = Rect{l, y, r, y + 1};
        } else {
            band.left = std::min(band.left, l);
            band.right = std::max(band.right, r);
            band.bottom = y + 1;
        }
    }
    if (!empty(band)) out.push_back(band);
}

}  // namespace

Rect add_damage(Rect r)
{
    Canvas& c = canvas();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, c.width);
    r.bottom = std::min(r.bottom, c.height);
    if (empty(r)) return Rect{0, 0, 0, 0};
    auto contains = [](const Rect& outer, const Rect& inner) {
        return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
               outer.bottom >= inner.bottom;
    };
    for (const Rect& d : c.damage)
        if (contains(d, r)) return r;
    std::erase_if(c.damage, [&](const Rect& d) { return contains(r, d); });
    if (!c.damage.empty()) {
        // Drawing often goes on next to the last piece (tiles of a row, glyphs of a line): grow
        // that piece when the bounding box wastes little.
        Rect& last = c.damage.back();
        const Rect box{std::min(last.left, r.left), std::min(last.top, r.top), std::max(last.right, r.right),
                       std::max(last.bottom, r.bottom)};
        if (area(box) * 2 <= (area(last) + area(r)) * 3) {
            last = box;
            return r;
        }
    }
    c.damage.push_back(r);
    if (c.damage.size() > max_damage_rects) {
        // Too many pieces: one bounding box costs less to track than to keep splitting.
        Rect box = c.damage.front();
        for (const Rect& d : c.damage) {
            box.left = std::min(box.left, d.left);
            box.top = std::min(box.top, d.top);
            box.right = std::max(box.right, d.right);
            box.bottom = std::max(box.bottom, d.bottom);
        }
        c.damage.assign(1, box);
    }
    return r;
}

void darken_row(int y)
{
    Canvas& c = canvas();
    std::uint32_t* row = c.shown.get() + static_cast<std::size_t>(y) * c.width;
    std::fill(row, row + c.width, 0u);
    c.shown_rows[y] = true;
}

void present_now()
{
    Canvas& c = canvas();
    if (!c.open) return;
    settle();
    c.rects.clear();
    for (const Rect& d : c.damage)
        diff_region(d, c.rects);
    c.damage.clear();
    backend::present(c.frame.get(), c.width, c.height, c.rects.data(), static_cast<int>(c.rects.size()));
    c.presented = true;
    c.last_present_changed = !c.rects.empty();
    c.last_present_us = backend::now_us();
}

void present_if_due()
{
    Canvas& c = canvas();
    if (!c.open || c.batch || c.damage.empty()) return;
    const std::int64_t now = backend::now_us();
    // A cover that the next drawing may hide waits a little for it (the picture under a screen
    // drawn at once is never decoded); a flush or a wait presents it at once.
    if (c.cover && now - c.cover_since_us < cover_grace_us) return;
    if (!c.presented || now - c.last_present_us >= frame_interval_us) present_now();
}

void present_pending()
{
    Canvas& c = canvas();
    if (c.open && !c.batch && !c.damage.empty()) present_now();
}

void present_for_pause()
{
    Canvas& c = canvas();
    if (c.open && !c.damage.empty()) present_now();
}

}  // namespace plat
