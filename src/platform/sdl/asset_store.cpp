#include "asset_store.h"

#include "platform/image_files.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {

constexpr int kPlaceholderSize = 64;
constexpr int kPlaceholderCell = 8;

// Tried in order when a game font is missing, so texts stay readable.
const char* const kFallbackFonts[] = {
    "/usr/share/fonts/truetype/play/Play-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

SDL_Surface* makePlaceholder() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kPlaceholderSize, kPlaceholderSize, 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    for (int y = 0; y < kPlaceholderSize; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kPlaceholderSize; ++x) {
            bool magenta = ((x / kPlaceholderCell) + (y / kPlaceholderCell)) % 2 == 0;
            row[x] = magenta ? 0xFFFF00FFu : 0xFF000000u;
        }
    }
    return s;
}

bool hasNoTransparency(SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

// Rough sizes for when no font at all can be loaded: the layout stays sane.
double estimatedWidth(const std::string& line, double size) {
    std::size_t glyphs = 0;
    for (unsigned char c : line)
        if ((c & 0xC0) != 0x80) ++glyphs;
    return static_cast<double>(glyphs) * size * 0.55;
}

// The code points of a UTF-8 line; a broken sequence gives U+FFFD and goes on.
std::vector<Uint32> codePoints(const std::string& line) {
    std::vector<Uint32> out;
    for (std::size_t i = 0; i < line.size();) {
        auto c = static_cast<unsigned char>(line[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= line.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        Uint32 cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// How far below the baseline the line's lowest glyph reaches, at least the font's descent.
int depthBelowBaseline(TTF_Font* f, const std::string& line) {
    int depth = -TTF_FontDescent(f);
    for (Uint32 cp : codePoints(line)) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &advance) == 0)
            depth = std::max(depth, -miny);
    }
    return depth;
}

std::vector<std::string> splitOn(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

void SurfaceDeleter::operator()(SDL_Surface* s) const {
    SDL_FreeSurface(s);
}

double TextLayout::lineX(std::size_t i, Align align) const {
    double w = i < lineWidths.size() ? lineWidths[i] : 0;
    switch (align) {
    case Align::Left:
        return 0;
    case Align::Center:
        return (width - w) / 2;
    case Align::Right:
        return width - w;
    }
    return 0;
}

// FreeType's one library is shared by every store: opening and closing faces, and the library's
// own start and end, must not overlap when stores live on several threads (the level prover).
namespace {
std::mutex& fontLibraryMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

AssetStore::AssetStore(std::string assetsDir) : m_dir(std::move(assetsDir)) {
    std::lock_guard lock(fontLibraryMutex());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_WEBP);
    m_ttfReady = TTF_Init() == 0;
    if (!m_ttfReady) std::fprintf(stderr, "fonts unavailable: %s\n", TTF_GetError());
    m_placeholder.reset(makePlaceholder());
}

AssetStore::~AssetStore() {
    for (auto& [name, entry] : m_images)
        if (!entry.missing) SDL_FreeSurface(entry.surface);
    std::lock_guard lock(fontLibraryMutex());
    for (auto& [key, font] : m_fonts) TTF_CloseFont(font);
    if (m_ttfReady) TTF_Quit();
}

void AssetStore::reportMissing(const std::string& name) {
    if (m_reported.insert(name).second) std::fprintf(stderr, "missing asset: %s\n", name.c_str());
}

std::string AssetStore::imagePath(const std::string& file) const {
    const std::string stored = storedImageFile(file);
    return m_dir.empty() ? stored : m_dir + "/" + stored;
}

AssetStore::ImageEntry& AssetStore::imageEntry(const std::string& file) {
    auto it = m_images.find(file);
    if (it != m_images.end()) return it->second;
    ImageEntry entry;
    if (SDL_Surface* raw = IMG_Load(imagePath(file).c_str())) {
        entry.surface = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
    }
    if (entry.surface) {
        entry.opaque = hasNoTransparency(entry.surface);
    } else {
        reportMissing(file);
        entry.surface = m_placeholder.get();
        entry.missing = true;
        entry.opaque = true;
    }
    return m_images.emplace(file, entry).first->second;
}

SDL_Surface* AssetStore::image(const std::string& file) {
    return imageEntry(file).surface;
}
bool AssetStore::isMissing(const std::string& file) {
    return imageEntry(file).missing;
}
bool AssetStore::isOpaque(const std::string& file) {
    return imageEntry(file).opaque;
}

namespace {

// The size a PNG or a lossless WebP declares in its header, without decoding it.
bool headerSize(const std::string& path, Size& out) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return false;
    unsigned char h[25];
    const bool read = SDL_RWread(rw, h, 1, sizeof h) == sizeof h;
    SDL_RWclose(rw);
    if (!read) return false;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::equal(sig, sig + 8, h) && std::equal(h + 12, h + 16, "IHDR")) {
        auto be = [&](int at) {
            return static_cast<double>(static_cast<Uint32>(h[at]) << 24 |
                                       static_cast<Uint32>(h[at + 1]) << 16 |
                                       static_cast<Uint32>(h[at + 2]) << 8 | h[at + 3]);
        };
        out = {be(16), be(20)};
    } else if (std::equal(h, h + 4, "RIFF") && std::equal(h + 8, h + 16, "WEBPVP8L") &&
               h[20] == 0x2f) {
        // After the signature byte: 14 bits of width - 1, 14 of height - 1, least significant
        // first.
        const Uint32 bits = static_cast<Uint32>(h[21]) | static_cast<Uint32>(h[22]) << 8 |
                            static_cast<Uint32>(h[23]) << 16 | static_cast<Uint32>(h[24]) << 24;
        out = {static_cast<double>((bits & 0x3fff) + 1),
               static_cast<double>((bits >> 14 & 0x3fff) + 1)};
    } else {
        return false;
    }
    return out.w > 0 && out.h > 0;
}

}  // namespace

Size AssetStore::imageSize(const std::string& file) {
    if (!m_decodeOnMeasure && m_images.find(file) == m_images.end()) {
        auto it = m_headerSizes.find(file);
        if (it != m_headerSizes.end()) return it->second;
        Size sz;
        if (headerSize(imagePath(file), sz)) {
            m_headerSizes.emplace(file, sz);
            return sz;
        }
        // Missing or of another kind: decoding reports it and gives the placeholder.
    }
    SDL_Surface* s = image(file);
    if (!s) return {kPlaceholderSize, kPlaceholderSize};
    return {static_cast<double>(s->w), static_cast<double>(s->h)};
}

const std::string& AssetStore::fontPath(const std::string& name) {
    auto it = m_fontPaths.find(name);
    if (it != m_fontPaths.end()) return it->second;
    std::error_code ec;
    auto inAssets = [&](const std::string& file) {
        return m_dir.empty() ? file : m_dir + "/" + file;
    };
    std::string ext = std::filesystem::path(name).extension().string();
    const bool named = ext == ".ttf" || ext == ".otf";
    const std::string file = named ? name : name + ".ttf";
    std::string path = inAssets(file);
    // A font named without extension is TrueType or OpenType, whichever is there.
    if (!named && !std::filesystem::is_regular_file(path, ec)) path = inAssets(name + ".otf");
    if (!std::filesystem::is_regular_file(path, ec)) {
        reportMissing(file);
        path.clear();
        for (const char* fallback : kFallbackFonts) {
            if (std::filesystem::is_regular_file(fallback, ec)) {
                path = fallback;
                break;
            }
        }
    }
    return m_fontPaths.emplace(name, path).first->second;
}

TTF_Font* AssetStore::font(const std::string& name, int pixelSize) {
    if (!m_ttfReady) return nullptr;
    pixelSize = std::clamp(pixelSize, 1, 1000);
    auto key = std::make_pair(name, pixelSize);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    const std::string& path = fontPath(name);
    TTF_Font* f = nullptr;
    if (!path.empty()) {
        std::lock_guard lock(fontLibraryMutex());
        f = TTF_OpenFont(path.c_str(), pixelSize);
    }
    if (!f && !path.empty()) reportMissing(path);
    m_fonts.emplace(key, f);  // a failure is remembered too, so it is not retried every frame
    return f;
}

int AssetStore::headroom(TTF_Font* f) {
    auto it = m_headroom.find(f);
    if (it != m_headroom.end()) return it->second;
    int top = TTF_FontAscent(f);
    for (Uint32 cp : {0xC4u, 0xD6u, 0xDCu, 0xC5u, 0xC9u}) {  // Ä Ö Ü Å É
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphIsProvided32(f, cp) &&
            TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &advance) == 0)
            top = std::max(top, maxy);
    }
    return m_headroom.emplace(f, top - TTF_FontAscent(f)).first->second;
}

