#include "platform/backend/TextureCache.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/backend/LevelMaker.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/image/Resample.hpp"
#include "platform/image/TextureLevels.hpp"

namespace fw {

// Shared between a cache and the textures it made: lets a texture set know whether its renderer
// still exists before it destroys anything.
struct TextureCache::Owner {
    SDL_Renderer* renderer = nullptr;
    bool alive = true;
};

namespace {

// A bitmap whose textures are used this many times without a change is steady: one that can
// draw its pixels again lets them go then. One that changed sooner last time is busy: it keeps
// its pixels beside its textures, to be redrawn in place.
constexpr int STEADY_USES = 8;

struct TextureSet {
    std::shared_ptr<TextureCache::Owner> owner;
    uint64_t version = 0;
    int width = 0;
    int height = 0;
    // [0] straight alpha, [1] premultiplied.
    SDL_Texture* levels[2][TextureCache::MAX_LEVELS] = {};
    // Levels that could not be made for this version (bit per level).
    uint32_t failed[2] = {0, 0};
    // levels[kind][0] is one texel of the bitmap's only colour, drawn for every level.
    bool uniform = false;
    // Smaller levels being made, or made and not all taken yet, from the packed pixels.
    std::shared_ptr<LevelMaker::Job> job;
    // Those could not be made: smaller levels are made on the main thread from the pixels.
    bool makeFailed = false;
    // Uses since the last change, up to STEADY_USES.
    int steadyUses = 0;
    bool busy = false;
    // A texture made and not whole yet: its rows from `rows` on are still to be uploaded, once
    // `bleed` (when there is one) has done its steps on them.
    struct Pending {
        int kind = 0, level = 0, width = 0, height = 0, rows = 0;
        std::vector<uint32_t> px;
        std::unique_ptr<BandedBleed> bleed;
    };
    std::optional<Pending> pending;

    void drop(bool keepFirst) {
        job.reset();
        pending.reset();
        makeFailed = false;
        for (auto& kind : levels) {
            for (int i = 0; i < TextureCache::MAX_LEVELS; ++i) {
                if (kind[i] == nullptr || (keepFirst && i == 0 && &kind == &levels[0])) continue;
                SDL_DestroyTexture(kind[i]);
                kind[i] = nullptr;
            }
        }
    }

