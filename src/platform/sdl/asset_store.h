#pragma once
// Images and fonts from the assets folder, each loaded once, and the one text layout that both
// measuring and drawing use, so a text's measured box is the box it is drawn in.
#include "platform/display.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct SDL_Surface;
struct _TTF_Font;

namespace platform {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// A text broken into lines, in canvas units at the text's own size.
struct TextLayout {
    std::vector<std::string> lines;
    std::vector<double> lineWidths;
    double width = 0;   // the box width when one is given, else the widest line
    double height = 0;  // headroom + lines × line skip
    double lineSkip = 0;
    /// Room above the first line for marks that stand above the font's declared ascent (the
    /// dots of Ä, Ö, Ü in some fonts), so they stay inside the box.
    double headroom = 0;
    double ascent = 0;
    /// Baseline of line i, down from the box's top.
    double baseline(std::size_t i) const {
        return headroom + ascent + static_cast<double>(i) * lineSkip;
    }
    /// Left edge of line i inside the box for an alignment.
    double lineX(std::size_t i, Align align) const;
};

/// A text drawn white on transparent pixels, to be tinted by the renderer. Its pixels cover
/// (0, top) to (w, top + h) in the text's local canvas units: the laid-out box, a little larger
/// where glyphs overhang it, with a transparent row above and below so that no ink is cut
/// (`top` is negative by that margin).
struct TextImage {
    SurfacePtr surface;
    double w = 0, h = 0;
    double top = 0;
};

/// Resolves file names under the assets folder. Missing assets are reported once each on stderr
/// and replaced, so the game goes on: images by a magenta and black checker of 64 by 64, fonts by
/// a system font (or, with none at all, by estimated sizes and nothing drawn).
class AssetStore : public Measurer {
public:
    explicit AssetStore(std::string assetsDir);
    ~AssetStore() override;
    AssetStore(const AssetStore&) = delete;
    AssetStore& operator=(const AssetStore&) = delete;

    const std::string& assetsDir() const { return m_dir; }

    Size imageSize(const std::string& file) override;
    Size textSize(const std::string& text, const std::string& font, double size,
                  double boxWidth) override;

    /// The image's pixels in ARGB8888, loaded on first use; the placeholder for a missing or broken
    /// file. Owned by the store for its whole life.
    SDL_Surface* image(const std::string& file);
    /// True when the file could not be loaded and the placeholder stands in for it.
    bool isMissing(const std::string& file);
    /// True when no pixel of the image is transparent, so it can be copied without blending.
    bool isOpaque(const std::string& file);

    /// Off: sizes come from the image's header and pixels are decoded when first drawn (the
    /// headless driver, which mostly never draws). On (the default): measuring decodes, so a
    /// preload really loads.
    void setDecodeOnMeasure(bool on) { m_decodeOnMeasure = on; }

    /// A font at a whole pixel size, or nullptr when neither it nor a fallback loads. Owned by
    /// the store.
    _TTF_Font* font(const std::string& name, int pixelSize);

    TextLayout layoutText(const std::string& text, const std::string& font, double size,
                          double boxWidth);
    /// Draws a text as `layoutText` lays it out, at `scale` pixels per canvas unit (sharper text
    /// on large screens). An empty surface when there is nothing to draw.
    TextImage renderText(const TextDef& def, double scale);

private:
    struct ImageEntry {
        SDL_Surface* surface = nullptr;  // owned unless it is the placeholder
        bool missing = false;
        bool opaque = false;
    };
    ImageEntry& imageEntry(const std::string& file);
    std::string imagePath(const std::string& file) const;
    const std::string& fontPath(const std::string& name);
    /// Pixels by which the tallest accented capitals of the font rise above its ascent.
    int headroom(_TTF_Font* font);
    double lineWidth(_TTF_Font* font, double size, const std::string& line);
    void reportMissing(const std::string& name);

    std::string m_dir;
    SurfacePtr m_placeholder;
    std::unordered_map<std::string, ImageEntry> m_images;
    std::unordered_map<std::string, Size> m_headerSizes;
    bool m_decodeOnMeasure = true;
    std::unordered_map<std::string, std::string> m_fontPaths;  // "" when nothing loads
    std::map<std::pair<std::string, int>, _TTF_Font*> m_fonts;
    std::map<_TTF_Font*, int> m_headroom;
    std::set<std::string> m_reported;
    bool m_ttfReady = false;
};

}  // namespace platform