double AssetStore::lineWidth(TTF_Font* f, double size, const std::string& line) {
    if (line.empty()) return 0;
    if (!f) return estimatedWidth(line, size);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, line.c_str(), &w, &h) != 0) return 0;
    return w;
}

TextLayout AssetStore::layoutText(const std::string& text, const std::string& fontName, double size,
                                  double boxWidth) {
    TextLayout out;
    int px = static_cast<int>(std::lround(size));
    TTF_Font* f = font(fontName, px);
    out.lineSkip = f ? TTF_FontLineSkip(f) : std::ceil(size * 1.2);
    out.ascent = f ? TTF_FontAscent(f) : std::ceil(size * 0.8);
    out.headroom = f ? headroom(f) : 0;

    for (const std::string& paragraph : splitOn(text, '\n')) {
        if (boxWidth <= 0) {
            out.lines.push_back(paragraph);
            continue;
        }
        // Greedy word wrap; a word wider than the box stands on a line of its own.
        std::string line;
        bool first = true;
        for (const std::string& word : splitOn(paragraph, ' ')) {
            if (first) {
                line = word;
                first = false;
                continue;
            }
            std::string candidate = line + " " + word;
            if (lineWidth(f, size, candidate) <= boxWidth) {
                line = std::move(candidate);
            } else {
                out.lines.push_back(std::move(line));
                line = word;
            }
        }
        out.lines.push_back(std::move(line));
    }

    double widest = 0;
    for (const std::string& line : out.lines) {
        double w = lineWidth(f, size, line);
        out.lineWidths.push_back(w);
        widest = std::max(widest, w);
    }
    out.width = boxWidth > 0 ? boxWidth : widest;
    out.height = out.headroom + static_cast<double>(out.lines.size()) * out.lineSkip;
    return out;
}