    ~TextureSet() {
        if (owner && owner->alive) drop(false);
    }
};

// Null pixels: made empty, to be uploaded later.
SDL_Texture* makeTexture(SDL_Renderer* renderer, const uint32_t* pixels, int w, int h) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t == nullptr) {
        SDL_Log("texture %dx%d could not be made: %s", w, h, SDL_GetError());
        return nullptr;
    }
    if (pixels != nullptr) SDL_UpdateTexture(t, nullptr, pixels, w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
}

void premultiply(std::vector<uint32_t>& px) {
    for (uint32_t& p : px) {
        const uint32_t a = p >> 24;
        if (a == 255) continue;
        const uint32_t r = (((p >> 16) & 0xFF) * a + 127) / 255;
        const uint32_t g = (((p >> 8) & 0xFF) * a + 127) / 255;
        const uint32_t b = ((p & 0xFF) * a + 127) / 255;
        p = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

// Moves level `level` out of the set's finished job, if it made that level.
bool takeMade(TextureSet& set, int level, std::vector<uint32_t>& px) {
    if (!set.job || !set.job->isDone()) return false;
    LevelMaker::Job& job = *set.job;
    if (job.levels.empty()) {
        set.makeFailed = true;
        set.job.reset();
        return false;
    }
    const int i = level - job.first;
    if (i < 0 || i >= int(job.levels.size()) || job.levels[size_t(i)].empty()) return false;
    px = std::move(job.levels[size_t(i)]);
    std::vector<uint32_t>().swap(job.levels[size_t(i)]);
    return true;
}

// Uploads the next `rows` rows of the set's pending texture (0: all that are left), making the
// texture first; while its pixels are still being bled, bleeds that many rows instead.
void uploadRows(SDL_Renderer* renderer, TextureSet& set, int rows) {
    TextureSet::Pending& p = *set.pending;
    if (p.bleed) {
        if (rows > 0 && !p.bleed->step(rows)) return;
        while (!p.bleed->step(p.height)) {}
        p.bleed.reset();
        if (rows > 0) return;
    }
    SDL_Texture*& texture = set.levels[p.kind][p.level];
    if (texture == nullptr) texture = makeTexture(renderer, nullptr, p.width, p.height);
    if (texture == nullptr) {
        set.failed[p.kind] |= 1u << p.level;
        set.pending.reset();
        return;
    }
    const int end = rows > 0 ? std::min(p.height, p.rows + rows) : p.height;
    const SDL_Rect band{0, p.rows, p.width, end - p.rows};
    SDL_UpdateTexture(texture, &band, p.px.data() + size_t(p.rows) * size_t(p.width), p.width * 4);
    p.rows = end;
    if (end == p.height) set.pending.reset();
}

} // namespace

TextureCache::TextureCache(SDL_Renderer* renderer)
    : _renderer(renderer), _owner(std::make_shared<Owner>()) {
    _owner->renderer = renderer;
}

TextureCache::~TextureCache() { _owner->alive = false; }

SDL_Texture* TextureCache::upload(std::vector<uint32_t>& px, int w, int h, bool premultiplied) {
    if (premultiplied) premultiply(px);
    return makeTexture(_renderer, px.data(), w, h);
}

int TextureCache::levelForScale(double scale) { return levels::forScale(scale); }

void TextureCache::setScaleMode(SDL_Renderer* renderer, SDL_Texture* texture, bool smooth) {
    const SDL_ScaleMode wanted = smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    SDL_ScaleMode current = SDL_ScaleModeNearest;
    SDL_GetTextureScaleMode(texture, &current);
    if (current == wanted) return;
    SDL_RenderFlush(renderer);
    SDL_SetTextureScaleMode(texture, wanted);
}

SDL_Texture* TextureCache::texture(const BitmapData& bitmap, int level, bool premultiplied) {
    return make(bitmap, level, premultiplied, 0);
}

bool TextureCache::prepare(const BitmapData& bitmap, int level, int bandPixels, SDL_Texture*& texture) {
    auto set = std::static_pointer_cast<TextureSet>(bitmap.textureSlot().handle);
    if (set && set->owner == _owner && bitmap.textureSlot().version == bitmap.get_version() && set->pending) {
        const int kind = set->pending->kind, made = set->pending->level;
        uploadRows(_renderer, *set, std::max(1, bandPixels / set->pending->width));
        texture = set->levels[kind][made];
    } else {
        const int lw = levels::side(bitmap.get_width(), std::clamp(level, 0, MAX_LEVELS - 1));
        texture = make(bitmap, level, false, std::max(1, bandPixels / std::max(lw, 1)));
        set = std::static_pointer_cast<TextureSet>(bitmap.textureSlot().handle);
    }
    return !set || !set->pending;
}

SDL_Texture* TextureCache::make(const BitmapData& bitmap, int level, bool premultiplied, int bandRows) {
    const int w = bitmap.get_width(), h = bitmap.get_height();
    if (w <= 0 || h <= 0 || !bitmap.hasPixels()) return nullptr;

    TextureSlot& slot = bitmap.textureSlot();
    auto set = std::static_pointer_cast<TextureSet>(slot.handle);
    if (!set || set->owner != _owner || set->width != w || set->height != h) {
        set = std::make_shared<TextureSet>();
        set->owner = _owner;
        set->width = w;
        set->height = h;
        slot.handle = set;
        slot.version = 0;
    }
    if (slot.version != bitmap.get_version()) {
        // Made from older pixels: refresh the full-size straight texture in place (bitmaps that
        // change every frame are usually drawn at that size) and drop the rest.
        set->drop(!set->uniform);
        set->uniform = false;
        set->failed[0] = set->failed[1] = 0;
        const uint32_t* pixels = set->levels[0][0] != nullptr ? bitmap.get_pixels() : nullptr;
        if (pixels != nullptr) {
            std::vector<uint32_t> px = levels::make(pixels, w, h, 0);
            SDL_UpdateTexture(set->levels[0][0], nullptr, px.data(), w * 4);
        }
        set->busy = slot.version != 0 && set->steadyUses < STEADY_USES;
        set->steadyUses = 0;
        slot.version = bitmap.get_version();
    } else if (set->steadyUses < STEADY_USES && ++set->steadyUses == STEADY_USES) {
        bitmap.dropPixels();
    }
    // Drawn before it was whole: the rest now.
    if (set->pending && bandRows == 0) uploadRows(_renderer, *set, 0);

    const int kind = premultiplied ? 1 : 0;
    uint32_t colour = 0;
    if (bitmap.isUniform(colour)) {
        // Every reduction of one colour is that colour: one texel serves all sizes.
        SDL_Texture*& cached = set->levels[kind][0];
        if (cached == nullptr) {
            std::vector<uint32_t> px(1, colour);
            if (premultiplied) premultiply(px);
            cached = makeTexture(_renderer, px.data(), 1, 1);
            set->uniform = true;
        }
        return cached;
    }

    const int count = levels::count(w, h);
    level = std::clamp(level, 0, count - 1);
    // A level the renderer cannot hold (larger than its largest texture, or refused) is skipped
    // for the next smaller one: a softer picture beats none.
    for (int l = level; l < count; ++l) {
        SDL_Texture*& cached = set->levels[kind][l];
        if (cached != nullptr) return cached;
        if (set->failed[kind] & (1u << l)) continue;
        int lw = levels::side(w, l), lh = levels::side(h, l);
        if (!fits(lw, lh)) {
            set->failed[kind] |= 1u << l;
            continue;
        }
        // A copy made ahead or in the background is used once and then lives only in the texture.
        std::vector<uint32_t> px;
        bool bleedLater = false;
        if (!bitmap.takePreparedLevel(l, lw, lh, px) && !takeMade(*set, l, px)) {
            // Decoding packed pixels here would stall the frame: the smaller levels are made in
            // the background while a larger one is drawn, a few frames at most.
            if (l > 0 && !set->makeFailed && bitmap.get_packed() != nullptr) {
                if (!set->job || set->job->isDone()) {
                    if (!_maker) _maker = std::make_unique<LevelMaker>();
                    set->job = _maker->request(bitmap.get_packed(), w, h, l);
                }
                if (SDL_Texture* larger = largerLevel(bitmap, set->levels[kind], l, premultiplied)) return larger;
            }
            const uint32_t* pixels = bitmap.get_pixels();
            if (pixels == nullptr) return nullptr;
            // Full-size pixels that go back to their PNG data after this become the texture's
            // own: no second copy of a large image.
            if (l == 0 && !set->busy && bitmap.takePixelsAndPack(px))
                bleedLater = true;
            else
                px = levels::make(pixels, w, h, l);
        }
        if (bandRows > 0 && lh > bandRows && !premultiplied) {
            // Made by the first band's upload: a texture made while its pixels are still being
            // bled would cost the GPU its clearing in an earlier frame as well.
            set->pending = TextureSet::Pending{kind, l, lw, lh, 0, std::move(px), nullptr};
            if (bleedLater) set->pending->bleed = levels::makeFullInSteps(set->pending->px.data(), lw, lh);
            uploadRows(_renderer, *set, bandRows);
            if (set->pending) return cached;  // null while bleeding
        } else {
            if (bleedLater) levels::makeFullInPlace(px.data(), lw, lh);
            cached = upload(px, lw, lh, premultiplied);
        }
        if (cached != nullptr && !set->busy) bitmap.dropPixels();
        if (cached != nullptr) return cached;
        set->failed[kind] |= 1u << l;
    }
    return nullptr;
}

SDL_Texture* TextureCache::largerLevel(const BitmapData& bitmap, SDL_Texture** made, int level, bool premultiplied) {
    for (int l = level - 1; l >= 0; --l)
        if (made[l] != nullptr) return made[l];
    // None uploaded yet: a larger copy made ahead serves.
    for (int l = level - 1; l > 0; --l) {
        int lw = 0, lh = 0;
        std::vector<uint32_t> px;
        if (!fits(levels::side(bitmap.get_width(), l), levels::side(bitmap.get_height(), l)) ||
            !bitmap.takePreparedLevel(l, lw, lh, px))
            continue;
        made[l] = upload(px, lw, lh, premultiplied);
        if (made[l] != nullptr) return made[l];
    }
    return nullptr;
}

bool TextureCache::fits(int w, int h) {
    if (_maxWidth < 0) {
        SDL_RendererInfo info;
        _maxWidth = _maxHeight = 0;
        if (SDL_GetRendererInfo(_renderer, &info) == 0) {
            _maxWidth = info.max_texture_width;
            _maxHeight = info.max_texture_height;
        }
    }
    // 0 means the renderer states no limit.
    return (_maxWidth == 0 || w <= _maxWidth) && (_maxHeight == 0 || h <= _maxHeight);
}

} // namespace fw
