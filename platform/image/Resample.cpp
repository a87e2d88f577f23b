#include "platform/image/Resample.hpp"

#include <algorithm>
#include <bit>

#include "platform/display/BitmapData.hpp"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace fw {

bool resamplePixels(const uint32_t* src, int sw, int sh, std::vector<uint32_t>& dst, int dw, int dh) {
    if (src == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
    if (dw > BitmapData::MAX_SIZE || dh > BitmapData::MAX_SIZE) return false;
    dst.assign(static_cast<size_t>(dw) * dh, 0);
    // ARGB words are B, G, R, A bytes on a little-endian machine: alpha is byte 3.
    static_assert(std::endian::native == std::endian::little);
    int ok = stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(src), sw, sh, sw * 4,
                                        reinterpret_cast<unsigned char*>(dst.data()), dw, dh, dw * 4, 4, 3, 0,
                                        STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
    return ok != 0;
}

std::shared_ptr<BitmapData> downscale(const BitmapData& source, int width, int height) {
    std::vector<uint32_t> pixels;
    if (!resamplePixels(source.get_pixels(), source.get_width(), source.get_height(), pixels, width, height)) {
        return nullptr;
    }
    auto out = std::make_shared<BitmapData>(width, height, source.get_transparent(), 0);
    uint32_t* dst = out->beginWrite();
    for (size_t i = 0; i < pixels.size(); ++i) dst[i] = source.get_transparent() ? pixels[i] : (pixels[i] | 0xFF000000u);
    return out;
}

namespace {

// When every texel with alpha has the same colour (a plain text, a one-colour shape), each clear
// texel the passes reach takes that colour: those within `passes` texels, diagonals included, of
// one with alpha. Found with two sliding windows instead of averaging neighbours pass by pass.
bool bleedOneColour(uint32_t* px, int w, int h, int passes, const std::vector<uint8_t>& known) {
    const size_t n = static_cast<size_t>(w) * h;
    uint32_t colour = 0;
    bool found = false;
    for (size_t i = 0; i < n; ++i) {
        if (!known[i]) continue;
        const uint32_t c = px[i] & 0xFFFFFFu;
        if (!found) {
            colour = c;
            found = true;
        } else if (c != colour) {
            return false;
        }
    }
    if (!found) return true;  // nothing to bleed from
    if (passes <= 0) return true;
    // near[i]: a known texel within `passes` along the row.
    std::vector<uint8_t> near(n);
    for (int y = 0; y < h; ++y) {
        const uint8_t* k = known.data() + static_cast<size_t>(y) * w;
        uint8_t* out = near.data() + static_cast<size_t>(y) * w;
        int count = 0;
        for (int x = 0; x < std::min(passes, w); ++x) count += k[x];
        for (int x = 0; x < w; ++x) {
            if (x + passes < w) count += k[x + passes];
            if (x - passes - 1 >= 0) count -= k[x - passes - 1];
            out[x] = count > 0;
        }
    }
    // Then within `passes` rows of such a texel: column sums over a sliding band of rows.
    std::vector<int> band(static_cast<size_t>(w), 0);
    const auto addRow = [&](int y, int sign) {
        const uint8_t* r = near.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) band[static_cast<size_t>(x)] += sign * r[x];
    };
    for (int y = 0; y < std::min(passes, h); ++y) addRow(y, 1);
    for (int y = 0; y < h; ++y) {
        if (y + passes < h) addRow(y + passes, 1);
        if (y - passes - 1 >= 0) addRow(y - passes - 1, -1);
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            if (!known[row + x] && band[static_cast<size_t>(x)] > 0) px[row + x] = colour;
    }
    return true;
}

} // namespace

void bleedEdges(uint32_t* px, int w, int h, int passes) {
    if (px == nullptr || w <= 0 || h <= 0) return;
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> known(n);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        known[i] = (px[i] >> 24) != 0;
        any = any || !known[i];
    }
    if (!any) return;
    if (bleedOneColour(px, w, h, passes, known)) return;
    std::vector<size_t> fresh;
    for (int pass = 0; pass < passes; ++pass) {
        fresh.clear();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                if (known[i]) continue;
                uint32_t r = 0, g = 0, b = 0, count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const size_t j = static_cast<size_t>(ny) * w + nx;
                        if (!known[j]) continue;
                        r += (px[j] >> 16) & 0xFF;
                        g += (px[j] >> 8) & 0xFF;
                        b += px[j] & 0xFF;
                        ++count;
                    }
                }
                if (count == 0) continue;
                px[i] = ((r / count) << 16) | ((g / count) << 8) | (b / count);
                fresh.push_back(i);
            }
        }
        if (fresh.empty()) break;
        for (size_t i : fresh) known[i] = 1;
    }
}

} // namespace fw
