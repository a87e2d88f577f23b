#include "platform/backend/SdlRenderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"
#include "platform/display/Tilesheet.hpp"
#include "platform/image/TextureLevels.hpp"
#include "support/QuadsOfRecords.hpp"

namespace {

// SDL's software renderer drawing into a plain surface: no window, pixels readable at once.
class SdlRendererTest : public ::testing::Test {
protected:
    static constexpr int W = 64;
    static constexpr int H = 64;

    void SetUp() override {
        surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        renderer = std::make_unique<fw::SdlRenderer>(sdl);
        stage = std::make_shared<fw::Stage>(W, H, 0x333333);
    }
    void TearDown() override {
        renderer.reset();
        stage.reset();
        if (sdl != nullptr) SDL_DestroyRenderer(sdl);
        if (surface != nullptr) SDL_FreeSurface(surface);
    }

    void draw() {
        renderer->renderStage(*stage);
        SDL_RenderFlush(sdl);
    }
    uint32_t pixel(int x, int y) const {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
    }
    static int channel(uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

    static std::shared_ptr<fw::BitmapData> solid(int w, int h, uint32_t argb) {
        return std::make_shared<fw::BitmapData>(w, h, true, argb);
    }
    std::shared_ptr<fw::Sprite> addSprite() {
        auto sprite = std::make_shared<fw::Sprite>();
        stage->addChild(sprite);
        return sprite;
    }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<fw::SdlRenderer> renderer;
    std::shared_ptr<fw::Stage> stage;
};

void expectNear(uint32_t actual, uint32_t expected, int tolerance, const char* what) {
    for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
            << what << ": got " << std::hex << actual << " expected " << expected;
    }
}

TEST_F(SdlRendererTest, BitmapsLandAtTheirStagePositionOverTheStageColour) {
    auto bitmap = std::make_shared<fw::Bitmap>(solid(8, 4, 0xFFFF0000));
    bitmap->set_x(10);
    bitmap->set_y(20);
    stage->addChild(bitmap);
    auto faded = std::make_shared<fw::Bitmap>(solid(4, 4, 0xFFFFFFFF));
    faded->set_x(40);
    faded->set_alpha(0.5);
    stage->addChild(faded);
    auto hidden = std::make_shared<fw::Bitmap>(solid(4, 4, 0xFF00FF00));
    hidden->set_visible(false);
    stage->addChild(hidden);
    draw();

    expectNear(pixel(0, 0), 0xFF333333, 0, "background");
    expectNear(pixel(10, 20), 0xFFFF0000, 0, "bitmap corner");
    expectNear(pixel(17, 23), 0xFFFF0000, 0, "bitmap far corner");
    expectNear(pixel(18, 23), 0xFF333333, 0, "right of the bitmap");
    expectNear(pixel(10, 24), 0xFF333333, 0, "below the bitmap");
    expectNear(pixel(41, 1), 0xFF999999, 2, "half-transparent white");
    expectNear(pixel(1, 1), 0xFF333333, 0, "invisible bitmap");
}

TEST_F(SdlRendererTest, ChangedPixelsAreUploadedAgain) {
    auto data = solid(4, 4, 0xFF0000FF);
    stage->addChild(std::make_shared<fw::Bitmap>(data));
    draw();
    expectNear(pixel(2, 2), 0xFF0000FF, 0, "first upload");
    data->fillRect(fw::Rectangle(0, 0, 4, 4), 0xFF00FF00);
    draw();
    expectNear(pixel(2, 2), 0xFF00FF00, 0, "after the change");
}

// Records with the engine's flags: x, y, rect, 2x2 matrix, r, g, b, alpha.
std::vector<double> tile(double x, double y, double rx, double ry, double rw, double rh, double scale,
                         double r = 1, double g = 1, double b = 1, double a = 1) {
    return {x, y, rx, ry, rw, rh, scale, 0, 0, scale, r, g, b, a};
}

constexpr int ENGINE_FLAGS = fw::Tilesheet::TILE_RECT | fw::Tilesheet::TILE_TRANS_2x2 |
                             fw::Tilesheet::TILE_RGB | fw::Tilesheet::TILE_ALPHA;

using testsupport::quadsOf;

TEST_F(SdlRendererTest, TilesCarryVertexColourAndClipSourceRectsToTheBitmap) {
    fw::Tilesheet sheet(solid(8, 8, 0xFFFFFFFF));
    auto sprite = addSprite();
    std::vector<double> data = tile(0, 0, 0, 0, 8, 8, 1, 1, 0, 0, 1);        // tinted red
    const std::vector<double> half = tile(16, 0, 0, 0, 8, 8, 1, 0, 0, 1, 0.5);  // blue at half alpha
    // Reaches past the bitmap's right and bottom edges: drawn clipped to 4 x 4, never refused.
    const std::vector<double> clipped = tile(32, 0, 4, 4, 12, 12, 1, 0, 1, 0, 1);
    data.insert(data.end(), half.begin(), half.end());
    data.insert(data.end(), clipped.begin(), clipped.end());
    sheet.drawTiles(sprite->get_graphics(), data, false, ENGINE_FLAGS);
    draw();

    expectNear(pixel(4, 4), 0xFFFF0000, 0, "red tint");
    expectNear(pixel(20, 4), 0xFF191999, 2, "blue at half alpha over 0x333333");
    expectNear(pixel(33, 1), 0xFF00FF00, 0, "clipped tile");
    expectNear(pixel(36, 1), 0xFF333333, 0, "clipped tile ends with the bitmap");
    expectNear(pixel(33, 5), 0xFF333333, 0, "clipped tile ends with the bitmap (down)");
}

// Tiles that change no pixel are left out; those reaching into the output from outside are not.
TEST_F(SdlRendererTest, TilesOutsideTheOutputOrTransparentAreLeftOutAndOthersStay) {
    fw::Tilesheet sheet(solid(8, 8, 0xFFFFFFFF));
    auto sprite = addSprite();
    std::vector<double> data;
    for (const auto& t : {tile(-4, -4, 0, 0, 8, 8, 1, 1, 0, 0, 1),     // corner reaches in
                          tile(-100, 10, 0, 0, 8, 8, 1, 0, 1, 0, 1),   // wholly outside
                          tile(20, 20, 0, 0, 8, 8, 1, 0, 0, 1, 0),     // transparent
                          tile(60, 60, 0, 0, 8, 8, 1, 0, 1, 0, 1)})    // partly outside
        data.insert(data.end(), t.begin(), t.end());
    sheet.drawTiles(sprite->get_graphics(), data, false, ENGINE_FLAGS);
    draw();
    expectNear(pixel(0, 0), 0xFFFF0000, 0, "corner tile");
    expectNear(pixel(3, 3), 0xFFFF0000, 0, "corner tile's far corner");
    expectNear(pixel(4, 4), 0xFF333333, 0, "past the corner tile");
    expectNear(pixel(24, 24), 0xFF333333, 0, "transparent tile");
    expectNear(pixel(63, 63), 0xFF00FF00, 0, "tile partly outside");
}

// A batch whose tiles all change no pixel sends nothing, so its bitmap gets no texture: tiles at
// alpha 0 of their own or after the sprite's fade, inside the output or not, and tiles wholly
// outside it; as records and as the engine's quads alike.
// Readying the renderer's draws and a bitmap's texture up front leaves the output as it was, and
// the frames after it draw as they would have.
TEST_F(SdlRendererTest, PreparingTheDrawingChangesNoPixel) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            static_cast<uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] = 0xFF000000u | uint32_t(x * 4 << 16 | y * 4);
    auto pixels = solid(4, 4, 0xFFFF0000);
    renderer->prepareDrawing();
    renderer->prepareTexture(*pixels, 0);
    SDL_RenderFlush(sdl);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(pixel(x, y), 0xFF000000u | uint32_t(x * 4 << 16 | y * 4)) << x << "," << y;

    auto bitmap = std::make_shared<fw::Bitmap>(pixels);
    bitmap->set_x(2);
    stage->addChild(bitmap);
    draw();
    expectNear(pixel(0, 0), 0xFF333333, 0, "background");
    expectNear(pixel(3, 1), 0xFFFF0000, 0, "bitmap");
}

