// The one resampler of the canvas: pictures loaded at the size the game asks for (scale.h) and
// the frame shown in a window of any size (viewport.h). Separable: every input row an output
// rectangle needs is filtered across once, into a ring of rows, and every output row is weighed
// down from the rows of that ring.
//
// Two arithmetics share the taps and the passes:
//   box      weights in 1/256 summing to 256 in both directions, each row rounded to pixels after
//            the pass across: an exact copy at scale 1, whole-number enlargements stay sharp, and
//            thin lines stay visible in reductions (presenting; fast enough for every frame);
//   picture  float weights summing to 1, an area average along a shrinking axis and bilinear
//            interpolation along a growing one, rows kept in float until the end (loading).
//
// Owned by: platform core. A resampler is used from one thread at a time.
#pragma once

#include "geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// One axis: output index i is the weighted sum of count[i] input samples from first[i]. Each
// index has `stride` weight slots (zero past count[i]), and first[i] + stride never passes the
// input's end, so a read of `stride` samples stays inside.
template <class Weight>
struct Taps {
    int stride = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<Weight> weights;

    int size() const { return static_cast<int>(first.size()); }
    const Weight* of(int i) const { return &weights[static_cast<std::size_t>(i) * stride]; }
};

// Area average in 1/256: output i covers input [i * in / out, (i + 1) * in / out), each input
// sample weighted by the part of it covered, as cumulative coverage rounded to 1/256 (so the
// weights sum to exactly 256). The index count is rounded up to a multiple of 4; the extra
// indices carry no weight.
Taps<std::uint16_t> box_taps(int in, int out);

// An area average where out < in, bilinear with pixel centres aligned and edges clamped
// otherwise; float weights summing to 1.
Taps<float> picture_taps(int in, int out);

// The box arithmetic for one pair of sizes, with its taps laid out for four output pixels at a
// time. Presents a rectangle at a time.
class BoxResampler {
public:
    BoxResampler() = default;
    BoxResampler(int in_width, int in_height, int out_width, int out_height);

    // Redraws the output pixels of `r` (output coordinates, clipped to the output) from `in`
    // (in_width x in_height, row-major). `out` is output pixel (0, 0), rows out_stride apart.
    void run(const std::uint32_t* in, Rect r, std::uint32_t* out, std::size_t out_stride);

    // The taps' layout for four output pixels side by side (the SSE2 pass across).
    struct Lanes {
        std::vector<std::uint16_t> weights;  // per group of four and tap: the four weights, each four times
        std::vector<int> taps;               // per group of four: the taps that carry weight for any
        std::vector<std::uint16_t> pairs;    // per output index: its first two weights, each four times
    };

private:
    int in_width_ = 0, in_height_ = 0, out_width_ = 0, out_height_ = 0;
    Taps<std::uint16_t> across_, down_;
    Lanes lanes_;
    std::vector<std::uint32_t> ring_;
};

// The picture arithmetic: `in` (in_width x in_height) scaled to out_width x out_height into `out`
// (row-major). Does nothing for an empty size.
void resample_picture(const std::uint32_t* in, int in_width, int in_height, std::uint32_t* out, int out_width,
                      int out_height);

// Only the output rows [top, bottom) of that (clipped to the output), written where the whole
// picture puts them: the same pixels, made in parts.
void resample_picture_rows(const std::uint32_t* in, int in_width, int in_height, std::uint32_t* out,
                           int out_width, int out_height, int top, int bottom);

}  // namespace plat
