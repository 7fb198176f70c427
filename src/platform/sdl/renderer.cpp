/*
 * Draws a display tree through SDL in two steps: the tree is first flattened into a back-to-front
 * list of items, each with its final transform, paint and a hash of its drawing inputs, and the
 * list is then painted in order. Leading items whose hashes have stood still are rendered once
 * into a backdrop texture and copied from then on. Image and circle textures are made on first use
 * and kept until destruction, while text textures go after a frame that did not use them. With a
 * suitable software target, texture copies are offered to the soft blitter first and fall back to
 * SDL.
 */
#include "renderer.h"

#include "asset_store.h"
#include "soft_blit.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Circle textures of 16, 32, ... 512 pixels; the smallest at least as large as drawn is used.
constexpr int kCircleLevels = 6;
constexpr int kCircleSmallest = 16;

// Out-of-range values saturate and the rest round to the nearest step: 0.5 gives 127.5 and so 128.
// An opacity below about 0.00196 becomes 0, which the draw methods take as nothing to draw.
std::uint8_t toByte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// A white disc whose shape lies in its alpha alone; the caller owns the surface. At size 16 the
// pixel (0, 7) has its centre 7.52 from the middle, so its coverage is 8 - 7.52 + 0.5 = 0.98 and
// its alpha 251, while the corner pixel at 10.6 gets 0.
SDL_Surface* makeCircle(int size) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    double r = size / 2.0;
    for (int y = 0; y < size; ++y) {
        // The pitch counts bytes and may include padding, so the row is found in bytes before the
        // cast to pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < size; ++x) {
            double dist = std::hypot(x + 0.5 - r, y + 0.5 - r);
            // Coverage of the pixel by the disc, linear over one pixel at the edge.
            auto a = static_cast<Uint32>(std::lround(std::clamp(r - dist + 0.5, 0.0, 1.0) * 255));
            // The colour stays white even where alpha is 0, so linear filtering brings no dark rim
            // to the edge and the colour mod can give the disc its fill.
            row[x] = (a << 24) | 0x00FFFFFFu;
        }
    }
    return s;
}

SDL_BlendMode screenBlend() {
    // result = src + dst - src * dst, with the source's colour premultiplied by its opacity
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR, SDL_BLENDFACTOR_ONE,
                                      SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                      SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
}

// `opaque` matters for Normal alone: with every alpha at 255, overwriting gives the same picture
// as blending for less work. The other modes need the target's colour whatever the opacity.
SDL_BlendMode sdlBlend(BlendMode blend, bool opaque) {
    switch (blend) {
    case BlendMode::Normal:
        return opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    case BlendMode::Add:
        return SDL_BLENDMODE_ADD;
    case BlendMode::Multiply:
        return SDL_BLENDMODE_MUL;
    case BlendMode::Screen:
        return screenBlend();
    }
    return SDL_BLENDMODE_BLEND;
}

// The product is computed as int, so it cannot overflow the byte, and the division rounds down:
// 200 at opacity 128 is 25600 / 255 = 100. Opacity 255 leaves the colour as it is.
void premultiply(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b, std::uint8_t a) {
    r = static_cast<std::uint8_t>(r * a / 255);
    g = static_cast<std::uint8_t>(g * a / 255);
    b = static_cast<std::uint8_t>(b * a / 255);
}

// Absorbs the rounding of sines and cosines: a half turn leaves a sine near 1e-16, and such a
// rectangle still counts as upright.
bool nearZero(double v) {
    return std::fabs(v) < 1e-9;
}

// Rounds the edges rather than position and size, so neighbours that share an edge leave no gap:
// 10.4 to 20.6 becomes 10 to 21, and the next one from 20.6 starts at 21. Sorting the corners
// first keeps the size from going negative under a mirrored scale.
SDL_FRect snappedRect(double x0, double y0, double x1, double y1) {
    double l = std::round(std::min(x0, x1)), r = std::round(std::max(x0, x1));
    double t = std::round(std::min(y0, y1)), b = std::round(std::max(y0, y1));
    return {static_cast<float>(l), static_cast<float>(t), static_cast<float>(r - l),
            static_cast<float>(b - t)};
}

}  // namespace

