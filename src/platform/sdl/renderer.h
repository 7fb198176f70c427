#pragma once
// Draws the display tree into an SDL renderer: a window's or a software renderer on a surface.
#include "platform/display.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_FRect;

namespace platform {

class AssetStore;
namespace soft {
class Blitter;
}

class TreeRenderer {
public:
    /// Neither the renderer nor the store is owned; both must outlive this object, which owns
    /// the textures it makes for that renderer.
    TreeRenderer(SDL_Renderer* renderer, AssetStore& assets);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    /// Clears the target black and draws the stage's visible objects back to front, mapped to
    /// the screen by the stage's letter-boxing. The stage's screen size should be the target's.
    /// Text textures not used by this frame are freed at its end.
    ///
    /// The longest run of objects from the back that has not changed for a few frames is kept
    /// drawn in a texture of the target's size (the backdrop) and copied in one piece; it is
    /// drawn again when anything in it changes. It is drawn onto the same black as the target,
    /// so the pixels are those of drawing each object.
    void draw(Stage& stage);

    /// False when drawing the stage now would give the pixels the last `draw` gave: nothing
    /// drawn has changed since, nor the target's size.
    bool hasChanged(Stage& stage);

    /// The surface a software renderer draws on (the renderer given to the constructor must be
    /// one made for it, and the surface must outlive this object). Texture copies onto it are
    /// then drawn here rather than by SDL, giving the same bytes without SDL's temporary
    /// surfaces; what is not reproduced here is still left to SDL. Null: SDL draws everything.
    void setSoftwareTarget(SDL_Surface* target);

    /// The backdrop's pixels are lost (the renderer's targets were reset): it is drawn afresh.
    void forgetBackdrop() { m_backdropKeys.clear(); }

    /// Objects the last frame took from the backdrop rather than drawing them.
    std::size_t backdropCount() const { return m_backdropUsed; }

    /// Text textures kept from the last frame.
    std::size_t cachedTextCount() const { return m_texts.size(); }
    /// Bytes of every texture this renderer holds now: images, texts and circles.
    std::size_t textureBytes() const;

    /// Local content to screen pixels: x' = a x + c y + tx; y' = b x + d y + ty.
    struct Affine {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        Affine then(const Affine& inner) const;
    };

private:
    struct Paint {
        double alpha = 1;
        Color tint;
        BlendMode blend = BlendMode::Normal;
    };
    struct Rgba {
        std::uint8_t r = 255, g = 255, b = 255, a = 255;
    };
    // The pixels a texture was made from, for drawing it without SDL; `id` stays unique for
    // as long as the pixels live.
    struct Source {
        SDL_Surface* surface = nullptr;
        std::uint64_t id = 0;
    };
    struct ImageTexture {
        SDL_Texture* texture = nullptr;
        SDL_Texture* premultiplied = nullptr;  // for screen blending, made when first needed
        bool opaque = false;
        Source source;  // the store's
    };
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        double w = 0, h = 0, top = 0;
        std::uint64_t frame = 0;
        Source source;  // owned, kept only with a software target
    };

    // A visible object to draw with its place and paint, and a key of everything that
    // decides its pixels.
    struct Item {
        const DisplayObject* obj = nullptr;
        Affine m;
        Paint paint;
        std::uint64_t key = 0;
    };

    void collect(Stage& stage);
    void collectNode(const DisplayObject& obj, const Affine& parent, const Paint& paint);
    void drawItem(const Item& item);
    std::size_t settledRun(std::size_t cached) const;
    bool backdropValid() const;
    void buildBackdrop(std::size_t count, int w, int h);
    void keepText(const Text& text);
    const std::string& textKey(const TextDef& def);
    void drawImage(const Image& img, const Affine& m, const Paint& p);
    void drawRect(const Rect& rect, const Affine& m, const Paint& p);
    void drawCircle(const Circle& circle, const Affine& m, const Paint& p);
    void drawText(const Text& text, const Affine& m, const Paint& p);
    void drawTexture(SDL_Texture* tex, const Source& source, double w, double h, const Affine& m,
                     Rgba mod, BlendMode blend, bool opaque, bool flipX,
                     const SDL_Rect* src = nullptr);
    bool drawSoftly(SDL_Texture* tex, const Source& source, const SDL_Rect* src,
                    const SDL_FRect& dst, double angle, int flip, bool rotated);
    Source newSource(SDL_Surface* surface) { return {surface, ++m_lastSourceId}; }
    void setTextureBlend(SDL_Texture* tex, BlendMode blend, bool opaque, Rgba& mod);
    void setDrawBlend(BlendMode blend, Rgba& color);
    bool screenSupported();
    SDL_Texture* circleTexture(double diameterPx, bool premultiplied, Source& source);
    SDL_Texture* makeTexture(SDL_Surface* surface, bool premultiply = false);
    void evictTexts();

    SDL_Renderer* m_renderer;
    AssetStore& m_assets;
    std::unordered_map<std::string, ImageTexture> m_images;
    std::unordered_map<std::string, TextTexture> m_texts;
    std::vector<SDL_Texture*> m_circles;  // by size level, made when first needed
    std::vector<SDL_Texture*> m_premultipliedCircles;
    std::vector<Source> m_circleSources;  // owned, kept only with a software target
    int m_screenSupport = -1;             // unknown until first asked
    std::uint64_t m_frame = 0;
    double m_textScale = 1;
    std::string m_key;  // reused for text cache keys

    std::vector<Item> m_items;  // this frame's, back to front
    std::uint64_t m_frameKey = 0, m_drawnKey = 0;
    std::vector<std::uint64_t> m_lastKeys;  // the last frame's item keys
    std::vector<std::uint32_t> m_ages;      // frames each item has kept its key at its place
    SDL_Texture* m_backdrop = nullptr;
    std::vector<std::uint64_t> m_backdropKeys;  // the items drawn in it
    int m_backdropW = 0, m_backdropH = 0;
    int m_backdropSupport = -1;  // unknown until first asked
    std::size_t m_backdropUsed = 0;

    SDL_Surface* m_softTarget = nullptr;
    std::unique_ptr<soft::Blitter> m_soft;
    std::uint64_t m_lastSourceId = 0;
};

}  // namespace platform
