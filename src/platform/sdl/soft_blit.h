#pragma once
// Texture copies onto an ARGB8888 surface that give, byte for byte, what SDL 2's software
// renderer gives for the same SDL_RenderCopyF and SDL_RenderCopyExF calls, without the temporary
// surfaces and whole-sprite passes it makes for every scaled or rotated copy. Scaled pixels that
// repeat from frame to frame (a background, a crowd) are kept and only blended again.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform::soft {

/// Read-only ARGB8888 pixels, rows `pitch` pixels apart. `id` names the pixels for the cache of
/// scaled copies: the same id must mean the same pixels; 0 keeps nothing.
struct Pixels {
    const std::uint32_t* data = nullptr;
    int w = 0, h = 0, pitch = 0;
    std::uint64_t id = 0;
};

struct Canvas {
    std::uint32_t* data = nullptr;
    int w = 0, h = 0, pitch = 0;
};

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;
};

/// SDL's blend modes of the software renderer.
enum class Blend : std::uint8_t { None, Blend, Add, Mod, Mul };

/// The texture's state at the copy: blend mode, colour and alpha modulation.
struct Paint {
    Blend blend = Blend::Blend;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

/// One copy as the renderer is asked for it, in the renderer's float coordinates.
struct CopyDef {
    /// Null for the whole texture.
    const IntRect* src = nullptr;
    float x = 0, y = 0, w = 0, h = 0;
    /// Degrees clockwise about the destination's centre; `rotated` is SDL_RenderCopyExF.
    double angle = 0;
    bool flipX = false, flipY = false;
    bool rotated = false;
};

class Blitter {
public:
    /// Draws the copy onto `canvas` (whose clip rectangle must be the whole surface, as the
    /// renderer's full viewport makes it) and returns true, or returns false having drawn
    /// nothing when the case is not one reproduced here: the caller then asks SDL.
    bool copy(const Pixels& texture, const CopyDef& def, const Paint& paint, Canvas& canvas);

    /// Scaled copies not used since the last call are dropped.
    void endFrame();

    /// Scaled copies kept for the next frames, and their bytes.
    std::size_t keptCount() const { return m_kept.size(); }
    std::size_t keptBytes() const;

private:
    struct Key {
        std::uint64_t id;
        int sx, sy, sw, sh, dw, dh;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Kept {
        std::vector<std::uint32_t> pixels;
        bool used = true;
    };

    bool copyPlain(const Pixels& texture, const IntRect& src, const IntRect& dst,
                   const Paint& paint, Canvas& canvas);
    bool copyRotated(const Pixels& texture, const IntRect& src, const CopyDef& def,
                     const Paint& paint, Canvas& canvas);
    Pixels scaled(const Pixels& texture, const IntRect& src, int w, int h);

    std::unordered_map<Key, Kept, KeyHash> m_kept;
    // Keys asked for in this frame and the last: a size asked for twice running is kept.
    std::unordered_set<Key, KeyHash> m_asked, m_askedBefore;
    std::vector<std::uint32_t> m_scratch;
    std::vector<std::uint16_t> m_rowSums;
    std::vector<std::uint32_t> m_row;
};

}  // namespace platform::soft