// The result applies `in` first and this transform second, so a parent is the receiver and its
// child the argument. With a parent of scale 2 at 10 and a child at 5, the child's origin lands at
// 2 * 5 + 10 = 20.
TreeRenderer::Affine TreeRenderer::Affine::then(const Affine& in) const {
    return {a * in.a + c * in.b, b * in.a + d * in.b,        a * in.c + c * in.d,
            b * in.c + d * in.d, a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

namespace {

// Same mapping as the display tree's: groups have their origin at their position, other objects
// place their anchor there.
TreeRenderer::Affine localTransform(const DisplayObject& o) {
    double ox = 0, oy = 0;
    if (o.kind() != DisplayKind::Group) {
        ox = o.anchorX * o.width;
        oy = o.anchorY * o.height;
    }
    TreeRenderer::Affine m;
    if (o.rotation != 0) {
        // Degrees become radians here; as y grows downwards, a positive rotation turns clockwise
        // on the screen.
        double r = o.rotation * kPi / 180.0;
        double cs = std::cos(r), sn = std::sin(r);
        m.a = cs * o.xScale;
        m.b = sn * o.xScale;
        m.c = -sn * o.yScale;
        m.d = cs * o.yScale;
    } else {
        m.a = o.xScale;
        m.b = 0;
        m.c = 0;
        m.d = o.yScale;
    }
    // The offset is solved so that the anchor (ox, oy) maps exactly to (x, y). With width 100,
    // anchorX 0.5, xScale 2 and x 300 it is 300 - 2 * 50 = 200, so the box runs from 200 to 400.
    m.tx = o.x - (m.a * ox + m.c * oy);
    m.ty = o.y - (m.b * ox + m.d * oy);
    return m;
}

}  // namespace

// The renderer and the store are borrowed and must outlive this object, whose destructor still
// destroys textures. The circle tables get all their slots here, empty, because circleTexture
// indexes them without growing them.
TreeRenderer::TreeRenderer(SDL_Renderer* renderer, AssetStore& assets)
    : m_renderer(renderer), m_assets(assets), m_circles(kCircleLevels, nullptr),
      m_premultipliedCircles(kCircleLevels, nullptr), m_circleSources(kCircleLevels) {}

// The target must be the surface the renderer draws into, since drawSoftly writes straight to its
// pixels; null turns the direct copies off. A surface that needs locking is refused because no
// lock is taken. Text and circle textures made before a target is set hold no source pixels and go
// on being drawn through SDL.
void TreeRenderer::setSoftwareTarget(SDL_Surface* target) {
    // The copies reproduce SDL 2.26's software renderer; another version may round otherwise.
    SDL_version v;
    // Asks for the version running now, which can differ from the headers when SDL is linked
    // dynamically.
    SDL_GetVersion(&v);
    const bool reproduced = target && target->format->format == SDL_PIXELFORMAT_ARGB8888 &&
                            !SDL_MUSTLOCK(target) && v.major == 2 && v.minor == 26;
    m_softTarget = reproduced ? target : nullptr;
    if (m_softTarget && !m_soft) m_soft = std::make_unique<soft::Blitter>();
}

TreeRenderer::~TreeRenderer() {
    auto destroy = [](SDL_Texture* t) {
        if (t) SDL_DestroyTexture(t);
    };
    for (auto& [name, t] : m_images) {
        destroy(t.texture);
        destroy(t.premultiplied);
    }
    for (auto& [key, t] : m_texts) destroy(t.texture);
    for (SDL_Texture* t : m_circles) destroy(t);
    for (SDL_Texture* t : m_premultipliedCircles) destroy(t);
    // Text and circle sources were released from their smart pointers into these tables, so they
    // are freed here. The image sources are left alone: their surfaces belong to the asset store.
    for (auto& [key, t] : m_texts) SDL_FreeSurface(t.source.surface);
    for (const Source& s : m_circleSources) SDL_FreeSurface(s.surface);
    destroy(m_backdrop);
}

// Width times height times bytes per pixel for the cached image, text and circle textures: a 64 by
// 64 ARGB texture counts 16384. The backdrop and the source surfaces in main memory are not part
// of the sum, and a null texture counts 0.
std::size_t TreeRenderer::textureBytes() const {
    auto bytes = [](SDL_Texture* t) -> std::size_t {
        Uint32 format = 0;
        int w = 0, h = 0;
        if (!t || SDL_QueryTexture(t, &format, nullptr, &w, &h) != 0) return 0;
        return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
               SDL_BYTESPERPIXEL(format);
    };
    std::size_t sum = 0;
    for (const auto& [name, t] : m_images) sum += bytes(t.texture) + bytes(t.premultiplied);
    for (const auto& [key, t] : m_texts) sum += bytes(t.texture);
    for (SDL_Texture* t : m_circles) sum += bytes(t);
    for (SDL_Texture* t : m_premultipliedCircles) sum += bytes(t);
    return sum;
}

// The given surface is neither changed nor taken over, and a null one gives a null texture.
// Callers may keep a null result, since drawTexture skips it.
SDL_Texture* TreeRenderer::makeTexture(SDL_Surface* surface, bool premultiply) {
    if (!surface) return nullptr;
    SurfacePtr copy;
    if (premultiply) {
        // Premultiplying works on a copy because the store's surface is shared with the ordinary
        // texture, which needs its colours untouched.
        copy.reset(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
        if (!copy) return nullptr;
        SDL_PremultiplyAlpha(copy->w, copy->h, SDL_PIXELFORMAT_ARGB8888, copy->pixels, copy->pitch,
                             SDL_PIXELFORMAT_ARGB8888, copy->pixels, copy->pitch);
        surface = copy.get();
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(m_renderer, surface);
    if (!t) {
        std::fprintf(stderr, "texture failed: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

namespace {

// A backdrop is made of objects unchanged for this many frames, and grows over objects that
// have stood still this much longer: an object that changes every few frames in front of it
// does not make it drawn again every few frames.
constexpr std::uint32_t kSettleFrames = 2, kGrowFrames = 30;
// Below this, copying the backdrop costs as much as drawing what it holds.
constexpr std::size_t kMinBackdrop = 2;

// Folds values into one number in the order they are added. Equal keys are taken to mean an equal
// picture, so the same fields must be added in the same order for each item of a kind.
struct KeyHash {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void add(std::uint64_t v) {
        value ^= v + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2);
        value *= 0x100000001b3ull;
    }
    void add(double v) {
        // The bit pattern is hashed, so any change at all counts. 0.0 and -0.0 differ too, which
        // costs a redraw and never a stale picture.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
    void add(float v) { add(static_cast<double>(v)); }
    void add(int v) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    void add(bool v) { add(static_cast<std::uint64_t>(v)); }
    void add(const std::string& s) {
        add(static_cast<std::uint64_t>(std::hash<std::string>{}(s)));
        add(static_cast<std::uint64_t>(s.size()));
    }
    void add(const Color& c) {
        add(c.r);
        add(c.g);
        add(c.b);
        add(c.a);
    }
};

}  // namespace

void TreeRenderer::collect(Stage& stage) {
    // Text is drawn at the screen's resolution, in steps so that resizing makes few sizes.
    m_textScale = std::clamp(std::round(stage.scale() * 4) / 4, 0.25, 4.0);
    m_items.clear();
    Affine screen{stage.scale(), 0, 0, stage.scale(), stage.offsetX(), stage.offsetY()};
    collectNode(stage.root(), screen, Paint{});
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    // The output size is part of the frame key, so a resize alone already counts as a change.
    KeyHash frame;
    frame.add(w);
    frame.add(h);
    for (const Item& item : m_items) frame.add(item.key);
    m_frameKey = frame.value;
}

// Walks depth first with children in order, so later items lie in front. An invisible or fully
// faded node drops its whole subtree. Groups yield no item but pass on their transform and paint:
// a child of alpha 0.5 in a group of 0.5 is drawn at 0.25. Because each child is faded by itself,
// overlapping children of a faded group show through one another.
void TreeRenderer::collectNode(const DisplayObject& obj, const Affine& parent, const Paint& paint) {
    if (obj.isRemoved() || !obj.isVisible || obj.alpha <= 0) return;
    Paint p;
    p.alpha = paint.alpha * obj.alpha * obj.tint.a;
    if (p.alpha <= 0) return;
    // The tint's own alpha already went into the opacity above, so it is set to 1 here lest it
    // count twice.
    p.tint = {paint.tint.r * obj.tint.r, paint.tint.g * obj.tint.g, paint.tint.b * obj.tint.b, 1};
    // An object's own mode wins unless it is Normal, which means inherit: inside an Add group a
    // Normal child also adds.
    p.blend = obj.blend == BlendMode::Normal ? paint.blend : obj.blend;
    Affine m = parent.then(localTransform(obj));
    if (obj.kind() == DisplayKind::Group) {
        const auto& g = static_cast<const Group&>(obj);
        for (std::size_t i = 0; i < g.numChildren(); ++i) collectNode(g.child(i), m, p);
        return;
    }
    // The key has to cover whatever the draw methods read. A property left out could change while
    // hasChanged says no and the backdrop goes on showing the old picture. Position, scale,
    // rotation and anchor need no entries of their own, as the matrix holds their effect.
    KeyHash k;
    k.add(static_cast<int>(obj.kind()));
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty, p.alpha, obj.width, obj.height}) k.add(v);
    k.add(p.tint);
    k.add(static_cast<int>(p.blend));
    switch (obj.kind()) {
    case DisplayKind::Image: {
        const auto& img = static_cast<const Image&>(obj);
        k.add(static_cast<std::uint64_t>(img.fileHash()));
        k.add(img.flipX);
        for (int v : {img.frame.x, img.frame.y, img.frame.w, img.frame.h}) k.add(v);
        break;
    }
    case DisplayKind::Rect: {
        const auto& rect = static_cast<const Rect&>(obj);
        k.add(rect.fill);
        k.add(rect.gradient);
        k.add(rect.fillRight);
        break;
    }
    case DisplayKind::Circle:
        k.add(static_cast<const Circle&>(obj).fill);
        break;
    case DisplayKind::Text: {
        const TextDef& def = static_cast<const Text&>(obj).def();
        k.add(def.text);
        k.add(def.font);
        k.add(def.size);
        k.add(def.boxWidth);
        k.add(static_cast<int>(def.align));
        k.add(def.color);
        // The text scale decides which texture is used, so a step in it must make the item count
        // as changed.
        k.add(m_textScale);
        break;
    }
    case DisplayKind::Group:
        break;
    }
    m_items.push_back({&obj, m, p, k.value});
}

// Lets a caller skip drawing a frame equal to the last one drawn. It leaves the ages and the drawn
// key alone, so calling it any number of times does not affect how soon items settle.
bool TreeRenderer::hasChanged(Stage& stage) {
    collect(stage);
    return m_frameKey != m_drawnKey;
}

// Counts from the back and stops at the first item that is too young, because a backdrop can hold
// only what lies beneath everything else. With ages 30, 30, 5 and nothing cached the run is 3;
// with 2 already cached it stays 2 until the third reaches 30. The ages must match the current
// items, which draw sees to first.
std::size_t TreeRenderer::settledRun(std::size_t cached) const {
    auto leading = [this](std::uint32_t age) {
        std::size_t n = 0;
        while (n < m_items.size() && m_ages[n] >= age) ++n;
        return n;
    };
    if (cached == 0) return leading(kSettleFrames);
    return std::max(cached, leading(kGrowFrames));
}

// Keys are compared by position, so inserting, removing or reordering an item within the cached
// run makes the backdrop invalid, while changes in front of it do not. The size check comes before
// the loop so that no index passes the end of the items.
bool TreeRenderer::backdropValid() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    if (!m_backdrop || m_backdropKeys.empty() || w != m_backdropW || h != m_backdropH ||
        m_backdropKeys.size() > m_items.size())
        return false;
    for (std::size_t i = 0; i < m_backdropKeys.size(); ++i)
        if (m_items[i].key != m_backdropKeys[i]) return false;
    return true;
}

// Draws the first `count` items into the backdrop texture. The keys are cleared first and filled
// last, so after a failure the list is empty and draw paints every item itself.
void TreeRenderer::buildBackdrop(std::size_t count, int w, int h) {
    m_backdropKeys.clear();
    if (m_backdrop && (m_backdropW != w || m_backdropH != h)) {
        SDL_DestroyTexture(m_backdrop);
        m_backdrop = nullptr;
    }
    if (!m_backdrop) {
        // The headless target's format, so blending into it rounds as blending into that.
        m_backdrop =
            SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!m_backdrop) {
            // Zero is final: draw asks SDL about support only while the value is negative, so a
            // failure here is not tried again each frame.
            m_backdropSupport = 0;
            return;
        }
        m_backdropW = w;
        m_backdropH = h;
        // The texture matches the output pixel for pixel and is opaque, so it is copied without
        // filtering or blending.
        SDL_SetTextureScaleMode(m_backdrop, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(m_backdrop, SDL_BLENDMODE_NONE);
    }
    // The caller may have a target of its own set, so it is remembered and put back on the failure
    // path as well.
    SDL_Texture* target = SDL_GetRenderTarget(m_renderer);
    if (SDL_SetRenderTarget(m_renderer, m_backdrop) != 0) {
        m_backdropSupport = 0;
        SDL_SetRenderTarget(m_renderer, target);
        return;
    }
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    // The same opaque black that draw clears with, so items blend here as they would on a freshly
    // cleared screen.
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    for (std::size_t i = 0; i < count; ++i) drawItem(m_items[i]);
    SDL_SetRenderTarget(m_renderer, target);
    for (std::size_t i = 0; i < count; ++i) m_backdropKeys.push_back(m_items[i].key);
}

// The order matters: the frame number rises before any text is stamped with it, ages are settled
// before the backdrop is chosen, and texts are evicted once everything has been drawn or kept.
void TreeRenderer::draw(Stage& stage) {
    ++m_frame;
    collect(stage);
    m_ages.resize(m_items.size(), 0);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // Items are matched by place in the list, so one inserted at the back shifts the rest and
        // generally restarts their ages.
        const bool same = i < m_lastKeys.size() && m_lastKeys[i] == m_items[i].key;
        // An item whose key last changed in draw 10 has age 0 there, 1 in draw 11 and 2 in draw
        // 12, when it may enter a first backdrop. The cap stops the counter from wrapping; no test
        // asks for more.
        m_ages[i] = same ? std::min(m_ages[i] + 1, kGrowFrames) : 0;
    }
    // Stored only after the ages are worked out, since the loop above compares with the previous
    // draw's keys.
    m_lastKeys.resize(m_items.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) m_lastKeys[i] = m_items[i].key;

    if (m_backdropSupport < 0) m_backdropSupport = SDL_RenderTargetSupported(m_renderer) ? 1 : 0;
    if (!backdropValid()) m_backdropKeys.clear();
    std::size_t cached = m_backdropKeys.size();
    if (m_backdropSupport == 1) {
        const std::size_t run = settledRun(cached);
        // Drawn again only when the run grows. An invalid backdrop was emptied above, so it counts
        // as 0 and any run of two or more rebuilds it.
        if (run > cached && run >= kMinBackdrop) {
            int w = 0, h = 0;
            // A window with no size yet (or minimised) has no backdrop to hold.
            if (SDL_GetRendererOutputSize(m_renderer, &w, &h) == 0 && w > 0 && h > 0)
                buildBackdrop(run, w, h);
            // Read again because a failed build leaves no keys, which sends the code below down
            // the path that clears and draws everything.
            cached = m_backdropKeys.size();
        }
    }
    if (cached > 0) {
        // Covers the whole target, bars included, so there is nothing to clear.
        SDL_RenderCopy(m_renderer, m_backdrop, nullptr, nullptr);
        for (std::size_t i = 0; i < cached; ++i)
            if (m_items[i].obj->kind() == DisplayKind::Text)
                keepText(static_cast<const Text&>(*m_items[i].obj));
    } else {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
        SDL_RenderClear(m_renderer);
    }
    for (std::size_t i = cached; i < m_items.size(); ++i) drawItem(m_items[i]);
    m_backdropUsed = cached;
    m_drawnKey = m_frameKey;
    evictTexts();
    if (m_soft) m_soft->endFrame();
}

// The kind decides the cast, so kind() and the real class must agree. Groups never reach the list;
// their case only completes the switch.
void TreeRenderer::drawItem(const Item& item) {
    switch (item.obj->kind()) {
    case DisplayKind::Image:
        drawImage(static_cast<const Image&>(*item.obj), item.m, item.paint);
        break;
    case DisplayKind::Rect:
        drawRect(static_cast<const Rect&>(*item.obj), item.m, item.paint);
        break;
    case DisplayKind::Circle:
        drawCircle(static_cast<const Circle&>(*item.obj), item.m, item.paint);
        break;
    case DisplayKind::Text:
        drawText(static_cast<const Text&>(*item.obj), item.m, item.paint);
        break;
    case DisplayKind::Group:
        break;
    }
}

// Tries the custom mode on a one-pixel texture and remembers the answer; a negative value means
// not asked yet. A probe that cannot be created counts as no.
bool TreeRenderer::screenSupported() {
    if (m_screenSupport < 0) {
        SDL_Texture* probe =
            SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
        m_screenSupport = probe && SDL_SetTextureBlendMode(probe, screenBlend()) == 0;
        if (probe) SDL_DestroyTexture(probe);
    }
    return m_screenSupport == 1;
}

// Screen blending needs premultiplied pixels; callers pass Add instead where the renderer has
// no custom modes (the software renderer) or no premultiplied texture exists.
void TreeRenderer::setTextureBlend(SDL_Texture* tex, BlendMode blend, bool opaque, Rgba& mod) {
    // A renderer without multiplying draws normally rather than not at all.
    if (SDL_SetTextureBlendMode(tex, sdlBlend(blend, opaque && mod.a == 255)) != 0)
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // The screen mode ignores the source's alpha, so opacity must be carried by the colour. `mod`
    // is a reference: the caller sees the darkened colour and must set its colour mod after this
    // call.
    if (blend == BlendMode::Screen) premultiply(mod.r, mod.g, mod.b, mod.a);
}

// The counterpart for fills without a texture. It may darken `color` in place, so it has to run
// before the colour is handed to SDL.
void TreeRenderer::setDrawBlend(BlendMode blend, Rgba& color) {
    if (blend == BlendMode::Screen && !screenSupported()) blend = BlendMode::Add;
    if (SDL_SetRenderDrawBlendMode(m_renderer, sdlBlend(blend, color.a == 255)) != 0)
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    if (blend == BlendMode::Screen) premultiply(color.r, color.g, color.b, color.a);
}

// True means the copy was made; false means the caller must make it through SDL. It declines while
// a render target is set, because the pixels written are those of the software target and backdrop
// items would land on the screen instead.
bool TreeRenderer::drawSoftly(SDL_Texture* tex, const Source& source, const SDL_Rect* src,
                              const SDL_FRect& dst, double angle, int flip, bool rotated) {
    SDL_Surface* from = source.surface;
    if (!m_softTarget || !from || from->format->format != SDL_PIXELFORMAT_ARGB8888 ||
        SDL_MUSTLOCK(from) || SDL_GetRenderTarget(m_renderer))
        return false;
    // Blend mode and colour mods are read back from the texture, so drawTexture must have set
    // them. Reading the mode back also picks up the fallback used when SDL refused one; custom
    // modes end in the default case.
    SDL_BlendMode mode = SDL_BLENDMODE_INVALID;
    soft::Paint paint;
    SDL_GetTextureBlendMode(tex, &mode);
    switch (mode) {
    case SDL_BLENDMODE_NONE:
        paint.blend = soft::Blend::None;
        break;
    case SDL_BLENDMODE_BLEND:
        paint.blend = soft::Blend::Blend;
        break;
    case SDL_BLENDMODE_ADD:
        paint.blend = soft::Blend::Add;
        break;
    case SDL_BLENDMODE_MOD:
        paint.blend = soft::Blend::Mod;
        break;
    case SDL_BLENDMODE_MUL:
        paint.blend = soft::Blend::Mul;
        break;
    default:
        return false;
    }
    SDL_GetTextureColorMod(tex, &paint.r, &paint.g, &paint.b);
    SDL_GetTextureAlphaMod(tex, &paint.a);
    // Pitches are in bytes, and dividing by 4 turns them into 32-bit pixels per row.
    const soft::Pixels pixels{static_cast<const std::uint32_t*>(from->pixels), from->w, from->h,
                              from->pitch / 4, source.id};
    soft::Canvas canvas{static_cast<std::uint32_t*>(m_softTarget->pixels), m_softTarget->w,
                        m_softTarget->h, m_softTarget->pitch / 4};
    const soft::IntRect part =
        src ? soft::IntRect{src->x, src->y, src->w, src->h} : soft::IntRect{};
    const soft::CopyDef def{.src = src ? &part : nullptr,
                            .x = dst.x,
                            .y = dst.y,
                            .w = dst.w,
                            .h = dst.h,
                            .angle = angle,
                            .flipX = (flip & SDL_FLIP_HORIZONTAL) != 0,
                            .flipY = (flip & SDL_FLIP_VERTICAL) != 0,
                            .rotated = rotated};
    // What SDL has queued lies beneath this copy.
    SDL_RenderFlush(m_renderer);
    return m_soft->copy(pixels, def, paint, canvas);
}

// Splits the matrix into scale, mirroring and rotation, which SDL's copy calls can express, and
// turns to triangles when it cannot be split so. `mod` is taken by value because screen blending
// may darken it.
void TreeRenderer::drawTexture(SDL_Texture* tex, const Source& source, double w, double h,
                               const Affine& m, Rgba mod, BlendMode blend, bool opaque, bool flipX,
                               const SDL_Rect* src) {
    if (!tex || w <= 0 || h <= 0) return;
    // The lengths of the matrix's columns are the drawn lengths of one unit along the object's own
    // axes. Anything thinner than a thousandth of a pixel is dropped.
    double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (sx * w < 1e-3 || sy * h < 1e-3) return;
    setTextureBlend(tex, blend, opaque, mod);
    SDL_SetTextureColorMod(tex, mod.r, mod.g, mod.b);
    SDL_SetTextureAlphaMod(tex, mod.a);

    // The columns' dot product is zero while the axes still meet at a right angle. A child turned
    // by 45 degrees in a parent scaled 2 by 1 gives -2 + 0.5 = -1.5, which is a skew. The
    // tolerance grows with the scales, so large objects are not taken for skewed ones.
    double dot = m.a * m.c + m.b * m.d;
    if (std::fabs(dot) > 1e-6 * sx * sy) {
        // Skewed by a rotated parent with uneven scale: only triangles can show it.
        const double lx[4] = {0, w, w, 0}, ly[4] = {0, 0, h, h};
        float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
        int tw = 0, th = 0;
        if (src && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0 && tw > 0 && th > 0) {
            // Triangles take texture positions as fractions: a frame 64 wide at x 64 in a texture
            // of 256 runs from 0.25 to 0.5.
            u0 = static_cast<float>(src->x) / tw;
            u1 = static_cast<float>(src->x + src->w) / tw;
            v0 = static_cast<float>(src->y) / th;
            v1 = static_cast<float>(src->y + src->h) / th;
        }
        const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
        SDL_Vertex verts[4];
        for (int i = 0; i < 4; ++i) {
            verts[i].position = {static_cast<float>(m.a * lx[i] + m.c * ly[i] + m.tx),
                                 static_cast<float>(m.b * lx[i] + m.d * ly[i] + m.ty)};
            // SDL ignores the texture's colour and alpha mods when drawing geometry, so each
            // corner carries them.
            verts[i].color = {mod.r, mod.g, mod.b, mod.a};
            verts[i].tex_coord = {flipX ? u0 + u1 - u[i] : u[i], v[i]};
        }
        const int indices[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(m_renderer, tex, verts, 4, indices, 6);
        return;
    }

    // A rotation after a scale along the object's own axes, possibly mirrored.
    double angle = std::atan2(m.b, m.a);
    int flip = SDL_FLIP_NONE;
    // A negative determinant means one axis is mirrored. With xScale -1 and no rotation the angle
    // comes out as a half turn; taking it back to 0 with a horizontal flip lets the image use the
    // upright, pixel-snapped path. With yScale -1 the angle is already 0 and the flip is vertical.
    if (m.a * m.d - m.b * m.c < 0) {
        // Mirrored: flipped vertically at this angle, or horizontally at it plus a half turn.
        if (std::fabs(angle) > kPi / 2) {
            angle = std::atan2(-m.b, -m.a);
            flip = SDL_FLIP_HORIZONTAL;
        } else {
            flip = SDL_FLIP_VERTICAL;
        }
    }
    // Toggled rather than set, so an image's own flip cancels a horizontal mirroring from its
    // scale.
    if (flipX) flip ^= SDL_FLIP_HORIZONTAL;
    double deg = angle * 180.0 / kPi;
    if (std::fabs(deg) < 1e-4) deg = 0;
    // SDL turns a copy about the middle of its rectangle, so the rectangle is built around the
    // transformed centre. With a = 2, w = 100 and tx = 10 the centre is at 110 and the unrotated
    // box runs from 10 to 210.
    double cx = m.a * w / 2 + m.c * h / 2 + m.tx, cy = m.b * w / 2 + m.d * h / 2 + m.ty;
    double dw = sx * w, dh = sy * h;
    if (deg == 0) {
        SDL_FRect dst = snappedRect(cx - dw / 2, cy - dh / 2, cx + dw / 2, cy + dh / 2);
        // The last argument is true whenever SDL would need its Ex call. Only upright copies are
        // snapped to whole pixels; rotated ones keep their fractions, so they turn smoothly.
        if (drawSoftly(tex, source, src, dst, 0, flip, flip != SDL_FLIP_NONE)) return;
        if (flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(m_renderer, tex, src, &dst);
        else
            SDL_RenderCopyExF(m_renderer, tex, src, &dst, 0, nullptr,
                              static_cast<SDL_RendererFlip>(flip));
        return;
    }
    SDL_FRect dst = {static_cast<float>(cx - dw / 2), static_cast<float>(cy - dh / 2),
                     static_cast<float>(dw), static_cast<float>(dh)};
    if (drawSoftly(tex, source, src, dst, deg, flip, true)) return;
    SDL_RenderCopyExF(m_renderer, tex, src, &dst, deg, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
}

void TreeRenderer::drawImage(const Image& img, const Affine& m, const Paint& p) {
    // Nothing to blend: faded to less than one step of opacity, or wholly off the screen.
    // Particles spend much of their lives like this.
    if (toByte(p.alpha) == 0) return;
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &outW, &outH) == 0) {
        // Starts from the corner at the local origin and widens over the other three, which gives
        // the upright bounds of a rotated or mirrored image too.
        double xMin = m.tx, xMax = m.tx, yMin = m.ty, yMax = m.ty;
        for (const auto& [lx, ly] : {std::pair{img.width, 0.0}, std::pair{0.0, img.height},
                                     std::pair{img.width, img.height}}) {
            const double x = m.a * lx + m.c * ly + m.tx, y = m.b * lx + m.d * ly + m.ty;
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
        if (xMax < 0 || yMax < 0 || xMin > outW || yMin > outH) return;
    }
    auto it = m_images.find(img.file());
    if (it == m_images.end()) {
        ImageTexture t;
        t.texture = makeTexture(m_assets.image(img.file()));
        t.opaque = m_assets.isOpaque(img.file());
        // The source refers to the store's own pixels, which live as long as the store and are not
        // freed here.
        t.source = newSource(m_assets.image(img.file()));
        it = m_images.emplace(img.file(), t).first;
    }
    ImageTexture& t = it->second;
    SDL_Texture* tex = t.texture;
    BlendMode blend = p.blend;
    if (blend == BlendMode::Screen) {
        if (screenSupported()) {
            // The premultiplied twin is made only once an image is drawn with screen blending, so
            // other images do not pay for a second texture.
            if (!t.premultiplied) t.premultiplied = makeTexture(m_assets.image(img.file()), true);
            tex = t.premultiplied;
        } else {
            blend = BlendMode::Add;
        }
    }
    Rgba mod{toByte(p.tint.r), toByte(p.tint.g), toByte(p.tint.b), toByte(p.alpha)};
    const Image::Frame& f = img.frame;
    const SDL_Rect src{f.x, f.y, f.w, f.h};
    // The premultiplied pixels are SDL's alone; the software renderer never asks for them.
    const Source source = tex == t.texture ? t.source : Source{};
    // A frame without a positive width and height stands for the whole image.
    drawTexture(tex, source, img.width, img.height, m, mod, blend, t.opaque, img.flipX,
                f.w > 0 && f.h > 0 ? &src : nullptr);
}

// Solid upright rectangles become a pixel-snapped fill; gradients and rotated or skewed ones
// become two triangles at fractional positions.
void TreeRenderer::drawRect(const Rect& rect, const Affine& m, const Paint& p) {
    double w = rect.width, h = rect.height;
    if (w <= 0 || h <= 0) return;
    auto colour = [&](const Color& c) {
        return Rgba{toByte(c.r * p.tint.r), toByte(c.g * p.tint.g), toByte(c.b * p.tint.b),
                    toByte(c.a * p.alpha)};
    };
    Rgba left = colour(rect.fill);
    Rgba right = rect.gradient ? colour(rect.fillRight) : left;
    if (left.a == 0 && right.a == 0) return;

    if (!rect.gradient && nearZero(m.b) && nearZero(m.c)) {
        setDrawBlend(p.blend, left);
        SDL_SetRenderDrawColor(m_renderer, left.r, left.g, left.b, left.a);
        SDL_FRect dst = snappedRect(m.tx, m.ty, m.a * w + m.tx, m.d * h + m.ty);
        SDL_RenderFillRectF(m_renderer, &dst);
        return;
    }
    // The draw blend mode applies to untextured triangles; a gradient is never opaque here so
    // its two ends blend alike.
    Rgba probe = left;
    // The lower opacity picks the mode: ends of 255 and 128 give 128, so blending stays on for the
    // half-clear side. It is off only if both ends are 255.
    probe.a = std::min(left.a, right.a);
    setDrawBlend(p.blend, probe);
    if (p.blend == BlendMode::Screen) {
        premultiply(left.r, left.g, left.b, left.a);
        premultiply(right.r, right.g, right.b, right.a);
    }
    const double lx[4] = {0, w, w, 0}, ly[4] = {0, 0, h, h};
    SDL_Vertex verts[4];
    for (int i = 0; i < 4; ++i) {
        // Corners on the local right edge take the second colour and SDL interpolates between
        // them, so the gradient turns and mirrors with the object.
        const Rgba& c = lx[i] > 0 ? right : left;
        verts[i].position = {static_cast<float>(m.a * lx[i] + m.c * ly[i] + m.tx),
                             static_cast<float>(m.b * lx[i] + m.d * ly[i] + m.ty)};
        verts[i].color = {c.r, c.g, c.b, c.a};
        verts[i].tex_coord = {0, 0};
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_renderer, nullptr, verts, 4, indices, 6);
}

// A diameter of 40 passes 16 and 32 and stops at 64; above 512 the largest is stretched. The
// result may be null when the texture could not be made, and then the next call tries again.
SDL_Texture* TreeRenderer::circleTexture(double diameterPx, bool premultiplied, Source& source) {
    int level = 0;
    while (level < kCircleLevels - 1 && (kCircleSmallest << level) < diameterPx) ++level;
    auto& cache = premultiplied ? m_premultipliedCircles : m_circles;
    const auto at = static_cast<std::size_t>(level);
    SDL_Texture*& t = cache[at];
    if (!t) {
        SurfacePtr s(makeCircle(kCircleSmallest << level));
        t = makeTexture(s.get(), premultiplied);
        // The pixels are kept only when direct copies may need them; release hands them to the
        // table, which the destructor frees. Otherwise the surface goes at the end of this block.
        if (m_softTarget && !premultiplied && !m_circleSources[at].surface)
            m_circleSources[at] = newSource(s.release());
    }
    source = premultiplied ? Source{} : m_circleSources[at];
    return t;
}

void TreeRenderer::drawCircle(const Circle& circle, const Affine& m, const Paint& p) {
    // The longer drawn axis picks the texture, so an ellipse is not blurred along it.
    double drawn =
        std::max(std::hypot(m.a, m.b) * circle.width, std::hypot(m.c, m.d) * circle.height);
    Rgba mod{toByte(circle.fill.r * p.tint.r), toByte(circle.fill.g * p.tint.g),
             toByte(circle.fill.b * p.tint.b), toByte(circle.fill.a * p.alpha)};
    if (mod.a == 0) return;
    BlendMode blend = p.blend;
    if (blend == BlendMode::Screen && !screenSupported()) blend = BlendMode::Add;
    Source source;
    SDL_Texture* tex = circleTexture(drawn, blend == BlendMode::Screen, source);
    drawTexture(tex, source, circle.width, circle.height, m, mod, blend, false, false);
}

void TreeRenderer::drawText(const Text& text, const Affine& m, const Paint& p) {
    const TextDef& def = text.def();
    if (def.text.empty()) return;
    auto it = m_texts.find(textKey(def));
    if (it == m_texts.end()) {
        TextImage img = m_assets.renderText(def, m_textScale);
        TextTexture t;
        t.texture = makeTexture(img.surface.get());
        t.w = img.w;
        t.h = img.h;
        t.top = img.top;
        // Released only after the texture has been made from it; from here on evictTexts or the
        // destructor frees the surface.
        if (m_softTarget) t.source = newSource(img.surface.release());
        // textKey left its result in m_key, so the key is not built a second time.
        it = m_texts.emplace(m_key, t).first;
    }
    // Stamped before the opacity test below, so a text faded to nothing for a while keeps its
    // texture.
    it->second.frame = m_frame;
    // Drawn white and tinted, so a change of colour needs no new texture.
    Rgba mod{toByte(def.color.r * p.tint.r), toByte(def.color.g * p.tint.g),
             toByte(def.color.b * p.tint.b), toByte(def.color.a * p.alpha)};
    if (mod.a == 0) return;
    // Text pixels are not premultiplied: screen blending adds them.
    BlendMode blend = p.blend == BlendMode::Screen ? BlendMode::Add : p.blend;
    // The image starts above the text's box, so it is moved by `top` in local units before the
    // object's transform: -3 at scale 2 lifts it by 6 pixels.
    const Affine atTop = m.then(Affine{.ty = it->second.top});
    drawTexture(it->second.texture, it->second.source, it->second.w, it->second.h, atTop, mod,
                blend, false, false);
}

// Joins what shapes the glyphs, leaving out the colour. The separators keep neighbouring fields
// from running together, as \"ab\" with \"c\" and \"a\" with \"bc\" would. The result is a shared
// buffer that the next call overwrites.
const std::string& TreeRenderer::textKey(const TextDef& def) {
    char params[96];
    std::snprintf(params, sizeof params, "\x1f%g\x1f%g\x1f%d\x1f%g", def.size, def.boxWidth,
                  static_cast<int>(def.align), m_textScale);
    m_key.clear();
    m_key.append(def.text).append("\x1f").append(def.font).append(params);
    return m_key;
}

void TreeRenderer::keepText(const Text& text) {
    // A text in the backdrop keeps its texture for when the backdrop is drawn again.
    if (text.def().text.empty()) return;
    auto it = m_texts.find(textKey(text.def()));
    if (it != m_texts.end()) it->second.frame = m_frame;
}

// Drops each text neither drawn nor kept in this frame, so it must run after both. A text hidden
// for a single drawn frame is rendered anew when it returns. Going on from erase's result keeps
// the loop valid after a removal.
void TreeRenderer::evictTexts() {
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (it->second.frame != m_frame) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            SDL_FreeSurface(it->second.source.surface);
            it = m_texts.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform
