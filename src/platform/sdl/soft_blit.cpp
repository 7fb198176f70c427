// The arithmetic below is ported from SDL 2.26 and keeps its licence (zlib):
//
//   Simple DirectMedia Layer, Copyright (C) 1997-2022 Sam Lantinga <slouken@libsdl.org>
//   SDL_rotate.c: Copyright (C) 2001-2011 Andreas Schiffler
//
//   This software is provided 'as-is', without any express or implied warranty. In no event
//   will the authors be held liable for any damages arising from the use of this software.
//   Permission is granted to anyone to use this software for any purpose, including commercial
//   applications, and to alter it and redistribute it freely, subject to the following
//   restrictions:
//   1. The origin of this software must not be misrepresented; you must not claim that you
//      wrote the original software. If you use this software in a product, an acknowledgment
//      in the product documentation would be appreciated but is not required.
//   2. Altered source versions must be plainly marked as such, and must not be misrepresented
//      as being the original software.
//   3. This notice may not be removed or altered from any source distribution.
//
// Altered: rewritten in C++ to blend in one pass onto the target, without temporary surfaces.

#include "soft_blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every step below follows SDL 2.26's software renderer (SDL_render_sw.c, SDL_rotate.c,
// SDL_stretch.c and the blitters SDL_blit.c picks for ARGB8888 onto ARGB8888 on x86-64), with
// its integer arithmetic and its rounding, so the bytes are the same. Floating point is
// evaluated in SDL's order: this file is built without contracting multiply-adds.

namespace platform::soft {

namespace {

constexpr double kPi = 3.14159265358979323846;
#if defined(__x86_64__) || defined(_M_X64)
constexpr bool kReproduced = true;
#else
constexpr bool kReproduced = false;
#endif

bool emptyRect(const IntRect& r) {
    return r.w <= 0 || r.h <= 0;
}

// SDL_IntersectRect.
bool intersect(const IntRect& a, const IntRect& b, IntRect& out) {
    if (emptyRect(a) || emptyRect(b)) {
        out.w = out.h = 0;
        return false;
    }
    int lo = std::max(a.x, b.x), hi = std::min(a.x + a.w, b.x + b.w);
    out.x = lo;
    out.w = hi - lo;
    lo = std::max(a.y, b.y);
    hi = std::min(a.y + a.h, b.y + b.h);
    out.y = lo;
    out.h = hi - lo;
    return !emptyRect(out);
}

// SDL_HasIntersectionF of the destination with the viewport (0, 0, w, h).
bool meetsViewport(const CopyDef& d, int w, int h) {
    if (d.w <= 0 || d.h <= 0 || w <= 0 || h <= 0) return false;
    float lo = std::max(d.x, 0.0f), hi = std::min(d.x + d.w, static_cast<float>(w));
    if (hi <= lo) return false;
    lo = std::max(d.y, 0.0f);
    hi = std::min(d.y + d.h, static_cast<float>(h));
    return hi > lo;
}

// How one source pixel goes onto one destination pixel: the blitter SDL chooses for the flags.
enum class Kind { Copy, Mmx, Over, Add, Mod, Mul };

Kind kindOf(const Paint& p) {
    switch (p.blend) {
    case Blend::None:
        return Kind::Copy;
    case Blend::Blend:
        // Blending alone has its own MMX loop; with modulation the generic one runs.
        return (p.r & p.g & p.b & p.a) == 255 ? Kind::Mmx : Kind::Over;
    case Blend::Add:
        return Kind::Add;
    case Blend::Mod:
        return Kind::Mod;
    case Blend::Mul:
        return Kind::Mul;
    }
    return Kind::Over;
}

// Modulating by 255 changes nothing, so the generic loops modulate always.
template <Kind K> inline void put(std::uint32_t s, std::uint32_t& d, const Paint& p) {
    if constexpr (K == Kind::Mmx) {
        const std::uint32_t a = s >> 24;
        if (a == 0) return;
        if (a == 255) {
            d = s;
            return;
        }
        const std::uint32_t na = 255 - a;
        std::uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
            out |= (((sc * a) >> 8) + ((dc * na) >> 8)) << shift;
        }
        out |= (((a * 255) >> 8) + (((d >> 24) * na) >> 8)) << 24;
        d = out;
    } else {
        std::uint32_t sA = s >> 24, sR = (s >> 16) & 0xFF, sG = (s >> 8) & 0xFF, sB = s & 0xFF;
        sR = sR * p.r / 255;
        sG = sG * p.g / 255;
        sB = sB * p.b / 255;
        sA = sA * p.a / 255;
        if constexpr (K == Kind::Copy) {
            d = (sA << 24) | (sR << 16) | (sG << 8) | sB;
        } else {
            std::uint32_t dA = d >> 24, dR = (d >> 16) & 0xFF, dG = (d >> 8) & 0xFF, dB = d & 0xFF;
            if constexpr (K == Kind::Over || K == Kind::Add) {
                if (sA < 255) {
                    sR = sR * sA / 255;
                    sG = sG * sA / 255;
                    sB = sB * sA / 255;
                }
            }
            if constexpr (K == Kind::Over) {
                dR = sR + (255 - sA) * dR / 255;
                dG = sG + (255 - sA) * dG / 255;
                dB = sB + (255 - sA) * dB / 255;
                dA = sA + (255 - sA) * dA / 255;
            } else if constexpr (K == Kind::Add) {
                dR = std::min(sR + dR, 255u);
                dG = std::min(sG + dG, 255u);
                dB = std::min(sB + dB, 255u);
            } else if constexpr (K == Kind::Mod) {
                dR = sR * dR / 255;
                dG = sG * dG / 255;
                dB = sB * dB / 255;
            } else {
                dR = std::min((sR * dR + dR * (255 - sA)) / 255, 255u);
                dG = std::min((sG * dG + dG * (255 - sA)) / 255, 255u);
                dB = std::min((sB * dB + dB * (255 - sA)) / 255, 255u);
                dA = std::min((sA * dA + dA * (255 - sA)) / 255, 255u);
            }
            d = (dA << 24) | (dR << 16) | (dG << 8) | dB;
        }
    }
}

template <class Fn> void withKind(Kind k, Fn&& fn) {
    switch (k) {
    case Kind::Copy:
        fn.template operator()<Kind::Copy>();
        break;
    case Kind::Mmx:
        fn.template operator()<Kind::Mmx>();
        break;
    case Kind::Over:
        fn.template operator()<Kind::Over>();
        break;
    case Kind::Add:
        fn.template operator()<Kind::Add>();
        break;
    case Kind::Mod:
        fn.template operator()<Kind::Mod>();
        break;
    case Kind::Mul:
        fn.template operator()<Kind::Mul>();
        break;
    }
}

#if defined(__SSE2__)
// x / 255 rounded down, exact for every x up to 255 × 255.
inline __m128i div255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}
// Each pixel's alpha in all four of its 16-bit lanes.
inline __m128i alphaLanes(__m128i v) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 3, 3, 3));
}

