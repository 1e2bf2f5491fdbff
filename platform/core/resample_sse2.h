// The box arithmetic's passes four output pixels at a time, where the processor has SSE2 (every
// 64-bit x86); included by resample.cpp only, so that they inline into its passes. Each returns
// the first index it left for the plain passes there.
#pragma once

#include "resample.h"

#if defined(__SSE2__) || defined(_M_X64)
#define QIRN_RESAMPLE_SSE2 1
#include <emmintrin.h>

namespace plat::sse2 {

// Rounds the 16-bit channel sums (at most 255 * 256) of four pixels to bytes.
inline __m128i settle(__m128i lo, __m128i hi)
{
    const __m128i half = _mm_set1_epi16(128);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, half), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, half), 8);
    return _mm_packus_epi16(lo, hi);
}

inline const __m128i* at(const void* p) { return reinterpret_cast<const __m128i*>(p); }

// Four output pixels of two taps at most: one 8-byte load brings both of a pixel's inputs.
inline __m128i two_taps(const std::uint32_t* src, const int* first, const std::uint16_t* pairs)
{
    const __m128i zero = _mm_setzero_si128();
    auto weighed = [&](int j) {
        const __m128i two = _mm_loadl_epi64(at(src + first[j]));
        return _mm_mullo_epi16(_mm_unpacklo_epi8(two, zero), _mm_loadu_si128(at(pairs + j * 8)));
    };
    const __m128i a = weighed(0), b = weighed(1), c = weighed(2), d = weighed(3);
    return settle(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)),
                  _mm_add_epi16(_mm_unpacklo_epi64(c, d), _mm_unpackhi_epi64(c, d)));
}

// Four output pixels of any number of taps, one tap after another.
inline __m128i many_taps(const std::uint32_t* src, const int* first, const std::uint16_t* lanes, int taps)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = zero, hi = zero;
    for (int k = 0; k < taps; ++k, lanes += 16) {
        const __m128i v =
            _mm_setr_epi32(static_cast<int>(src[first[0] + k]), static_cast<int>(src[first[1] + k]),
                           static_cast<int>(src[first[2] + k]), static_cast<int>(src[first[3] + k]));
        lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), _mm_loadu_si128(at(lanes))));
        hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), _mm_loadu_si128(at(lanes + 8))));
    }
    return settle(lo, hi);
}

inline int box_across(const Taps<std::uint16_t>& t, const BoxResampler::Lanes& lanes,
                      const std::uint32_t* src, int from, int to, std::uint32_t* out)
{
    // Plain pointers: the stores below may alias anything, and would make every vector's data be
    // fetched again.
    const int* firsts = t.first.data();
    const int* group_taps = lanes.taps.data();
    const std::uint16_t* pairs = lanes.pairs.data();
    const std::uint16_t* weights = lanes.weights.data();
    const int stride = t.stride;
    const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
    int x = from;
    for (; x + 4 <= to; x += 4) {
        const int* first = firsts + x;
        const int taps = group_taps[x / 4];
        const __m128i four =
            taps <= 2 && stride >= 2
                ? two_taps(src, first, pairs + static_cast<std::size_t>(x) * 8)
                : many_taps(src, first, weights + static_cast<std::size_t>(x / 4) * stride * 16, taps);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (x - from)), _mm_and_si128(four, rgb));
    }
    return x;
}

inline int box_down(const std::uint32_t* const* rows, const std::uint16_t* w, int n, int x0, int x1, int from,
                    std::uint32_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        __m128i lo = zero, hi = zero;
        for (int k = 0; k < n; ++k) {
            const __m128i v = _mm_loadu_si128(at(rows[k] + (x - from)));
            const __m128i weight = _mm_set1_epi16(static_cast<short>(w[k]));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), weight));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), weight));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), settle(lo, hi));
    }
    return x;
}

}  // namespace plat::sse2

#endif
