/*
 * Draws a stage into an in-memory SDL surface with the software renderer and saves frames as PNGs.
 * Surface, renderer and tree renderer are built together by the first draw, kept for later frames
 * and dropped together once the stage's screen size differs from the surface's. A shot is one
 * drawFrame() passed to savePng(), which writePng() shares for raw pixels.
 */
#include "headless_app.h"

#include "platform/objects_json.h"
#include "platform/sdl/asset_store.h"
#include "platform/sdl/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>

namespace platform {

HeadlessApp::HeadlessApp(Stage& stage, AssetStore& assets) : m_stage(stage), m_assets(assets) {}

HeadlessApp::~HeadlessApp() {
    releaseTarget();
}

// The renderer draws into the surface, so it is destroyed before the surface is freed. Nulling
// both pointers makes a second call harmless and lets ensureTarget() build anew.
void HeadlessApp::releaseTarget() {
    m_tree.reset();  // its textures belong to the renderer
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_surface) SDL_FreeSurface(m_surface);
    m_renderer = nullptr;
    m_surface = nullptr;
}

void HeadlessApp::setScreenSize(int w, int h) {
    m_stage.setScreenSize(w, h);
    // Compares with the size the stage reports, not with w and h; while that stays the same, the
    // target and its textures are kept.
    if (m_surface &&
        (m_surface->w != m_stage.screenWidth() || m_surface->h != m_stage.screenHeight()))
        releaseTarget();
}

void HeadlessApp::ensureTarget() {
    // Checked here too, since the stage can be resized without going through setScreenSize().
    if (m_surface &&
        (m_surface->w != m_stage.screenWidth() || m_surface->h != m_stage.screenHeight()))
        releaseTarget();
    if (m_renderer) return;
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, m_stage.screenWidth(), m_stage.screenHeight(), 32,
                                               SDL_PIXELFORMAT_ARGB8888);
    if (!m_surface) {
        std::fprintf(stderr, "screen surface failed: %s\n", SDL_GetError());
        return;
    }
    m_renderer = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_renderer) {
        std::fprintf(stderr, "software renderer failed: %s\n", SDL_GetError());
        // Frees the surface as well, so that the next draw starts from nothing.
        releaseTarget();
        return;
    }
    m_tree = std::make_unique<TreeRenderer>(m_renderer, m_assets);
    m_tree->setSoftwareTarget(m_surface);
}

SDL_Surface* HeadlessApp::drawFrame() {
    ensureTarget();
    if (!m_tree) return nullptr;
    m_tree->draw(m_stage);
    // SDL may queue draw calls; the surface holds the whole frame only after the flush.
    SDL_RenderFlush(m_renderer);
    return m_surface;
}

namespace {

// IMG_SavePNG drops the result of closing the file, where a full disk shows itself once the
// buffered bytes go out: the close is checked here, so a shot that did not land fails.
bool savePng(SDL_Surface* surface, const std::string& file) {
    SDL_RWops* out = SDL_RWFromFile(file.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), SDL_GetError());
        return false;
    }
    // The 0 leaves the stream open, so the close below happens once and its result can be seen.
    const bool saved = IMG_SavePNG_RW(surface, out, 0) == 0;
    if (!saved) std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), IMG_GetError());
    const bool closed = SDL_RWclose(out) == 0;
    if (saved && !closed)
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), SDL_GetError());
    return saved && closed;
}

}  // namespace

bool HeadlessApp::shot(const std::string& file) {
    SDL_Surface* frame = drawFrame();
    return frame && savePng(frame, file);
}

bool writePng(const std::string& file, int w, int h, const std::vector<std::uint32_t>& argb) {
    // Widened before multiplying, so the product cannot overflow an int: 3 by 2 needs exactly 6
    // pixels.
    if (w <= 0 || h <= 0 ||
        argb.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        return false;
    // The surface only borrows the pixels; IMG_SavePNG reads them before it goes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(argb.data()), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    const bool ok = savePng(surface, file);
    SDL_FreeSurface(surface);
    return ok;
}

Json HeadlessApp::objects() const {
    return visibleObjects(m_stage);
}

// Falls back to 0 when a resize drops the target, until the next draw.
std::size_t HeadlessApp::textureBytes() const {
    return m_tree ? m_tree->textureBytes() : 0;
}

}  // namespace platform