// put<K> on four pixels at once, in 16-bit lanes: the same integer steps, two pixels a register.
template <Kind K> struct Lanes {
    __m128i mod, alphaOnly, alpha255, zero = _mm_setzero_si128();
    bool modulate;
    explicit Lanes(const Paint& p)
        : mod(_mm_setr_epi16(p.b, p.g, p.r, p.a, p.b, p.g, p.r, p.a)),
          alphaOnly(_mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1)),
          alpha255(_mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255)),
          modulate((p.r & p.g & p.b & p.a) != 255) {}

    __m128i half(__m128i s, __m128i d) const {
        if (K != Kind::Mmx && modulate) s = div255(_mm_mullo_epi16(s, mod));
        const __m128i a = alphaLanes(s);
        const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
        // The colour by its alpha, the alpha itself by 255.
        const __m128i by = _mm_or_si128(_mm_andnot_si128(alphaOnly, a), alpha255);
        if constexpr (K == Kind::Mmx) {
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, by), 8),
                                 _mm_srli_epi16(_mm_mullo_epi16(d, inv), 8));
        } else if constexpr (K == Kind::Over) {
            return _mm_add_epi16(div255(_mm_mullo_epi16(s, by)), div255(_mm_mullo_epi16(d, inv)));
        } else {
            // Add: the premultiplied colour, alpha left as it was.
            return _mm_add_epi16(_mm_andnot_si128(alphaOnly, div255(_mm_mullo_epi16(s, by))), d);
        }
    }
    void four(const std::uint32_t* src, std::uint32_t* dst) const {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i alpha = _mm_srli_epi32(s, 24);
        // Fully transparent pixels blend to nothing in every one of these loops.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) return;
        if constexpr (K == Kind::Mmx) {
            // Opaque pixels are copied as they are.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), s);
                return;
            }
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        __m128i out =
            _mm_packus_epi16(half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                             half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
        if constexpr (K == Kind::Mmx) {
            // SDL's MMX loop leaves a transparent pixel alone and copies an opaque one.
            const __m128i none = _mm_cmpeq_epi32(alpha, zero);
            const __m128i full = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255));
            out = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(none, full), out),
                               _mm_or_si128(_mm_and_si128(none, d), _mm_and_si128(full, s)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
    }
};
#endif

template <Kind K>
void blendRow(const std::uint32_t* s, std::uint32_t* d, int n, const Paint& paint) {
    int i = 0;
#if defined(__SSE2__)
    if constexpr (K == Kind::Mmx || K == Kind::Over || K == Kind::Add) {
        const Lanes<K> lanes(paint);
        for (; i + 4 <= n; i += 4) lanes.four(s + i, d + i);
    }
#endif
    if constexpr (K == Kind::Copy) {
        if ((paint.r & paint.g & paint.b & paint.a) == 255) {
            std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
            return;
        }
    }
    for (; i < n; ++i) put<K>(s[i], d[i], paint);
}

std::uint32_t* rowOf(Canvas& c, int y) {
    return c.data + static_cast<std::ptrdiff_t>(y) * c.pitch;
}
const std::uint32_t* rowOf(const Pixels& p, int y) {
    return p.data + static_cast<std::ptrdiff_t>(y) * p.pitch;
}

// SDL_UpperBlit of `src` (a part of the pixels) to (x, y), clipped to the canvas.
void blit(const Pixels& pixels, IntRect src, int x, int y, const Paint& paint, Canvas& canvas) {
    if (src.x < 0) {
        src.w += src.x;
        x -= src.x;
        src.x = 0;
    }
    src.w = std::min(src.w, pixels.w - src.x);
    if (src.y < 0) {
        src.h += src.y;
        y -= src.y;
        src.y = 0;
    }
    src.h = std::min(src.h, pixels.h - src.y);
    if (x < 0) {
        src.w += x;
        src.x -= x;
        x = 0;
    }
    src.w = std::min(src.w, canvas.w - x);
    if (y < 0) {
        src.h += y;
        src.y -= y;
        y = 0;
    }
    src.h = std::min(src.h, canvas.h - y);
    if (src.w <= 0 || src.h <= 0) return;
    withKind(kindOf(paint), [&]<Kind K>() {
        for (int row = 0; row < src.h; ++row)
            blendRow<K>(rowOf(pixels, src.y + row) + src.x, rowOf(canvas, y + row) + x, src.w,
                        paint);
    });
}

// One axis of SDL's linear stretch: for each destination pixel the source pixel and the weight
// (of 128) of the one after it. The padded ends repeat the edge pixel.
void stretchAxis(int srcN, int dstN, std::vector<int>& index, std::vector<int>& frac) {
    const int step = static_cast<int>((static_cast<std::uint32_t>(srcN) << 16) /
                                      static_cast<std::uint32_t>(dstN));
    const std::int64_t half = static_cast<std::int64_t>(step) * 0x8000;
    const int start = static_cast<int>((half + 0x8000) >> 16) - 0x8000;
    index.resize(static_cast<std::size_t>(dstN));
    frac.resize(static_cast<std::size_t>(dstN));
    int fp = start;
    for (int i = 0; i < dstN; ++i, fp += step) {
        int at = 0, f = 0;
        if (fp >= 0) {
            at = static_cast<int>(static_cast<std::uint32_t>(fp) >> 16);
            if (at > srcN - 2) {
                at = srcN - 1;
            } else {
                f = static_cast<int>(static_cast<std::uint32_t>(fp >> 9) & 127);
            }
        }
        index[static_cast<std::size_t>(i)] = at;
        frac[static_cast<std::size_t>(i)] = f;
    }
}

// SDL_SoftStretchLinear's SSE2 loop: vertical sums kept at full precision, one rounding down.
void stretchLinear(const Pixels& src, const IntRect& from, std::uint32_t* out, int w, int h,
                   std::vector<std::uint16_t>& sums) {
    std::vector<int> xi, xf, yi, yf;
    stretchAxis(from.w, w, xi, xf);
    stretchAxis(from.h, h, yi, yf);
    // Four lanes more: the pixel after the last is read with a weight of nought.
    sums.assign(static_cast<std::size_t>(from.w) * 4 + 4, 0);
#if defined(__SSE2__)
    std::vector<int> weights(static_cast<std::size_t>(w));
    for (std::size_t x = 0; x < weights.size(); ++x)
        weights[x] = static_cast<int>((static_cast<unsigned>(xf[x]) << 16) |
                                      static_cast<unsigned>(128 - xf[x]));
#endif
    for (int y = 0; y < h; ++y) {
        const int i0 = yi[static_cast<std::size_t>(y)], fh = yf[static_cast<std::size_t>(y)];
        const int i1 = std::min(i0 + 1, from.h - 1);
        const std::uint32_t* top = rowOf(src, from.y + i0) + from.x;
        const std::uint32_t* bottom = rowOf(src, from.y + i1) + from.x;
        const std::uint32_t wt = static_cast<std::uint32_t>(128 - fh),
                            wb = static_cast<std::uint32_t>(fh);
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * w;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i vt = _mm_set1_epi16(static_cast<short>(wt));
        const __m128i vb = _mm_set1_epi16(static_cast<short>(wb));
        int x = 0;
        for (; x + 4 <= from.w; x += 4) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x));
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), vt),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), vb));
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), vt),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), vb));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&sums[static_cast<std::size_t>(x * 4)]),
                             lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&sums[static_cast<std::size_t>(x * 4 + 8)]),
                             hi);
        }
        for (; x < from.w; ++x) {
            const std::uint32_t t = top[x], b = bottom[x];
            for (int c = 0; c < 4; ++c) {
                sums[static_cast<std::size_t>(x * 4 + c)] = static_cast<std::uint16_t>(
                    ((t >> (8 * c)) & 0xFF) * wt + ((b >> (8 * c)) & 0xFF) * wb);
            }
        }
        // As SDL's loop: the two sums side by side, weighed by one multiply-add.
        for (x = 0; x < w; ++x) {
            const auto at = static_cast<std::size_t>(x);
            const __m128i ab = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(&sums[static_cast<std::size_t>(xi[at] * 4)]));
            const __m128i sum =
                _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(ab, _mm_srli_si128(ab, 8)),
                                              _mm_set1_epi32(weights[at])),
                               14);
            const __m128i px = _mm_packus_epi16(_mm_packs_epi32(sum, sum), zero);
            row[x] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(px));
        }
        continue;
#endif
        for (int x = 0; x < from.w; ++x) {
            const std::uint32_t t = top[x], b = bottom[x];
            for (int c = 0; c < 4; ++c) {
                sums[static_cast<std::size_t>(x * 4 + c)] = static_cast<std::uint16_t>(
                    ((t >> (8 * c)) & 0xFF) * wt + ((b >> (8 * c)) & 0xFF) * wb);
            }
        }
        for (int x = 0; x < w; ++x) {
            const int j0 = xi[static_cast<std::size_t>(x)];
            const int j1 = std::min(j0 + 1, from.w - 1);
            const std::uint32_t fw = static_cast<std::uint32_t>(xf[static_cast<std::size_t>(x)]);
            const std::uint16_t* a = &sums[static_cast<std::size_t>(j0 * 4)];
            const std::uint16_t* b = &sums[static_cast<std::size_t>(j1 * 4)];
            std::uint32_t px = 0;
            for (int c = 0; c < 4; ++c) px |= ((a[c] * (128 - fw) + b[c] * fw) >> 14) << (8 * c);
            row[x] = px;
        }
    }
}

// SDLgfx_rotozoomSurfaceSizeTrig.
void rotatedBox(int width, int height, double angle, float cx, float cy, IntRect& box,
                double& cangle, double& sangle) {
    const double rad = angle * (kPi / 180.0);
    const double sn = std::sin(rad), cs = std::cos(rad);
    auto turn = [&](double sx, double sy, double& dx, double& dy) {
        sx -= static_cast<double>(cx);
        sy -= static_cast<double>(cy);
        dx = cs * sx - sn * sy;
        dy = sn * sx + cs * sy;
        dx += static_cast<double>(cx);
        dy += static_cast<double>(cy);
    };
    double x[4], y[4];
    turn(0.5, 0.5, x[0], y[0]);
    turn(width - 0.5, 0.5, x[1], y[1]);
    turn(0.5, height - 0.5, x[2], y[2]);
    turn(width - 0.5, height - 0.5, x[3], y[3]);
    const int minx =
        static_cast<int>(std::floor(std::min(std::min(x[0], x[1]), std::min(x[2], x[3]))));
    const int maxx =
        static_cast<int>(std::ceil(std::max(std::max(x[0], x[1]), std::max(x[2], x[3]))));
    const int miny =
        static_cast<int>(std::floor(std::min(std::min(y[0], y[1]), std::min(y[2], y[3]))));
    const int maxy =
        static_cast<int>(std::ceil(std::max(std::max(y[0], y[1]), std::max(y[2], y[3]))));
    box = {minx, miny, maxx - minx, maxy - miny};
    sangle = -sn;
    cangle = cs;
    const int quarter = static_cast<int>(angle / 90);
    if (quarter == angle / 90) {
        const int q = ((quarter % 4) + 4) % 4;
        if (q & 1) {
            box.w = height;
            box.h = width;
            cangle = 0;
            sangle = q == 1 ? -1 : 1;
        } else {
            box.w = width;
            box.h = height;
            cangle = q == 0 ? 1 : -1;
            sangle = 0;
        }
    }
}

// The part of a `w` by `h` surface placed at (x, y) that lies on the canvas.
struct Visible {
    int x0, x1, y0, y1;
};
Visible visibleOf(int x, int y, int w, int h, const Canvas& c) {
    return {std::max(0, -x), std::min(w, c.w - x), std::max(0, -y), std::min(h, c.h - y)};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Narrows [from, to) to the x for which lo <= start + x * step < hi.
void narrow(std::int64_t start, std::int64_t step, std::int64_t lo, std::int64_t hi, int& from,
            int& to) {
    std::int64_t a = from, b = to;
    if (step == 0) {
        if (start < lo || start >= hi) b = a;
    } else if (step > 0) {
        a = std::max(a, -floorDiv(start - lo, step));
        b = std::min(b, -floorDiv(start - hi, step));
    } else {
        a = std::max(a, floorDiv(start - hi, -step) + 1);
        b = std::min(b, floorDiv(start - lo, -step) + 1);
    }
    from = static_cast<int>(a);
    to = static_cast<int>(std::max(a, b));
}

// One smoothed pixel of transformSurfaceRGBA from the two pixels at `sp` and the two below.
#if defined(__SSE2__)
using Fraction = __m128i;  // in every lane
#else
using Fraction = int;
#endif

#if defined(__SSE2__)
// floor(d × e / 65536) for d signed and e up to 65535: the signed high product, plus d where e
// does not fit a signed lane.
inline __m128i fractionOf(__m128i d, __m128i e) {
    return _mm_add_epi16(_mm_mulhi_epi16(d, e), _mm_and_si128(d, _mm_srai_epi16(e, 15)));
}

// The first step of a smoothed pixel: lanes 0-3 the upper pair weighed by `ex`, 4-7 the lower.
template <bool FlipX, bool FlipY>
inline __m128i smoothAcross(const std::uint32_t* sp, int pitch, __m128i ex) {
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp)), zero);
    __m128i bottom =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp + pitch)), zero);
    if constexpr (FlipY) std::swap(top, bottom);
    __m128i base = _mm_unpacklo_epi64(top, bottom), next = _mm_unpackhi_epi64(top, bottom);
    if constexpr (FlipX) std::swap(base, next);
    return _mm_and_si128(_mm_add_epi16(fractionOf(_mm_sub_epi16(next, base), ex), base),
                         _mm_set1_epi16(0xff));
}

// The second step for two pixels at once: their upper results in `top`, lower in `bottom`.
inline __m128i smoothDown(__m128i top, __m128i bottom, __m128i ey) {
    return _mm_and_si128(_mm_add_epi16(fractionOf(_mm_sub_epi16(bottom, top), ey), top),
                         _mm_set1_epi16(0xff));
}
#endif

template <bool FlipX, bool FlipY>
inline std::uint32_t smoothPixel(const std::uint32_t* sp, int pitch, Fraction ex, Fraction ey) {
#if defined(__SSE2__)
    const __m128i t = smoothAcross<FlipX, FlipY>(sp, pitch, ex);
    const __m128i out = smoothDown(t, _mm_unpackhi_epi64(t, t), ey);
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_packus_epi16(out, _mm_setzero_si128())));
#else
    std::uint32_t c00 = sp[0], c01 = sp[1], c10 = sp[pitch], c11 = sp[pitch + 1];
    if constexpr (FlipX) {
        std::swap(c00, c01);
        std::swap(c10, c11);
    }
    if constexpr (FlipY) {
        std::swap(c00, c10);
        std::swap(c01, c11);
    }
    std::uint32_t px = 0;
    for (int s = 0; s < 32; s += 8) {
        const int a00 = static_cast<int>((c00 >> s) & 0xFF);
        const int a01 = static_cast<int>((c01 >> s) & 0xFF);
        const int a10 = static_cast<int>((c10 >> s) & 0xFF);
        const int a11 = static_cast<int>((c11 >> s) & 0xFF);
        const int t1 = ((((a01 - a00) * ex) >> 16) + a00) & 0xff;
        const int t2 = ((((a11 - a10) * ex) >> 16) + a10) & 0xff;
        px |= static_cast<std::uint32_t>(((((t2 - t1) * ey) >> 16) + t1) & 0xff) << s;
    }
    return px;
