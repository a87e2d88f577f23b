/*
 * Checks Image in the two render modes. Software tests render into a plain bitmap and read its
 * pixels, the tinted buffer, the colour transform and the static CGR::matrix that a draw leaves
 * behind. Hardware tests call renderAtlas and read back the single tile the atlas then holds
 * pending. Factory tests cover rectangles, circles and polygons along with their error messages.
 * The last test uses a subclass that repaints its own source, to check that its flipped copy stays
 * its own.
 */
#include "engine/graphics/Image.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GraphicsTestSupport.hpp"
#include "platform/Error.hpp"

using namespace cg;
using gfxtest::makeBitmap;
using gfxtest::pendingTiles;

namespace {

constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;

// A row of four distinct opaque pixels: red, green, blue, white.
std::shared_ptr<fw::BitmapData> imageStrip() {
    // Pixel x takes entry x of the table, so the strip is four pixels wide and one high.
    return makeBitmap(4, 1, [](int x, int) {
        const uint32_t c[] = {RED, GREEN, BLUE, WHITE};
        return c[x];
    });
}

class ImageSoftware : public ::testing::Test {
protected:
    void SetUp() override { gfxtest::resetEngine(RenderMode::BUFFER); }
};

class ImageHardware : public ::testing::Test {
protected:
    void SetUp() override { gfxtest::resetEngine(RenderMode::HARDWARE); }
    // Wraps a white w × h bitmap as an ImageType, so in hardware mode the image draws from an
    // atlas region.
    std::shared_ptr<Image> image(int w, int h) {
        return std::make_shared<Image>(ImageType::fromBitmapData(
            std::make_shared<fw::BitmapData>(w, h, true, WHITE)));
    }
    // The image's region belongs to an atlas, and the tiles pending there are the ones this image
    // queued.
    std::vector<gfxtest::Tile> tilesOf(const Image& img) {
        return pendingTiles(*img.get_region()->get_parent());
    }
};

TEST_F(ImageSoftware, CopiesAtPositionMinusOriginAndPinsFractionalPositions) {
    Image img(makeBitmap(2, 2, [](int, int) { return RED; }));
    EXPECT_TRUE(img.blit);
    img.x = 5;
    img.y = 6;
    img.originX = 1;
    img.originY = 2;
    fw::BitmapData target(10, 10, true, 0);
    fw::Point point(1, 1), camera(2, 0);
    // scrollX 0.5 applies half of the camera's x of 2. The camera's y is 0, so scrollY has no
    // effect here.
    img.scrollX = 0.5;
    img.render(target, point, camera);
    // (1 + 5 - 1 - 2 * 0.5, 1 + 6 - 2) = (4, 5)
    EXPECT_EQ(target.getPixel32(4, 5), RED);
    EXPECT_EQ(target.getPixel32(5, 6), RED);
    EXPECT_EQ(target.getPixel32(3, 5), 0u);
    EXPECT_EQ(target.getPixel32(6, 7), 0u);

    // Fractional copy positions are truncated toward zero.
    struct Case { double x; int expected; };
    // -0.5 lands on 0, not -1, so the conversion truncates rather than floors.
    for (Case c : {Case{2.7, 2}, Case{2.2, 2}, Case{-0.5, 0}}) {
        fw::BitmapData t(10, 1, true, 0);
        Image one(makeBitmap(1, 1, [](int, int) { return RED; }));
        one.x = c.x;
        fw::Point p, cam;
        one.render(t, p, cam);
        for (int px = 0; px < 10; ++px)
            EXPECT_EQ(t.getPixel32(px, 0), px == c.expected ? RED : 0u) << "x " << c.x;
    }
}

TEST_F(ImageSoftware, MatrixDrawTurnsAndScalesAboutTheOrigin) {
    Image img(makeBitmap(32, 32, [](int, int) { return WHITE; }));
    img.x = img.y = 100;
    img.originX = img.originY = 16;
    // Scale 2 about origin 16 puts the corner at 100 - 16 × 2 = 68, so the 64 drawn pixels cover
    // 68 to 131.
    img.set_scale(2);
    fw::BitmapData target(200, 200, true, 0);
    fw::Point p, cam;
    img.render(target, p, cam);
    EXPECT_DOUBLE_EQ(CGR::matrix.a, 2);
    EXPECT_DOUBLE_EQ(CGR::matrix.tx, 68);
    EXPECT_DOUBLE_EQ(CGR::matrix.ty, 68);
    EXPECT_EQ(target.getPixel32(68, 68), WHITE);
    EXPECT_EQ(target.getPixel32(131, 131), WHITE);
    EXPECT_EQ(target.getPixel32(67, 67), 0u);

    img.set_scale(1);
    // A turn of 90 maps the bitmap's x axis onto -y. The origin (16, 16) stays at (100, 100),
    // which puts tx at 84 and ty at 116.
    img.angle = 90;
    img.render(target, p, cam);
    EXPECT_NEAR(CGR::matrix.a, 0, 1e-12);
    EXPECT_DOUBLE_EQ(CGR::matrix.b, -1);
    EXPECT_DOUBLE_EQ(CGR::matrix.c, 1);
    EXPECT_DOUBLE_EQ(CGR::matrix.tx, 84);
    EXPECT_DOUBLE_EQ(CGR::matrix.ty, 116);
}

TEST_F(ImageSoftware, ColourTransformTable) {
    struct Case {
        int32_t color; double tinting, mode, alpha;
        bool none; double rm, gm, bm, ro, go, bo, am;
    };
    // White at full tint and a tinting of 0 need no transform. Mode 0 multiplies by the colour,
    // while mode 1 zeroes the multipliers and adds 255 times the colour. A partial tinting blends
    // each multiplier toward 1, for example 0.5 × 128 / 255 + 0.5 for grey at 0.5.
    const Case cases[] = {
        {0xFFFFFF, 1, 0, 1, true, 0, 0, 0, 0, 0, 0, 0},
        {0xFF0000, 1, 0, 1, false, 1, 0, 0, 0, 0, 0, 1},
        {0xFF0000, 1, 1, 1, false, 0, 0, 0, 255, 0, 0, 1},
        {0xFF0000, 0, 0, 1, true, 0, 0, 0, 0, 0, 0, 0},
        {0xFFFFFF, 1, 0, 0.5, false, 1, 1, 1, 0, 0, 0, 0.5},
        {0x808080, 0.5, 0, 1, false, 0.5 * 128.0 / 255 + 0.5, 0.5 * 128.0 / 255 + 0.5,
         0.5 * 128.0 / 255 + 0.5, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Image img(makeBitmap(1, 1, [](int, int) { return WHITE; }));
        img.set_tintMode(c.mode);
        img.set_tinting(c.tinting);
        img.set_color(c.color);
        img.set_alpha(c.alpha);
        SCOPED_TRACE(std::to_string(c.color) + " t" + std::to_string(c.tinting));
        if (c.none) {
            EXPECT_EQ(img.get_tint(), nullptr);
            continue;
        }
        ASSERT_NE(img.get_tint(), nullptr);
        const auto& t = *img.get_tint();
        EXPECT_NEAR(t.redMultiplier, c.rm, 1e-12);
        EXPECT_NEAR(t.greenMultiplier, c.gm, 1e-12);
        EXPECT_NEAR(t.blueMultiplier, c.bm, 1e-12);
        EXPECT_NEAR(t.redOffset, c.ro, 1e-12);
        EXPECT_NEAR(t.greenOffset, c.go, 1e-12);
        EXPECT_NEAR(t.blueOffset, c.bo, 1e-12);
        EXPECT_NEAR(t.alphaMultiplier, c.am, 1e-12);
    }
}

TEST_F(ImageSoftware, TintIsAppliedOnceIntoTheBufferWithPinnedRounding) {
    Image img(makeBitmap(1, 1, [](int, int) { return 0xFF7F7F7F; }));
    img.set_alpha(0.5);
    // 127 * 0.5 = 63.5 and 255 * 0.5 = 127.5: results round to nearest.
    const uint32_t pixel = img.get_buffer()->getPixel32(0, 0);
    EXPECT_EQ(pixel >> 24, 128u);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x7F7F7Fu);
    // A setter given the value already held must not rebuild the buffer, so the version stays the
    // same.
    const uint64_t version = img.get_buffer()->get_version();
    img.set_alpha(0.5);  // same value: no rebuild
    EXPECT_EQ(img.get_buffer()->get_version(), version);
    // Red keeps its 0x7F, while green and blue are multiplied down to 0.
    img.set_color(0xFF0000);
    EXPECT_EQ(img.get_buffer()->getPixel32(0, 0) & 0xFFFFFF, 0x7F0000u);
}

TEST_F(ImageSoftware, AlphaAndColourSettersNormalise) {
    Image img(makeBitmap(1, 1, [](int, int) { return WHITE; }));
    // Alpha is clamped to 0..1, and the colour setter returns its value with the top byte dropped.
    EXPECT_EQ(img.set_alpha(-0.5), 0);
    EXPECT_EQ(img.set_alpha(3), 1);
    EXPECT_EQ(img.set_color(0x7F123456), 0x123456);
    EXPECT_EQ(img.getNumber("color"), 0x123456);
    img.setNumber("alpha", 0.25);
    EXPECT_DOUBLE_EQ(img.get_alpha(), 0.25);
}

TEST_F(ImageSoftware, ClipRectangleIsSharedAndZeroSizesFilled) {
    auto clip = std::make_shared<fw::Rectangle>(10, 10, 0, 0);
    // A clip of width and height 0 is filled in place with the bitmap's 64 × 32, and the image
    // keeps that same rectangle object.
    Image img(std::make_shared<fw::BitmapData>(64, 32, true, WHITE), clip);
    EXPECT_EQ(clip->width, 64);
    EXPECT_EQ(clip->height, 32);
    EXPECT_EQ(img.get_clipRect(), clip);
    EXPECT_EQ(img.get_buffer()->get_width(), 64);
    EXPECT_EQ(img.get_width(), 64);
}

TEST_F(ImageSoftware, FlipReusesMirrorsAndShowsTheMirrorOfTheClip) {
    auto source = imageStrip();
    auto clip = std::make_shared<fw::Rectangle>(0, 0, 2, 1);
    Image img(source, clip);
    EXPECT_EQ(img.get_buffer()->getPixel32(0, 0), RED);
    // The flipped buffer mirrors only the clipped part, swapping red and green, rather than
    // mirroring the whole strip.
    img.set_flipped(true);
    // The mirror of the shown part (red, green), as the hardware tile draws it.
    EXPECT_EQ(img.get_buffer()->getPixel32(0, 0), GREEN);
    EXPECT_EQ(img.get_buffer()->getPixel32(1, 0), RED);
    auto mirror = img.get_source();
    // Unflipping restores the original source, and flipping again returns the same mirror object.
    img.set_flipped(false);
    EXPECT_EQ(img.get_source(), source);
    EXPECT_EQ(img.get_buffer()->getPixel32(0, 0), RED);
    img.set_flipped(true);
    EXPECT_EQ(img.get_source(), mirror);

    // A second image of the same bitmap shares that mirror. With no clip, its buffer starts with
    // the strip's last pixel, white.
    Image other(source);
    other.set_flipped(true);
    EXPECT_EQ(other.get_source(), mirror);
    EXPECT_EQ(other.get_buffer()->getPixel32(0, 0), WHITE);
}

TEST_F(ImageSoftware, MirrorCacheNeverMatchesANewBitmap) {
    // Each pass mirrors a fresh bitmap. If the cache handed back an earlier bitmap's mirror, pixel
    // 1 would hold that bitmap's colour.
    for (uint32_t colour : {RED, GREEN, BLUE}) {
        auto source = makeBitmap(2, 1, [&](int x, int) { return x == 0 ? colour : 0u; });
        Image img(source);
        img.set_flipped(true);
        EXPECT_EQ(img.get_buffer()->getPixel32(1, 0), colour);
        EXPECT_EQ(img.get_buffer()->getPixel32(0, 0), 0u);
    }
}

TEST_F(ImageSoftware, OriginAndScaledSizes) {
    Image img(std::make_shared<fw::BitmapData>(5, 8, true, WHITE));
    img.x = 10;
    // centerOO halves the size and drops the fraction, so 5 × 8 gives origin (2, 4).
    img.centerOO();
    EXPECT_EQ(img.originX, 2);
    EXPECT_EQ(img.originY, 4);
    EXPECT_EQ(img.x - img.originX, 10);
    Image wide(std::make_shared<fw::BitmapData>(50, 1, true, WHITE));
    wide.set_scale(2);
    // The scaled width includes the scale, so 100 / (50 × 2) sets scaleX to 1.
    wide.set_scaledWidth(100);
    EXPECT_DOUBLE_EQ(wide.scaleX, 1);
    EXPECT_DOUBLE_EQ(wide.get_scaledWidth(), 100);
}

TEST_F(ImageHardware, TilePlacementTable) {
    struct Case {
        double fullScale, scale, angle; bool flipped;
        double x, y, a, b, c, d;
    };
    // Origin 16 at (100, 100) puts the corner at 84. Full scale 2 doubles the position and a, d
    // (168). Scale 2 gives 100 - 32 = 68. A flip puts the corner at 100 + 16 with a of -1. A 90
    // turn moves it to y 116 with b -1 and c 1.
    const Case cases[] = {
        {1, 1, 0, false, 84, 84, 1, 0, 0, 1},
        {2, 1, 0, false, 168, 168, 2, 0, 0, 2},
        {1, 2, 0, false, 68, 68, 2, 0, 0, 2},
        {1, 1, 0, true, 116, 84, -1, 0, 0, 1},
        {1, 1, 90, false, 84, 116, 0, -1, 1, 0},
    };
    for (const Case& c : cases) {
        gfxtest::resetEngine(RenderMode::HARDWARE, c.fullScale);
        auto img = image(32, 32);
        EXPECT_FALSE(img->blit);
        img->x = img->y = 100;
        img->originX = img->originY = 16;
        img->set_scale(c.scale);
        img->angle = c.angle;
        img->set_flipped(c.flipped);
        fw::Point p, cam;
        img->renderAtlas(0, p, cam);
        auto tiles = tilesOf(*img);
        ASSERT_EQ(tiles.size(), 1u);
        const auto& t = tiles[0];
        SCOPED_TRACE("case fs" + std::to_string(c.fullScale) + " angle" + std::to_string(c.angle));
        EXPECT_NEAR(t.x, c.x, 1e-9);
        EXPECT_NEAR(t.y, c.y, 1e-9);
        EXPECT_NEAR(t.a, c.a, 1e-9);
        EXPECT_NEAR(t.b, c.b, 1e-9);
        EXPECT_NEAR(t.c, c.c, 1e-9);
        EXPECT_NEAR(t.d, c.d, 1e-9);
        EXPECT_EQ(t.sw, 32);
    }
}

TEST_F(ImageHardware, ColourIsTheTintAtFullStrengthAndTintingIsIgnored) {
    auto img = image(4, 4);
    img->set_color(0xFF0000);
    // In hardware mode, tinting and tint mode are accepted, but the getters report 1 and 0, so the
    // tile carries the plain colour.
    EXPECT_EQ(img->set_tinting(0.5), 0.5);
    EXPECT_EQ(img->get_tinting(), 1);
    img->set_tintMode(1);
    EXPECT_EQ(img->get_tintMode(), 0);
    img->set_alpha(0.25);
    img->smooth = true;
    fw::Point p, cam;
    img->renderAtlas(0, p, cam);
    auto tiles = tilesOf(*img);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].red, 1);
    EXPECT_EQ(tiles[0].green, 0);
    EXPECT_EQ(tiles[0].blue, 0);
    EXPECT_NEAR(tiles[0].alpha, 0.25, 0.5 / 255);  // a colour byte
    EXPECT_TRUE(tiles[0].smooth);
}

