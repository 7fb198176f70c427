#pragma once
// The headless display: no window, frames drawn by the software renderer on request.
#include "platform/display.h"
#include "platform/json.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;

namespace platform {

class AssetStore;
class TreeRenderer;

/// Draws a stage into an off-screen surface. The stage and the store are not owned and must
/// outlive the app. Needs no video driver and no display.
class HeadlessApp {
public:
    HeadlessApp(Stage& stage, AssetStore& assets);
    ~HeadlessApp();
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    /// The screen in pixels (default 960 by 540): sets the stage's letter-boxing and the size of
    /// later shots.
    void setScreenSize(int w, int h);

    /// Draws the current frame and writes it as a PNG; false (reported on stderr) when the file
    /// cannot be written.
    bool shot(const std::string& file);
    /// Draws the current frame and returns it; the surface belongs to the app and stays valid
    /// until the next draw or resize.
    SDL_Surface* drawFrame();

    /// Every visible display object, back to front, as the driver's `objects` lists them.
    Json objects() const;
    /// Bytes of the textures the renderer holds: 0 until the first frame is drawn.
    std::size_t textureBytes() const;

private:
    void ensureTarget();
    void releaseTarget();

    Stage& m_stage;
    AssetStore& m_assets;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    std::unique_ptr<TreeRenderer> m_tree;
};

/// Writes `argb` (w × h pixels, 0xAARRGGBB, rows top first) as a PNG; false when it cannot.
bool writePng(const std::string& file, int w, int h, const std::vector<std::uint32_t>& argb);

}  // namespace platform