#endif
}

// transformSurfaceRGBA with smoothing, each row blended where it lands. SDL leaves the pixels
// whose neighbours fall outside the source transparent, which blend to nothing: each row is cut
// to the run of pixels inside, found exactly from the fixed-point steps.
template <Kind K, bool FlipX, bool FlipY>
void rotateSmooth(const Pixels& src, const IntRect& box, int isin, int icos, float centerX,
                  float centerY, int atX, int atY, const Paint& paint, Canvas& canvas,
                  std::vector<std::uint32_t>& row) {
    const int sw = src.w - 1, sh = src.h - 1;
    const int cx = static_cast<int>(static_cast<double>(centerX) * 65536.0);
    const int cy = static_cast<int>(static_cast<double>(centerY) * 65536.0);
    const int fpHalf = 1 << 15;
    // Where dx (dy) = step >> 16 lands on a pixel with a right (lower) neighbour.
    const std::int64_t xLo = FlipX ? 65536 : 0,
                       xHi = FlipX ? std::int64_t{src.w} << 16 : std::int64_t{src.w - 1} << 16;
    const std::int64_t yLo = FlipY ? 65536 : 0,
                       yHi = FlipY ? std::int64_t{src.h} << 16 : std::int64_t{src.h - 1} << 16;
    const Visible v = visibleOf(atX, atY, box.w, box.h, canvas);
    row.resize(static_cast<std::size_t>(std::max(box.w, 0)));
#if defined(__SSE2__)
    const __m128i exStep = _mm_set1_epi16(static_cast<short>(icos & 0xffff));
    const __m128i eyStep = _mm_set1_epi16(static_cast<short>(isin & 0xffff));
#endif
    for (int y = v.y0; y < v.y1; ++y) {
        const double srcX = box.x + 0 + 0.5 - static_cast<double>(centerX);
        const double srcY = (box.y + y) + 0.5 - static_cast<double>(centerY);
        const int sdx0 = static_cast<int>((icos * srcX - isin * srcY) + cx - fpHalf);
        const int sdy0 = static_cast<int>((isin * srcX + icos * srcY) + cy - fpHalf);
        int from = v.x0, to = v.x1;
        narrow(sdx0, icos, xLo, xHi, from, to);
        narrow(sdy0, isin, yLo, yHi, from, to);
        if (from >= to) continue;
        int sdx = sdx0 + from * icos, sdy = sdy0 + from * isin;
        // The fractions step with the position, wrapping at 65536 as a 16-bit lane does.
#if defined(__SSE2__)
        __m128i ex = _mm_set1_epi16(static_cast<short>(sdx & 0xffff));
        __m128i ey = _mm_set1_epi16(static_cast<short>(sdy & 0xffff));
#else
        int ex = sdx & 0xffff, ey = sdy & 0xffff;
#endif
        int x = from;
#if defined(__SSE2__)
        // Two pixels a step: each one's first step alone, the second for both in one register.
        {
            __m128i exA = ex, exB = _mm_add_epi16(ex, exStep);
            __m128i eyAB = _mm_unpacklo_epi64(ey, _mm_add_epi16(ey, eyStep));
            const __m128i exTwo = _mm_add_epi16(exStep, exStep);
            const __m128i eyTwo = _mm_add_epi16(eyStep, eyStep);
            for (; x + 2 <= to; x += 2) {
                int dxA = sdx >> 16, dyA = sdy >> 16;
                int dxB = (sdx + icos) >> 16, dyB = (sdy + isin) >> 16;
                if constexpr (FlipX) {
                    dxA = sw - dxA;
                    dxB = sw - dxB;
                }
                if constexpr (FlipY) {
                    dyA = sh - dyA;
                    dyB = sh - dyB;
                }
                const __m128i tA =
                    smoothAcross<FlipX, FlipY>(rowOf(src, dyA) + dxA, src.pitch, exA);
                const __m128i tB =
                    smoothAcross<FlipX, FlipY>(rowOf(src, dyB) + dxB, src.pitch, exB);
                const __m128i out =
                    smoothDown(_mm_unpacklo_epi64(tA, tB), _mm_unpackhi_epi64(tA, tB), eyAB);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(&row[static_cast<std::size_t>(x)]),
                                 _mm_packus_epi16(out, _mm_setzero_si128()));
                sdx += 2 * icos;
                sdy += 2 * isin;
                exA = _mm_add_epi16(exA, exTwo);
                exB = _mm_add_epi16(exB, exTwo);
                eyAB = _mm_add_epi16(eyAB, eyTwo);
            }
            ex = exA;
            ey = _mm_unpacklo_epi64(eyAB, eyAB);
        }
#endif
        for (; x < to; ++x, sdx += icos, sdy += isin) {
            int dx = sdx >> 16, dy = sdy >> 16;
            if constexpr (FlipX) dx = sw - dx;
            if constexpr (FlipY) dy = sh - dy;
            row[static_cast<std::size_t>(x)] =
                smoothPixel<FlipX, FlipY>(rowOf(src, dy) + dx, src.pitch, ex, ey);
#if defined(__SSE2__)
            ex = _mm_add_epi16(ex, exStep);
            ey = _mm_add_epi16(ey, eyStep);
#else
            ex = (sdx + icos) & 0xffff;
            ey = (sdy + isin) & 0xffff;
#endif
        }
        blendRow<K>(row.data() + from, rowOf(canvas, atY + y) + atX + from, to - from, paint);
    }
}

