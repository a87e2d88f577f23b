/*
 * Resizes straight ARGB32 pixel arrays with stb_image_resize, and gives fully transparent texels
 * the colour of nearby art, either in one call or in steps. resamplePixels does a whole resize in
 * one stb call. BandedResample sets up the same stb state by hand, then runs stb's downsampling
 * row loop a band of source rows per step; when the height grows it falls back to resamplePixels.
 * BandedBleed fills clear texels in one of two ways, resuming at its stored row each step. For art
 * of one colour it finds the texels to fill with sliding-window counts; otherwise it averages
 * neighbours pass by pass.
 */
#include "platform/image/Resample.hpp"

#include <algorithm>
#include <bit>
#include <type_traits>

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
    // Oversized targets are refused before dst is touched, so on these early returns dst keeps its
    // old contents.
    if (src == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
    if (dw > BitmapData::MAX_SIZE || dh > BitmapData::MAX_SIZE) return false;
    // Rows are tightly packed, so each stride below is the width times 4 bytes.
    dst.assign(static_cast<size_t>(dw) * dh, 0);
    // ARGB words are B, G, R, A bytes on a little-endian machine: alpha is byte 3.
    static_assert(std::endian::native == std::endian::little);
    // Four channels with alpha at index 3 and flags 0 make stb weigh colour by that alpha while
    // filtering. Edge clamp repeats the border texels for taps outside the image.
    int ok = stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(src), sw, sh, sw * 4,
                                        reinterpret_cast<unsigned char*>(dst.data()), dw, dh, dw * 4, 4, 3, 0,
                                        STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
    return ok != 0;
}

namespace {

// These must equal the arguments resamplePixels passes to stb, or the banded result would differ
// from it.
constexpr stbir_uint32 FLAGS = 0;
constexpr int CHANNELS = 4, ALPHA = 3;

} // namespace

// The state of stb's resize between bands: what stbir__resize_allocated sets up before its
// row loop, and where stbir__buffer_loop_downsample's loop has got to.
struct BandedResample::State {
    // memory is the one block stb's buffers are carved from. It is owned here so the pointers
    // stored in info stay valid between steps.
    stbir__info info{};
    std::vector<unsigned char> memory;
    // y is the next source row to take in, and may be negative; endY is one past the last row,
    // margins included.
    int y = 0, endY = 0;
    float radius = 0;
};