// A texture made ahead comes a band of rows a call (or more: a picture that gives its pixels up to
// its texture has them bled a band a call first) and draws as one made at its first draw, whether
// it was whole before that draw or the draw found rows still to come.
TEST_F(SdlRendererTest, TexturesMadeAheadComeABandAtATimeAndDrawAsOnesMadeAtOnce) {
    const int band = 10, bands = (H + band - 1) / band;
    const auto picture = [] {
        auto data = std::make_shared<fw::BitmapData>(W, H, true, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 8; x < W; ++x) data->setPixel32(x, y, uint32_t((x * 4) << 24 | (y * 4) << 16 | (x ^ y) << 8 | 0x80));
        return data;
    };
    const auto drawn = [&](std::shared_ptr<fw::BitmapData> data) {
        stage->removeChildren();
        stage->addChild(std::make_shared<fw::Bitmap>(data));
        draw();
        std::vector<uint32_t> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(pixel(x, y));
        return out;
    };
    const std::vector<uint32_t> atOnce = drawn(picture());
    for (const bool givesPixelsUp : {false, true}) {
        for (const int before : {0, 1, 2}) {  // 0: until whole
            SCOPED_TRACE(std::string(givesPixelsUp ? "kept as PNG data" : "kept") + ", calls before the draw: " +
                         std::to_string(before));
            auto data = picture();
            if (givesPixelsUp) data->keepSource(std::make_shared<const std::vector<uint8_t>>(data->encodePng()));
            int calls = 0;
            bool whole = false, hadTexture = false;
            while (!whole && calls < (before > 0 ? before : 1000)) {
                SDL_Texture* texture = nullptr;
                whole = renderer->textures().prepare(*data, 0, W * band, texture);
                // Made once bled, then kept.
                if (!givesPixelsUp || hadTexture) {
                    ASSERT_NE(texture, nullptr) << calls;
                }
                hadTexture = texture != nullptr;
                ++calls;
            }
            EXPECT_EQ(whole, before == 0);
            if (before == 0) {
                EXPECT_GE(calls, givesPixelsUp ? bands + 1 : bands);
                EXPECT_LE(calls, givesPixelsUp ? bands * 8 : bands);
            }
            EXPECT_EQ(drawn(data), atOnce);
        }
    }
}

TEST_F(SdlRendererTest, BatchesThatChangeNoPixelSendNothing) {
    struct Case {
        const char* what;
        std::vector<std::vector<double>> tiles;
        double spriteAlpha;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"transparent, inside", {tile(10, 10, 0, 0, 8, 8, 1, 1, 1, 1, 0), tile(30, 30, 0, 0, 8, 8, 1, 1, 1, 1, 0)}, 1, false},
        {"faded to nothing, inside", {tile(10, 10, 0, 0, 8, 8, 1, 1, 1, 1, 0.003)}, 0.4, false},
        {"wholly outside", {tile(-100, 10, 0, 0, 8, 8, 1), tile(100, 10, 0, 0, 8, 8, 1)}, 1, false},
        {"transparent or outside", {tile(10, 10, 0, 0, 8, 8, 1, 1, 1, 1, 0), tile(10, 100, 0, 0, 8, 8, 1)}, 1, false},
        {"one seen among transparent ones", {tile(10, 10, 0, 0, 8, 8, 1, 1, 1, 1, 0), tile(30, 30, 0, 0, 8, 8, 1)}, 1, true},
        {"faint but seen", {tile(10, 10, 0, 0, 8, 8, 1, 1, 1, 1, 0.003)}, 1, true},
    };
    for (const Case& c : cases) {
        for (bool asQuads : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (asQuads ? ", quads" : ", records"));
            auto bitmap = std::make_shared<fw::BitmapData>(8, 8, true, 0xFFFFFFFF);
            bitmap->setPixel32(0, 0, 0xFF000000);
            fw::Tilesheet sheet(bitmap);
            auto sprite = addSprite();
            sprite->set_alpha(c.spriteAlpha);
            std::vector<double> data;
            for (const auto& t : c.tiles) data.insert(data.end(), t.begin(), t.end());
            if (asQuads) {
                fw::TileQuads quads = quadsOf(data, *bitmap);
                sheet.drawQuadsSwap(sprite->get_graphics(), quads, false, 0);
            } else {
                sheet.drawTiles(sprite->get_graphics(), data, false, ENGINE_FLAGS);
            }
            draw();
            EXPECT_EQ(bitmap->textureSlot().handle != nullptr, c.sent);
            stage->removeChild(sprite);
        }
    }
}

// One-pixel black and white stripes drawn at a quarter of their size: a single sample per pixel
// would give pure black or pure white; the reduced copies give an even grey.
TEST_F(SdlRendererTest, StrongReductionsShowTheAverageInsteadOfAliasing) {
    auto stripes = std::make_shared<fw::BitmapData>(128, 128, true, 0xFF000000);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; x += 2) stripes->setPixel32(x, y, 0xFFFFFFFF);
    }
    fw::Tilesheet sheet(stripes);
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smoothed" : "unsmoothed");
        stage->removeChildren();
        auto sprite = addSprite();
        sheet.drawTiles(sprite->get_graphics(), tile(0, 0, 0, 0, 128, 128, 0.25), smooth, ENGINE_FLAGS);
        auto bitmap = std::make_shared<fw::Bitmap>(stripes, fw::PixelSnapping::NEVER, smooth);
        bitmap->set_scaleX(0.25);
        bitmap->set_scaleY(0.25);
        bitmap->set_x(32);
        stage->addChild(bitmap);
        draw();
        for (int x : {0, 5, 13, 30, 34, 45, 62}) {
            for (int y : {3, 17}) {
                const int grey = channel(pixel(x, y), 8);
                EXPECT_NEAR(grey, 128, 24) << "at " << x << "," << y;
            }
        }
    }
}

// Art with transparent margins and detail that aliases when sampled too sparsely.
std::shared_ptr<fw::BitmapData> checkeredArt() {
    auto b = std::make_shared<fw::BitmapData>(128, 96, true, 0);
    for (int y = 30; y < 80; ++y)
        for (int x = 41; x < 100; ++x)
            if ((x / 3 + y / 5) % 2 == 0) b->setPixel32(x, y, 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 2));
    return b;
}

// An image made ready for a quarter of its size ahead of drawing looks the same as one reduced at
// its first draw, its transparent parts left out of its tiles, and drawing it never needs its
// full-size pixels back.
TEST_F(SdlRendererTest, PreparedImagesDrawAsReducedOnesWithoutTheirFullPixels) {
    auto art = checkeredArt;
    auto drawAtQuarter = [&](const std::shared_ptr<fw::BitmapData>& data) {
        stage->removeChildren();
        auto bitmap = std::make_shared<fw::Bitmap>(data, fw::PixelSnapping::NEVER, true);
        bitmap->set_scaleX(0.25);
        bitmap->set_scaleY(0.25);
        stage->addChild(bitmap);
        fw::Tilesheet sheet(data);
        std::vector<double> tiles = tile(32, 0, 0, 0, 128, 96, 0.25);
        const std::vector<double> part = tile(0, 30, 40, 20, 88, 76, 0.2);
        tiles.insert(tiles.end(), part.begin(), part.end());
        // Turned a quarter, clipped at the right edge of the output.
        const std::vector<double> turned = {50, 30, 0, 0, 128, 96, 0, 0.25, -0.25, 0, 1, 1, 1, 1};
        tiles.insert(tiles.end(), turned.begin(), turned.end());
        sheet.drawTiles(addSprite()->get_graphics(), tiles, true, ENGINE_FLAGS);
        draw();
        std::vector<uint32_t> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(pixel(x, y));
        return out;
    };
    const std::vector<uint32_t> reducedOnDraw = drawAtQuarter(art());
    auto prepared = art();
    fw::levels::prepare(*prepared, 0.25, std::make_shared<const std::vector<uint8_t>>(prepared->encodePng()));
    ASSERT_TRUE(prepared->isPacked());
    ASSERT_NE(prepared->get_coverage(), nullptr);
    EXPECT_EQ(drawAtQuarter(prepared), reducedOnDraw);
    EXPECT_TRUE(prepared->isPacked());
    // Shown larger later, its full pixels are decoded for the texture and packed again after.
    stage->removeChildren();
    auto full = std::make_shared<fw::Bitmap>(prepared);
    full->set_x(-40);
    full->set_y(-30);
    stage->addChild(full);
    draw();
    EXPECT_TRUE(prepared->isPacked());
    expectNear(pixel(2, 0), 0xFF54003C, 0, "full size");
}

// An image loaded for its full size lives in its textures and its PNG data once drawn, whatever
// blend draws it, and looks as one that kept its pixels.
TEST_F(SdlRendererTest, ImagesShownAtFullSizeKeepOnlyTheirTexturesAndPngData) {
    const auto drawWith = [&](const std::shared_ptr<fw::BitmapData>& data, int blend) {
        stage->removeChildren();
        fw::Tilesheet sheet(data);
        sheet.drawTiles(addSprite()->get_graphics(), tile(-40, -30, 0, 0, 128, 96, 1), true, ENGINE_FLAGS | blend);
        draw();
        std::vector<uint32_t> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(pixel(x, y));
        return out;
    };
    for (int mode : {0, fw::Tilesheet::TILE_BLEND_MULTIPLY}) {
        SCOPED_TRACE(mode);
        const std::vector<uint32_t> held = drawWith(checkeredArt(), mode);
        auto png = std::make_shared<const std::vector<uint8_t>>(checkeredArt()->encodePng());
        auto loaded = fw::BitmapData::fromPngBytes(*png).bitmapData;
        fw::levels::prepare(*loaded, 1.0, png);
        EXPECT_FALSE(loaded->isPacked()) << "its full pixels make its first texture";
        EXPECT_EQ(drawWith(loaded, mode), held);
        EXPECT_TRUE(loaded->isPacked());
        EXPECT_EQ(drawWith(loaded, mode), held);
    }
}

// A bitmap that can draw its pixels again lets them go once its texture is made; one that
// changes at every frame keeps them (redrawn in place) until it stays unchanged for a while.
TEST_F(SdlRendererTest, BitmapsThatCanDrawTheirPixelsAgainLetThemGoUnlessBusy) {
    const auto paint = [](uint32_t* p, int w, int h) { std::fill(p, p + w * h, 0xFFFF0000u); };
    auto steady = std::make_shared<fw::BitmapData>(4, 4, true, 0);
    auto busy = std::make_shared<fw::BitmapData>(4, 4, true, 0);
    stage->addChild(std::make_shared<fw::Bitmap>(steady));
    auto shown = std::make_shared<fw::Bitmap>(busy);
    shown->set_x(8);
    stage->addChild(shown);
    steady->redrawWith(paint);
    for (int frame = 0; frame < 20; ++frame) {
        busy->redrawWith(paint);
        draw();
        EXPECT_TRUE(steady->isDropped()) << frame;
        if (frame > 1) {
            ASSERT_FALSE(busy->isDropped()) << frame;
        }
    }
    expectNear(pixel(1, 1), 0xFFFF0000, 0, "drawn from its texture");
    expectNear(pixel(9, 1), 0xFFFF0000, 0, "the busy one");
    for (int frame = 0; frame < 10; ++frame) draw();
    EXPECT_TRUE(busy->isDropped());
}

// An image made ready for half its size and then shrunk further is drawn from its half-size copy
// until the smaller one, made in the background from its packed data, is there; an image
// disposed meanwhile does not hold that up.
TEST_F(SdlRendererTest, SmallerLevelsOfPreparedImagesAreMadeInTheBackground) {
    auto drawAtQuarter = [&](const std::shared_ptr<fw::BitmapData>& data) {
        stage->removeChildren();
        auto bitmap = std::make_shared<fw::Bitmap>(data, fw::PixelSnapping::NEVER, true);
        bitmap->set_scaleX(0.25);
        bitmap->set_scaleY(0.25);
        stage->addChild(bitmap);
        draw();
        std::vector<uint32_t> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(pixel(x, y));
        return out;
    };
    const std::vector<uint32_t> reducedOnDraw = drawAtQuarter(checkeredArt());
    auto prepareForHalf = [&] {
        auto b = checkeredArt();
        fw::levels::prepare(*b, 0.5, std::make_shared<const std::vector<uint8_t>>(b->encodePng()));
        EXPECT_TRUE(b->isPacked());
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        EXPECT_FALSE(b->takePreparedLevel(2, w, h, px)) << "only the level the window needs is made ahead";
        EXPECT_NE(renderer->textures().texture(*b, 1), nullptr);
        return b;
    };
    auto dropped = prepareForHalf();
    auto shrunk = prepareForHalf();
    drawAtQuarter(dropped);
    dropped->dispose();

    const std::vector<uint32_t> first = drawAtQuarter(shrunk);
    EXPECT_NE(first[size_t(13 * W + 17)], 0xFF333333u) << "drawn from the half-size copy meanwhile";
    bool made = false;
    for (int i = 0; i < 2000 && !made; ++i) {
        made = drawAtQuarter(shrunk) == reducedOnDraw;
        if (!made) SDL_Delay(1);
    }
    EXPECT_TRUE(made);
    EXPECT_TRUE(shrunk->isPacked());
}

// One colour throughout is drawn from a single texel, and from its pixels once they change.
TEST_F(SdlRendererTest, OneColourBitmapsDrawAsThatColourAtEverySize) {
    auto data = solid(200, 100, 0xFF2080C0);
    auto big = std::make_shared<fw::Bitmap>(data, fw::PixelSnapping::NEVER, true);
    big->set_scaleX(0.2);
    big->set_scaleY(0.2);
    stage->addChild(big);
    auto small = std::make_shared<fw::Bitmap>(data, fw::PixelSnapping::NEVER, true);
    small->set_x(48);
    small->set_scaleX(0.05);
    small->set_scaleY(0.05);
    stage->addChild(small);
    draw();
    for (auto [x, y] : {std::pair{0, 0}, {39, 19}, {20, 10}, {48, 0}, {57, 4}}) expectNear(pixel(x, y), 0xFF2080C0, 0, "one colour");
    expectNear(pixel(40, 10), 0xFF333333, 0, "beside it");
    data->fillRect(fw::Rectangle(0, 0, 100, 100), 0xFFFF0000);
    draw();
    expectNear(pixel(5, 10), 0xFFFF0000, 0, "changed half");
    expectNear(pixel(35, 10), 0xFF2080C0, 0, "unchanged half");
}

// With a zero origin the engine's record layout and the one with an origin mean the same tiles
// and must give the same pixels, runs of repeated records (whose work the decoder reuses) too.
TEST_F(SdlRendererTest, EngineLayoutAndGeneralLayoutDrawAlike) {
    auto atlas = std::make_shared<fw::BitmapData>(16, 16, true, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) atlas->setPixel32(x, y, 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40);
    }
    fw::Tilesheet sheet(atlas);
    const double nan = std::nan("");
    // x, y, rect, matrix (scaled, rotated, mirrored), colour, alpha; one with a NaN, one off the
    // bitmap, one clipped.
    const std::vector<std::vector<double>> tiles = {
        {2, 2, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1},
        {20, 4, 4, 4, 8, 8, 0, 1.5, -1.5, 0, 0.5, 1, 0.25, 0.8},
        {40, 30, 2, 2, 12, 6, -2, 0, 0, 1, 1, 1, 1, 0.5},
        {5, 40, 0, 0, 8, 8, nan, 0, 0, 1, 1, 1, 1, 1},
        {5, 40, 20, 20, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1},
        {8, 44, 10, 10, 10, 10, 1.25, 0, 0, 1.25, 1, 0, 1, 1},
        // Runs that repeat everything but the position (the decoder reuses the work),
        // including repeats of an unusable record and a far one.
        {30, 2, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1},
        {40, 2, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 1},
        {40, 12, 0, 0, 8, 8, 1, 0, 0, 1, 1, 1, 1, 0.5},
        // Another rectangle that fails after it is placed, then the first again with another matrix.
        {20, 50, 4, 4, 8, 8, nan, 0, 0, 1, 1, 1, 1, 1},
        {30, 50, 0, 0, 8, 8, 0.5, 0, 0, 0.5, 1, 1, 1, 1},
        {5, 40, 0, 0, 8, 8, nan, 0, 0, 1, 1, 1, 1, 1},
        {2e9, 20, 4, 4, 8, 8, 0, 1.5, -1.5, 0, 0.5, 1, 0.25, 0.8},
        {50, 20, 4, 4, 8, 8, 0, 1.5, -1.5, 0, 0.5, 1, 0.25, 0.8},
        {nan, 20, 4, 4, 8, 8, 0, 1.5, -1.5, 0, 0.5, 1, 0.25, 0.8},
    };
    std::vector<double> engine, general;
    for (const auto& t : tiles) {
        engine.insert(engine.end(), t.begin(), t.end());
        general.insert(general.end(), t.begin(), t.begin() + 6);
        general.insert(general.end(), {0.0, 0.0});  // origin
        general.insert(general.end(), t.begin() + 6, t.end());
    }
    // The engine layout, the general one and the same tiles as quads; each through a moved and
    // squashed sprite and straight onto the stage.
    for (bool moved : {true, false}) {
        SCOPED_TRACE(moved ? "moved" : "unmoved");
        std::vector<uint32_t> pixels[3];
        for (int pass = 0; pass < 3; ++pass) {
            stage->removeChildren();
            auto sprite = addSprite();
            if (moved) {
                sprite->set_x(1.5);
                sprite->set_scaleY(0.75);
            }
            if (pass < 2) {
                sheet.drawTiles(sprite->get_graphics(), pass == 0 ? engine : general, false,
                                ENGINE_FLAGS | (pass == 0 ? 0 : fw::Tilesheet::TILE_ORIGIN));
            } else {
                fw::TileQuads quads = quadsOf(engine, *atlas);
                sheet.drawQuadsSwap(sprite->get_graphics(), quads, false, 0);
            }
            draw();
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) pixels[pass].push_back(pixel(x, y));
            }
        }
        int differing = 0, differingQuads = 0, drawn = 0;
        for (size_t i = 0; i < pixels[0].size(); ++i) {
            differing += pixels[0][i] != pixels[1][i];
            differingQuads += pixels[0][i] != pixels[2][i];
            drawn += pixels[0][i] != 0xFF333333u;
        }
        EXPECT_GT(drawn, 300);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(differingQuads, 0);
    }
}

struct BlendCase {
    int flag;
    uint32_t background;
    uint32_t source;
    uint32_t low, high;  // expected range per channel (all three channels alike)
    const char* name;
};

