#pragma once
// Textures of BitmapData for one SDL_Renderer. A bitmap's textures live in the bitmap's own
// texture slot, are made on first use (main thread) and re-uploaded when its version changes.
//
// Each bitmap is drawn from a chain of reduced copies (halves, quarters, ...; see
// platform/image/TextureLevels), each made once per version. A copy the loader prepared ahead is
// taken from the bitmap instead of being made here. A smaller copy of a bitmap whose pixels are
// packed is made in the background (LevelMaker) and a larger one is drawn until it is ready.
// UVs are normalised, so all levels share them.
// A bitmap that can draw its pixels again (BitmapData::redrawWith) lets them go once a texture
// is made from them, or, when it changes often, once its textures have been used a few times
// without a change.
#include <SDL2/SDL.h>

#include <memory>
#include <vector>

#include "platform/image/TextureLevels.hpp"

namespace fw {

class BitmapData;
class LevelMaker;

class TextureCache {
public:
    static constexpr int MAX_LEVELS = levels::MAX_LEVELS;

    // The renderer must outlive the cache. Destroying the renderer frees every texture it made.
    explicit TextureCache(SDL_Renderer* renderer);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of `bitmap` at `level` (0 = full size), made or refreshed as needed; level is
    // clamped to the bitmap's chain; a level the renderer cannot hold gives the next smaller one
    // (made once, the failure reported once per bitmap version); a smaller level still being made
    // in the background gives a larger one meanwhile. `premultiplied` asks for a copy whose
    // colours are multiplied by their alpha (for blend modes that need it). Null for an empty or
    // disposed bitmap, or when
    // SDL cannot make the texture. Valid until the next call for the same bitmap or its change.
    SDL_Texture* texture(const BitmapData& bitmap, int level = 0, bool premultiplied = false);
    // The texture (straight alpha) made ahead of its first draw, a band of about `bandPixels` of
    // its rows a call, so that a large picture's upload never holds one frame: true once it is
    // whole (or cannot be made). `texture` is set to it, or null. A draw of the bitmap meanwhile
    // uploads the rest at once.
    bool prepare(const BitmapData& bitmap, int level, int bandPixels, SDL_Texture*& texture);

    // The level to draw with when one bitmap pixel covers `scale` output pixels (the larger of
    // the two axes): the smallest copy that still leaves the sampler at most a 2x reduction.
    static int levelForScale(double scale);

    // Sets the texture's scale mode, flushing the renderer's queued draws first when the mode
    // changes (they must keep the mode they were queued with).
    static void setScaleMode(SDL_Renderer* renderer, SDL_Texture* texture, bool smooth);

    SDL_Renderer* renderer() const { return _renderer; }

    struct Owner;

private:
    // texture, with a new one's rows uploaded `bandRows` at first and the rest left pending
    // (0: all at once).
    SDL_Texture* make(const BitmapData& bitmap, int level, bool premultiplied, int bandRows);
    bool fits(int w, int h);
    SDL_Texture* upload(std::vector<uint32_t>& px, int w, int h, bool premultiplied);
    // The nearest texture larger than `level` among `made` (the bitmap's, of one kind), or one
    // made from a larger copy prepared ahead; null when there is neither.
    SDL_Texture* largerLevel(const BitmapData& bitmap, SDL_Texture** made, int level, bool premultiplied);

    SDL_Renderer* _renderer;
    int _maxWidth = -1;
    int _maxHeight = -1;
    std::shared_ptr<Owner> _owner;
    std::unique_ptr<LevelMaker> _maker;  // started on the first background job
};

} // namespace fw