// transformSurfaceRGBA90: a quarter turn, a half turn or none, with flips; every pixel copied.
template <Kind K>
void rotateQuarter(const Pixels& src, const IntRect& box, int quarter, bool flipx, bool flipy,
                   int atX, int atY, const Paint& paint, Canvas& canvas) {
    const std::ptrdiff_t pitch = flipy ? -src.pitch : src.pitch;
    const std::ptrdiff_t bpp = flipx ? -1 : 1;
    std::ptrdiff_t incX = 0, incY = 0;
    int signX = 1, signY = 1;
    switch (quarter) {
    case 0:
        incX = bpp;
        incY = pitch - src.w * incX;
        break;
    case 1:
        incX = -pitch;
        incY = bpp - incX * src.h;
        signY = -1;
        break;
    case 2:
        incX = -bpp;
        incY = -src.w * incX - pitch;
        signX = signY = -1;
        break;
    default:
        incX = pitch;
        incY = -incX * src.h - bpp;
        signX = -1;
        break;
    }
    if (flipx) signX = -signX;
    if (flipy) signY = -signY;
    const std::uint32_t* origin = src.data;
    if (signX < 0) origin += src.w - 1;
    if (signY < 0) origin += static_cast<std::ptrdiff_t>(src.h - 1) * src.pitch;
    const std::ptrdiff_t perRow = box.w * incX + incY;
    const Visible v = visibleOf(atX, atY, box.w, box.h, canvas);
    for (int y = v.y0; y < v.y1; ++y) {
        const std::uint32_t* sp = origin + y * perRow + v.x0 * incX;
        std::uint32_t* d = rowOf(canvas, atY + y) + atX;
        for (int x = v.x0; x < v.x1; ++x, sp += incX) put<K>(*sp, d[x], paint);
    }
}

}  // namespace

std::size_t Blitter::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::uint64_t>{}(k.id);
    for (int v : {k.sx, k.sy, k.sw, k.sh, k.dw, k.dh})
        h = (h ^ static_cast<std::size_t>(static_cast<unsigned>(v))) * 0x100000001b3ull;
    return h;
}

std::size_t Blitter::keptBytes() const {
    std::size_t sum = 0;
    for (const auto& [key, kept] : m_kept) sum += kept.pixels.size() * 4;
    return sum;
}

void Blitter::endFrame() {
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->second.used) {
            it->second.used = false;
            ++it;
        } else {
            it = m_kept.erase(it);
        }
    }
    std::swap(m_asked, m_askedBefore);
    m_asked.clear();
}

Pixels Blitter::scaled(const Pixels& texture, const IntRect& src, int w, int h) {
    if (src.w == w && src.h == h) {
        // Same size: SDL copies the part; looking at it in place gives the same pixels.
        return {rowOf(texture, src.y) + src.x, w, h, texture.pitch, 0};
    }
    const Key key{texture.id, src.x, src.y, src.w, src.h, w, h};
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint32_t>* into = &m_scratch;
    if (texture.id != 0) {
        if (auto it = m_kept.find(key); it != m_kept.end()) {
            it->second.used = true;
            return {it->second.pixels.data(), w, h, w, 0};
        }
        m_asked.insert(key);
        if (m_askedBefore.contains(key)) into = &m_kept[key].pixels;
    }
    into->resize(n);
    stretchLinear(texture, src, into->data(), w, h, m_rowSums);
    return {into->data(), w, h, w, 0};
}