BandedResample::BandedResample(const uint32_t* src, int sw, int sh, int dw, int dh)
    : _src(src), _sw(sw), _sh(sh), _dw(dw), _dh(dh) {
    // With invalid sizes _s stays null and _dst stays empty, so step returns true and take gives
    // an empty vector.
    if (src == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || dw > BitmapData::MAX_SIZE ||
        dh > BitmapData::MAX_SIZE) {
        _done = true;
        return;
    }
    _dst.assign(static_cast<size_t>(dw) * dh, 0);
    auto state = std::make_unique<State>();
    stbir__info& info = state->info;
    // Scales, shifts and filters are chosen as for a whole-image resize with default filters, so
    // the widths and margins below match resamplePixels's.
    stbir__setup(&info, sw, sh, dw, dh, CHANNELS);
    stbir__calculate_transform(&info, 0, 0, 1, 1, nullptr);
    stbir__choose_filter(&info, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT);
    // Enlarging the height runs another loop: that case is done whole, at the first step.
    if (stbir__use_height_upsampling(&info)) return;
    state->memory.assign(stbir__calculate_memory(&info), 0);

    // As stbir__resize_allocated does for stbir_resize_uint8_generic's arguments.
    info.input_data = src;
    info.input_stride_bytes = sw * CHANNELS;
    info.output_data = _dst.data();
    info.output_stride_bytes = dw * CHANNELS;
    info.alpha_channel = ALPHA;
    info.flags = FLAGS;
    info.type = STBIR_TYPE_UINT8;
    info.edge_horizontal = STBIR_EDGE_CLAMP;
    info.edge_vertical = STBIR_EDGE_CLAMP;
    info.colorspace = STBIR_COLORSPACE_LINEAR;
    info.horizontal_coefficient_width = stbir__get_coefficient_width(info.horizontal_filter, info.horizontal_scale);
    info.vertical_coefficient_width = stbir__get_coefficient_width(info.vertical_filter, info.vertical_scale);
    info.horizontal_filter_pixel_width = stbir__get_filter_pixel_width(info.horizontal_filter, info.horizontal_scale);
    info.vertical_filter_pixel_width = stbir__get_filter_pixel_width(info.vertical_filter, info.vertical_scale);
    info.horizontal_filter_pixel_margin = stbir__get_filter_pixel_margin(info.horizontal_filter, info.horizontal_scale);
    info.vertical_filter_pixel_margin = stbir__get_filter_pixel_margin(info.vertical_filter, info.vertical_scale);
    info.ring_buffer_length_bytes = info.output_w * info.channels * int(sizeof(float));
    info.decode_buffer_pixels = info.input_w + info.horizontal_filter_pixel_margin * 2;
    // carve hands out consecutive slices of the block, each cast to its field's own pointer type;
    // each slice starts where the previous one ended.
    unsigned char* next = state->memory.data();
    const auto carve = [&next](auto*& field, size_t size) {
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(next);
        next += size;
    };
    carve(info.horizontal_contributors, info.horizontal_contributors_size);
    carve(info.horizontal_coefficients, info.horizontal_coefficients_size);
    carve(info.vertical_contributors, info.vertical_contributors_size);
    carve(info.vertical_coefficients, info.vertical_coefficients_size);
    carve(info.decode_buffer, info.decode_buffer_size);
    carve(info.horizontal_buffer, info.horizontal_buffer_size);
    carve(info.ring_buffer, info.ring_buffer_size);
    info.encode_buffer = nullptr;
    // -1 marks the ring buffer as empty; step adds its first entry when it sees this.
    info.ring_buffer_begin_index = -1;
    // The weights for every output column and row are computed once here, so each step only
    // applies them.
    stbir__calculate_filters(info.horizontal_contributors, info.horizontal_coefficients, info.horizontal_filter,
                             info.horizontal_scale, info.horizontal_shift, info.input_w, info.output_w);
    stbir__calculate_filters(info.vertical_contributors, info.vertical_coefficients, info.vertical_filter,
                             info.vertical_scale, info.vertical_shift, info.input_h, info.output_h);

    // This is the reach used to find which output rows each source row feeds.
    state->radius = stbir__filter_info_table[info.vertical_filter].support(info.vertical_scale) / info.vertical_scale;
    // Source rows run from -margin to input_h + margin - 1, and the edge clamp supplies those
    // outside the image. Example: with 100 rows and a margin of 3, y runs from -3 to 102, 106 rows
    // in all.
    state->y = -info.vertical_filter_pixel_margin;
    state->endY = info.input_h + info.vertical_filter_pixel_margin;
    _s = std::move(state);
}

BandedResample::~BandedResample() = default;

bool BandedResample::step(int rows) {
    if (_done) return true;
    if (!_s) {
        _done = true;
        // For an enlarged height the whole resize happens in this one step. On failure the result
        // is emptied, as for invalid sizes.
        if (!resamplePixels(_src, _sw, _sh, _dst, _dw, _dh)) _dst.clear();
        return true;
    }
    // stbir__buffer_loop_downsample's loop, a band of its rows at a time.
    stbir__info& info = _s->info;
    // Each call takes at least one row, so rows of 0 or less still make progress. Example: with y
    // = 10, rows = 64 and endY = 50, end is 50.
    const int end = std::min(_s->endY, _s->y + std::max(rows, 1));
    // The reference writes the position back into the state, so the next call resumes here.
    for (int& y = _s->y; y < end; ++y) {
        float centre;
        int first, last;
        stbir__calculate_sample_range_downsample(y, _s->radius, info.vertical_scale, info.vertical_shift, &first,
                                                 &last, &centre);
        // A source row that feeds no output row is skipped, but y still advances.
        if (last < 0 || first >= info.output_h) continue;
        // Output rows above first have all their contributions, so they are written out of the
        // ring before this row adds to later ones.
        stbir__empty_ring_buffer(&info, first);
        stbir__decode_and_resample_downsample(&info, y);
        // The ring must hold an entry for each output row from first to last before the vertical
        // pass adds to them.
        if (info.ring_buffer_begin_index < 0) stbir__add_empty_ring_buffer_entry(&info, first);
        while (last > info.ring_buffer_last_scanline)
            stbir__add_empty_ring_buffer_entry(&info, info.ring_buffer_last_scanline + 1);
        stbir__resample_vertical_downsample(&info, y);
    }
    if (_s->y < _s->endY) return false;
    // After the last source row, every output row still in the ring is flushed.
    stbir__empty_ring_buffer(&info, info.output_h);
    // Dropping the state frees stb's buffers; only _dst remains.
    _s.reset();
    _done = true;
    return true;
}