TEST_F(ImageHardware, ClipCutsTheRegion) {
    // A height of 0 is filled with the bitmap's 32, but the image is clipped to the bitmap, so it
    // is 32 - 4 = 28 high.
    auto clip = std::make_shared<fw::Rectangle>(8, 4, 16, 0);
    Image img(ImageType::fromBitmapData(std::make_shared<fw::BitmapData>(32, 32, true, WHITE)),
              clip);
    EXPECT_EQ(clip->height, 32);
    EXPECT_EQ(img.get_width(), 16);
    EXPECT_EQ(img.get_height(), 28);
    fw::Point p, cam;
    img.renderAtlas(0, p, cam);
    auto tiles = tilesOf(img);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].sx, 8);
    EXPECT_EQ(tiles[0].sy, 4);
}

TEST(ImageFactories, RejectBadSizesWithTheirMessages) {
    gfxtest::resetEngine(RenderMode::BUFFER);
    struct Case { std::function<void()> make; std::string message; };
    const Case cases[] = {
        {[] { Image::createRect(0, 10); }, "Illegal rect, sizes cannot be 0."},
        {[] { Image::createRect(10, 0); }, "Illegal rect, sizes cannot be 0."},
        {[] { Image::createRect(-3, 10); }, "Illegal rect, sizes cannot be negative."},
        {[] { Image::createCircle(0); }, "Illegal circle, radius cannot be 0."},
        {[] { Image::createCircle(-2); }, "Illegal circle, radius cannot be negative."},
    };
    for (const Case& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const fw::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ImageFactories, ShapesInBothModes) {
    for (RenderMode mode : {RenderMode::BUFFER, RenderMode::HARDWARE}) {
        gfxtest::resetEngine(mode);
        // Only software mode blits. The rectangle's alpha of 0.5 becomes the byte 0x80 in its
        // buffer. Radius 5 gives a 10 × 10 circle, opaque at its centre and clear at the corner.
        auto rect = Image::createRect(10, 10, 0xFF0000, 0.5);
        EXPECT_EQ(rect->blit, mode == RenderMode::BUFFER);
        EXPECT_EQ(rect->get_width(), 10);
        EXPECT_EQ(rect->get_color(), 0xFF0000);
        EXPECT_EQ(rect->get_alpha(), 0.5);
        auto circle = Image::createCircle(5);
        EXPECT_EQ(circle->get_width(), 10);
        EXPECT_EQ(circle->get_height(), 10);
        if (mode == RenderMode::BUFFER) {
            EXPECT_EQ(rect->get_buffer()->getPixel32(3, 3), 0x80FF0000u);
            EXPECT_EQ(circle->get_buffer()->getPixel32(5, 5), WHITE);
            EXPECT_EQ(circle->get_buffer()->getPixel32(0, 0) >> 24, 0u);
        } else {
            // In hardware mode, the circle's pixels are read from the atlas bitmap its region
            // lives in.
            auto bitmap = circle->get_region()->get_parent()->get_bitmap();
            EXPECT_EQ(bitmap->getPixel32(5, 5), WHITE);
            EXPECT_EQ(bitmap->getPixel32(0, 0) >> 24, 0u);
        }
    }
}

// A stand-in polygon mask: points turned about its origin by its angle; its own cached bounds
// are deliberately stale.
struct FakePolygon {
    // turned() rotates each point about origin by -angle degrees. Each callback of shape() reads
    // or writes this object's fields, so a setAngle call changes what points() returns.
    std::vector<fw::Point> unturned;
    double angle = 0;
    fw::Point origin{2, 3};
    int32_t x = 7, y = 9;
    std::vector<fw::Point> turned() const {
        std::vector<fw::Point> out;
        const double r = angle * std::numbers::pi / -180;
        for (const auto& p : unturned) {
            const double dx = p.x - origin.x, dy = p.y - origin.y;
            out.push_back({origin.x + dx * std::cos(r) - dy * std::sin(r),
                           origin.y + dx * std::sin(r) + dy * std::cos(r)});
        }
        return out;
    }
    PolygonShape shape() {
        PolygonShape s;
        s.points = [this] { return turned(); };
        s.origin = [this] { return origin; };
        s.angle = [this] { return angle; };
        s.setAngle = [this](double v) { angle = v; };
        s.offsetX = [this] { return x; };
        s.offsetY = [this] { return y; };
        return s;
    }
};

TEST(ImageFactories, PolygonFromTheUnturnedOutline) {
    gfxtest::resetEngine(RenderMode::BUFFER);
    FakePolygon poly;
    poly.unturned = {{-4, -2}, {6, -2}, {6, 8}, {-4, 8}};
    poly.angle = 30;
    // The outline is measured unturned: -4..6 by -2..8 gives 10 × 10. The position is offset plus
    // origin, (7 + 2, 9 + 3) = (9, 12). The image origin is that position minus the outline's
    // top-left corner. The colour loses its top byte.
    auto img = Image::createPolygon(poly.shape(), 0x1FF00FF);
    // The shape's angle is still 30 afterwards, and the image takes the same angle.
    EXPECT_EQ(poly.angle, 30);
    EXPECT_EQ(img->angle, 30);
    EXPECT_EQ(img->get_width(), 10);
    EXPECT_EQ(img->get_height(), 10);
    EXPECT_EQ(img->x, 9);
    EXPECT_EQ(img->y, 12);
    EXPECT_EQ(img->originX, 9 - -4);
    EXPECT_EQ(img->originY, 12 - -2);
    EXPECT_EQ(img->get_color(), 0xFF00FF);
    EXPECT_EQ(img->get_buffer()->getPixel32(5, 5) >> 24, 0xFFu);

    FakePolygon empty;
    try {
        Image::createPolygon(empty.shape());
        ADD_FAILURE() << "no error";
    } catch (const fw::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Illegal polygon, it needs at least one point.");
    }
}

} // namespace

namespace {

// An image that redraws its own source in place, as a text does.
class Repainted : public Image {
public:
    explicit Repainted(const std::shared_ptr<fw::BitmapData>& raster) : Image(raster) {
        // Marks the image as one that redraws its own source, so its mirror must not be the one
        // shared by plain images.
        _privateFlip = true;
    }
    void paint(uint32_t left) {
        // Writes to the unflipped pixels, then refreshMirror brings the flipped copy up to date.
        unmirroredSource()->setPixel32(0, 0, left);
        refreshMirror();
    }
};

TEST_F(ImageSoftware, ARedrawnSourceKeepsItsMirrorPrivate) {
    auto shared = imageStrip();
    Image plain(shared);
    plain.set_flipped(true);
    auto sharedMirror = plain.get_source();

    Repainted text(imageStrip());
    text.set_flipped(true);
    EXPECT_NE(text.get_source(), sharedMirror);
    // Source pixel 0 appears at 3 in the four-wide mirror.
    text.paint(BLUE);
    EXPECT_EQ(text.get_buffer()->getPixel32(3, 0), BLUE);
    text.set_flipped(false);
    // Painting while unflipped must still reach the mirror shown on the next flip, and the other
    // image's shared mirror must keep its red.
    text.paint(GREEN);
    text.set_flipped(true);
    EXPECT_EQ(text.get_buffer()->getPixel32(3, 0), GREEN);
    EXPECT_EQ(sharedMirror->getPixel32(3, 0), RED);
}

} // namespace