bool Blitter::copy(const Pixels& texture, const CopyDef& def, const Paint& paint, Canvas& canvas) {
    // Elsewhere SDL blends with other loops (NEON, plain C) that round differently.
    if (!kReproduced) return false;
    // SDL_RenderCopyF and SDL_RenderCopyExF: the part of the texture asked for, then the
    // destination cut to whole pixels towards zero, as the software renderer queues it.
    IntRect src{0, 0, texture.w, texture.h};
    if (def.src && !intersect(*def.src, src, src)) return true;
    if (!def.rotated ||
        (!def.flipX && !def.flipY && static_cast<int>(def.angle / 360) == def.angle / 360)) {
        if (!meetsViewport(def, canvas.w, canvas.h)) return true;
        const IntRect dst{static_cast<int>(def.x), static_cast<int>(def.y), static_cast<int>(def.w),
                          static_cast<int>(def.h)};
        return copyPlain(texture, src, dst, paint, canvas);
    }
    return copyRotated(texture, src, def, paint, canvas);
}

bool Blitter::copyPlain(const Pixels& texture, const IntRect& src, const IntRect& dst,
                        const Paint& paint, Canvas& canvas) {
    if (src.w == dst.w && src.h == dst.h) {
        blit(texture, src, dst.x, dst.y, paint, canvas);
        return true;
    }
    if (dst.w <= 0 || dst.h <= 0) return true;
    // Neither SDL nor this stretches a source of one pixel's width or height the same way.
    if (src.w < 2 || src.h < 2) return false;
    const Pixels s = scaled(texture, src, dst.w, dst.h);
    blit(s, {0, 0, s.w, s.h}, dst.x, dst.y, paint, canvas);
    return true;
}

bool Blitter::copyRotated(const Pixels& texture, const IntRect& src, const CopyDef& def,
                          const Paint& paint, Canvas& canvas) {
    // Copying without blending, multiplying and modulating turn masks and white fills about
    // in SDL; those stay with SDL.
    if (paint.blend != Blend::Blend && paint.blend != Blend::Add) return false;
    const IntRect dst{static_cast<int>(def.x), static_cast<int>(def.y), static_cast<int>(def.w),
                      static_cast<int>(def.h)};
    if (dst.w <= 0 || dst.h <= 0) return true;
    if (src.w < 2 || src.h < 2) return false;
    const float centerX = def.w / 2.0f, centerY = def.h / 2.0f;
    const bool whole = src.x == 0 && src.y == 0 && src.w == texture.w && src.h == texture.h;
    const Pixels s = whole && src.w == dst.w && src.h == dst.h
                         ? Pixels{texture.data, texture.w, texture.h, texture.pitch, 0}
                         : scaled(texture, src, dst.w, dst.h);
    IntRect box;
    double cangle = 0, sangle = 0;
    rotatedBox(dst.w, dst.h, def.angle, centerX, centerY, box, cangle, sangle);
    const int atX = dst.x + box.x, atY = dst.y + box.y;
    int quarter = static_cast<int>(def.angle / 90);
    if (quarter == def.angle / 90) {
        quarter = ((quarter % 4) + 4) % 4;
    } else {
        quarter = -1;
    }
    withKind(kindOf(paint), [&]<Kind K>() {
        if (quarter >= 0) {
            rotateQuarter<K>(s, box, quarter, def.flipX, def.flipY, atX, atY, paint, canvas);
        } else {
            const int isin = static_cast<int>(sangle * 65536.0);
            const int icos = static_cast<int>(cangle * 65536.0);
            auto turn = [&]<bool FlipX, bool FlipY>() {
                rotateSmooth<K, FlipX, FlipY>(s, box, isin, icos, centerX, centerY, atX, atY, paint,
                                              canvas, m_row);
            };
            if (def.flipX && def.flipY) {
                turn.template operator()<true, true>();
            } else if (def.flipX) {
                turn.template operator()<true, false>();
            } else if (def.flipY) {
                turn.template operator()<false, true>();
            } else {
                turn.template operator()<false, false>();
            }
        }
    });
    return true;
}

}  // namespace platform::soft