// The pixels are moved out, so a second call gets an empty vector.
std::vector<uint32_t> BandedResample::take() { return std::move(_dst); }

std::shared_ptr<BitmapData> downscale(const BitmapData& source, int width, int height) {
    std::vector<uint32_t> pixels;
    if (!resamplePixels(source.get_pixels(), source.get_width(), source.get_height(), pixels, width, height)) {
        return nullptr;
    }
    auto out = std::make_shared<BitmapData>(width, height, source.get_transparent(), 0);
    uint32_t* dst = out->beginWrite();
    // An opaque bitmap gets alpha forced to 0xFF in each pixel; a transparent one keeps the
    // resampled alpha.
    for (size_t i = 0; i < pixels.size(); ++i) dst[i] = source.get_transparent() ? pixels[i] : (pixels[i] | 0xFF000000u);
    return out;
}

BandedBleed::BandedBleed(uint32_t* px, int w, int h, int passes) : _px(px), _w(w), _h(h), _passes(passes) {
    // Null or empty input leaves the stage at Done, so step returns true without touching
    // anything.
    if (px == nullptr || w <= 0 || h <= 0) return;
    const size_t n = static_cast<size_t>(w) * h;
    _known.resize(n);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        // A texel is known when its alpha is nonzero. Only texels with alpha 0 are ever coloured,
        // and every colour written has a zero top byte, so their alpha stays 0.
        _known[i] = (px[i] >> 24) != 0;
        any = any || !_known[i];
    }
    if (!any) return;
    // When every texel with alpha has the same colour (a plain text, a one-colour shape), each
    // clear texel the passes reach takes that colour: those within `passes` texels, diagonals
    // included, of one with alpha. Found with two sliding windows instead of averaging
    // neighbours pass by pass.
    bool found = false, oneColour = true;
    for (size_t i = 0; i < n && oneColour; ++i) {
        if (!_known[i]) continue;
        // Only RGB is compared, so texels that differ only in alpha count as one colour.
        const uint32_t c = px[i] & 0xFFFFFFu;
        if (!found) {
            _colour = c;
            found = true;
        } else if (c != _colour) {
            oneColour = false;
        }
    }
    // Several colours use the averaging passes, and one colour with passes > 0 uses the windows.
    // No known texel at all, or passes <= 0, leaves the stage at Done.
    if (!oneColour) {
        _stage = passes > 0 ? Stage::Passes : Stage::Done;
    } else if (found && passes > 0) {
        _near.resize(n);
        _stage = Stage::NearRows;
    }
}

bool BandedBleed::step(int rows) {
    // Zero or negative rows still do one row.
    rows = std::max(rows, 1);
    if (_stage == Stage::Passes) return stepPasses(rows);
    if (_stage != Stage::Done) return stepOneColour(rows);
    return true;
}

bool BandedBleed::stepOneColour(int rows) {
    const int passes = _passes, w = _w, h = _h;
    if (_stage == Stage::NearRows) {
        const int end = std::min(h, _y + rows);
        for (int y = _y; y < end; ++y) {
            const uint8_t* k = _known.data() + static_cast<size_t>(y) * w;
            uint8_t* out = _near.data() + static_cast<size_t>(y) * w;
            int count = 0;
            // The window is seeded with columns 0..passes-1, and each x adds column x+passes and
            // drops x-passes-1, clipped to the row. Example with passes 2: at x = 0 it covers
            // columns 0 to 2, at x = 5 columns 3 to 7.
            for (int x = 0; x < std::min(passes, w); ++x) count += k[x];
            for (int x = 0; x < w; ++x) {
                if (x + passes < w) count += k[x + passes];
                if (x - passes - 1 >= 0) count -= k[x - passes - 1];
                out[x] = count > 0;
            }
        }
        _y = end;
        if (_y < h) return false;
        // The column sums for row 0 are seeded the same way as the row window. This call returns
        // false even with no rows left, so filling starts at the next step.
        _stage = Stage::FillRows;
        _y = 0;
        _band.assign(static_cast<size_t>(w), 0);
        for (int y = 0; y < std::min(passes, h); ++y)
            for (int x = 0; x < w; ++x) _band[static_cast<size_t>(x)] += _near[static_cast<size_t>(y) * w + x];
        return false;
    }
    // Within `passes` rows of a near texel: column sums over a sliding band of rows.
    const auto addRow = [&](int y, int sign) {
        const uint8_t* r = _near.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) _band[static_cast<size_t>(x)] += sign * r[x];
    };
    const int end = std::min(h, _y + rows);
    for (int y = _y; y < end; ++y) {
        // _band[x] counts near texels in rows y-passes..y+passes of column x. A clear texel is
        // therefore filled when a known texel lies within passes rows and passes columns of it.
        if (y + passes < h) addRow(y + passes, 1);
        if (y - passes - 1 >= 0) addRow(y - passes - 1, -1);
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            if (!_known[row + x] && _band[static_cast<size_t>(x)] > 0) _px[row + x] = _colour;
    }
    _y = end;
    if (_y < h) return false;
    _stage = Stage::Done;
    return true;
}

bool BandedBleed::stepPasses(int rows) {
    const int w = _w, h = _h;
    uint32_t* px = _px;
    const int end = std::min(h, _y + rows);
    // Texels coloured in this pass become sources only for the next one, so a pass may stop
    // between any two rows.
    for (int y = _y; y < end; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // Known texels, including those coloured in earlier passes, keep their pixel.
            if (_known[i]) continue;
            uint32_t r = 0, g = 0, b = 0, count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    // Neighbours outside the image are left out, and so is the texel itself; a
                    // corner texel has at most 3 neighbours.
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const size_t j = static_cast<size_t>(ny) * w + nx;
                    if (!_known[j]) continue;
                    r += (px[j] >> 16) & 0xFF;
                    g += (px[j] >> 8) & 0xFF;
                    b += px[j] & 0xFF;
                    ++count;
                }
            }
            if (count == 0) continue;
            // Each channel is the truncated mean of the known neighbours, and alpha stays 0.
            // Example: reds of 255, 0 and 0 give 85.
            px[i] = ((r / count) << 16) | ((g / count) << 8) | (b / count);
            _fresh.push_back(i);
        }
    }
    _y = end;
    if (_y < h) return false;
    _y = 0;
    // The bleed ends when a pass coloured nothing or after _passes passes; with passes 4 it ends
    // when _pass reaches 4. Assigning {} gives back _fresh's memory.
    if (_fresh.empty() || ++_pass >= _passes) {
        _stage = Stage::Done;
        _fresh = {};
        return true;
    }
    // This pass's texels become sources only now, for the next pass.
    for (size_t i : _fresh) _known[i] = 1;
    _fresh.clear();
    return false;
}

void bleedEdges(uint32_t* px, int w, int h, int passes) {
    BandedBleed bleed(px, w, h, passes);
    // Each step covers all h rows, so one call finishes a whole stage or pass.
    while (!bleed.step(h)) {
    }
}

} // namespace fw