TEST_F(SdlRendererTest, TileBlendModes) {
    const BlendCase cases[] = {
        {fw::Tilesheet::TILE_BLEND_NORMAL, 0x404040, 0xFF808080, 0x80, 0x80, "normal"},
        {fw::Tilesheet::TILE_BLEND_ADD, 0x404040, 0xFF808080, 0xC0, 0xC0, "add"},
        {fw::Tilesheet::TILE_BLEND_MULTIPLY, 0x808080, 0xFF808080, 0x3F, 0x41, "multiply"},
        // Screen where the renderer supports it (0xC0), else the documented fallback to add.
        {fw::Tilesheet::TILE_BLEND_SCREEN, 0x808080, 0xFF808080, 0xBF, 0xFF, "screen"},
        // Transparent texels change nothing in any mode.
        {fw::Tilesheet::TILE_BLEND_MULTIPLY, 0x808080, 0x00FFFFFF, 0x80, 0x80, "multiply, transparent"},
        {fw::Tilesheet::TILE_BLEND_SCREEN, 0x808080, 0x00FFFFFF, 0x80, 0x80, "screen, transparent"},
        {fw::Tilesheet::TILE_BLEND_ADD, 0x808080, 0x00FFFFFF, 0x80, 0x80, "add, transparent"},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        stage->removeChildren();
        stage->set_color(c.background);
        auto bitmap = solid(4, 4, c.source);
        fw::Tilesheet sheet(bitmap);
        for (bool quads : {false, true}) {
            SCOPED_TRACE(quads ? "quads" : "records");
            stage->removeChildren();
            auto sprite = addSprite();
            if (quads) {
                fw::TileQuads q = quadsOf(tile(0, 0, 0, 0, 4, 4, 4), *bitmap);
                sheet.drawQuadsSwap(sprite->get_graphics(), q, false, c.flag);
            } else {
                sheet.drawTiles(sprite->get_graphics(), tile(0, 0, 0, 0, 4, 4, 4), false, ENGINE_FLAGS | c.flag);
            }
            draw();
            for (int shift : {16, 8, 0}) {
                const int v = channel(pixel(8, 8), shift);
                EXPECT_GE(v, int(c.low));
                EXPECT_LE(v, int(c.high));
            }
        }
    }
    // Premultiplying the colours for these blends happens on a copy: quads drawn again are
    // unchanged.
    for (int flag : {fw::Tilesheet::TILE_BLEND_MULTIPLY, fw::Tilesheet::TILE_BLEND_SCREEN}) {
        stage->removeChildren();
        auto bitmap = solid(4, 4, 0xFF808080);
        fw::Tilesheet sheet(bitmap);
        auto sprite = addSprite();
        fw::TileQuads q = quadsOf(tile(0, 0, 0, 0, 4, 4, 4, 1, 1, 1, 0.5), *bitmap);
        sheet.drawQuadsSwap(sprite->get_graphics(), q, false, flag);
        draw();
        draw();
        const fw::TileVertex& v = sprite->get_graphics().get_tileBatches()[0].source->quads.vertices[0];
        EXPECT_EQ(v.r, 255);
        EXPECT_EQ(v.a, 128);
    }
}

TEST_F(SdlRendererTest, VectorFillsAreDrawnAsTriangles) {
    auto sprite = addSprite();
    sprite->get_graphics().beginFill(0x00FF00, 1);
    sprite->get_graphics().drawRect(8, 8, 16, 8);
    sprite->get_graphics().endFill();
    sprite->set_scaleX(2);
    draw();
    expectNear(pixel(18, 10), 0xFF00FF00, 0, "inside the scaled rectangle");
    expectNear(pixel(46, 14), 0xFF00FF00, 0, "inside, right end");
    expectNear(pixel(50, 10), 0xFF333333, 0, "right of it");
    expectNear(pixel(18, 18), 0xFF333333, 0, "below it");
}

// A display object kind the SDL renderer has no path of its own for goes through the portable
// rasteriser; one that draws nothing there leaves the frame as it was.
class PlainObject : public fw::DisplayObject {
public:
    fw::Rectangle getLocalBounds() const override { return fw::Rectangle(0, 0, 30, 10); }
};

TEST_F(SdlRendererTest, OtherDisplayObjectsAreRasterisedWithoutDisturbingTheFrame) {
    auto bitmap = std::make_shared<fw::Bitmap>(solid(4, 4, 0xFFFF0000));
    stage->addChild(bitmap);
    auto other = std::make_shared<PlainObject>();
    other->set_scaleX(2);
    stage->addChild(other);
    for (int frame = 0; frame < 2; ++frame) {
        draw();
        expectNear(pixel(1, 1), 0xFFFF0000, 0, "bitmap below the other object");
        expectNear(pixel(20, 5), 0xFF333333, 0, "nothing drawn by the other object");
    }
    stage->removeChild(other);
    other.reset();
    draw();  // its cached bitmap is dropped with it
    expectNear(pixel(1, 1), 0xFFFF0000, 0, "bitmap");
}

TEST(TextureCacheLevels, PickTheCopyThatLeavesAtMostHalvingToTheSampler) {
    struct Case { double scale; int level; };
    const Case cases[] = {{2.0, 0}, {1.0, 0}, {0.51, 0}, {0.5, 1}, {0.3, 1}, {0.258, 1}, {0.25, 2},
                          {0.13, 2}, {0.1, 3}, {1e-9, fw::TextureCache::MAX_LEVELS - 1}, {0.0, 0}, {-1.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(fw::TextureCache::levelForScale(c.scale), c.level) << c.scale;
}

} // namespace