Size AssetStore::textSize(const std::string& text, const std::string& fontName, double size,
                          double boxWidth) {
    TextLayout layout = layoutText(text, fontName, size, boxWidth);
    return {layout.width, layout.height};
}

TextImage AssetStore::renderText(const TextDef& def, double scale) {
    TextImage out;
    TextLayout layout = layoutText(def.text, def.font, def.size, def.boxWidth);
    out.w = layout.width;
    out.h = layout.height;
    TTF_Font* f = font(def.font, static_cast<int>(std::lround(def.size * scale)));
    if (!f || layout.width <= 0 || layout.height <= 0) return out;

    const SDL_Color white = {255, 255, 255, 255};
    std::vector<SurfacePtr> lines(layout.lines.size());
    int surfW = static_cast<int>(std::ceil(layout.width * scale));
    const int boxH = static_cast<int>(std::ceil(layout.height * scale));
    // Rows of the box that the glyphs reach, which may overhang it.
    int inkTop = 0, inkBottom = boxH;
    std::vector<int> xs(lines.size()), ys(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (layout.lines[i].empty()) continue;
        lines[i].reset(TTF_RenderUTF8_Blended(f, layout.lines[i].c_str(), white));
        if (!lines[i]) continue;
        xs[i] = static_cast<int>(std::lround(layout.lineX(i, def.align) * scale));
        // The line's surface grows above its baseline for tall marks, so place it by its
        // baseline: every line of every text then sits alike whatever letters it holds.
        const int baseline = static_cast<int>(std::lround(layout.baseline(i) * scale));
        ys[i] = baseline - (lines[i]->h - depthBelowBaseline(f, layout.lines[i]));
        // The glyphs at the larger size may run a pixel past the scaled box: keep them.
        surfW = std::max(surfW, xs[i] + lines[i]->w);
        inkTop = std::min(inkTop, ys[i]);
        inkBottom = std::max(inkBottom, ys[i] + lines[i]->h);
    }
    // One clear row above and below, so the top and bottom of the ink are never cut or blurred
    // into the texture's edge.
    const int margin = 1 - inkTop;
    const int surfH = inkBottom - inkTop + 2;
    if (surfW <= 0 || surfH <= 0) return out;
    out.surface.reset(
        SDL_CreateRGBSurfaceWithFormat(0, surfW, surfH, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out.surface) return out;
    // Transparent white under white glyphs: blending keeps every pixel white, so lines that
    // touch combine their coverage without darkening.
    SDL_FillRect(out.surface.get(), nullptr, 0x00FFFFFFu);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i]) continue;
        SDL_SetSurfaceBlendMode(lines[i].get(), SDL_BLENDMODE_BLEND);
        SDL_Rect at = {std::max(xs[i], 0), ys[i] + margin, lines[i]->w, lines[i]->h};
        SDL_BlitSurface(lines[i].get(), nullptr, out.surface.get(), &at);
    }
    out.w = surfW / scale;
    out.h = surfH / scale;
    out.top = -margin / scale;
    return out;
}

}  // namespace platform
