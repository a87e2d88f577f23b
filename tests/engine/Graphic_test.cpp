/*
 * Checks the engine's base Graphic and the source wrappers built over it: a Graphic's defaults and
 * its name-based property access, how ImageType and TileType resolve a path to the cached bitmap
 * in BUFFER mode or to a pooled atlas in HARDWARE mode, the error for a missing path, and the
 * Either and SolidType holders. Each test starts from CGR::staticInit with a 4x4 bitmap placed in
 * the bitmap cache under one path, so no file is ever loaded.
 */
#include "engine/Graphic.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "engine/atlas/AtlasRegion.hpp"
#include "engine/atlas/TileAtlas.hpp"
#include "platform/Error.hpp"
#include "platform/display/BitmapData.hpp"

using namespace cg;

namespace {

class GraphicTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        // BUFFER is the starting mode because the software-source test expects left-side sources;
        // tests that need HARDWARE switch it themselves.
        CGR::renderMode = RenderMode::BUFFER;
        bitmap = std::make_shared<fw::BitmapData>(4, 4);
        CGR::overwriteBitmapCache("graphics/test/tile.png", bitmap);
    }
    // Resetting the AtlasData statics empties the pool that HARDWARE tests fill, so poolSize
    // starts again from zero in the next test; removing the cache entry does the same for the
    // bitmap cache.
    void TearDown() override {
        AtlasData::resetStatics();
        CGR::removeBitmap("graphics/test/tile.png");
    }
    BitmapDataPtr bitmap;
};

// A fresh Graphic is inactive yet visible, follows the camera at scroll factor 1 and is placed
// relative to its parent; pause and resume switch only active.
TEST_F(GraphicTest, Defaults) {
    Graphic g;
    EXPECT_FALSE(g.active);
    EXPECT_TRUE(g.get_visible());
    EXPECT_DOUBLE_EQ(g.x, 0);
    EXPECT_DOUBLE_EQ(g.y, 0);
    EXPECT_DOUBLE_EQ(g.scrollX, 1);
    EXPECT_DOUBLE_EQ(g.scrollY, 1);
    EXPECT_TRUE(g.relative);
    EXPECT_FALSE(g.blit);
    EXPECT_EQ(g.get_class(), "Graphic");
    g.pause();
    EXPECT_FALSE(g.active);
    g.resume();
    EXPECT_TRUE(g.active);
}

// The names given to setNumber and setProperty reach the same fields that direct access reads, and
// a scroll of 0 is accepted.
TEST_F(GraphicTest, PropertiesByName) {
    Graphic g;
    g.setNumber("x", 3.5);
    g.setNumber("scrollY", 0);
    g.setProperty("visible", false);
    g.setProperty("active", true);
    EXPECT_DOUBLE_EQ(g.x, 3.5);
    EXPECT_DOUBLE_EQ(g.scrollY, 0);
    EXPECT_FALSE(g.get_visible());
    EXPECT_TRUE(g.active);
    EXPECT_DOUBLE_EQ(g.getNumber("y"), 0);
    EXPECT_TRUE(g.hasProperty("blit"));
    EXPECT_TRUE(g.hasProperty("relative"));
}

// In BUFFER mode every source, whether built from the path or from the bitmap, holds the very same
// bitmap pointer on its left side, index 0.
TEST_F(GraphicTest, SoftwareSourcesAreTheCachedBitmaps) {
    ImageType image = "graphics/test/tile.png";
    ASSERT_TRUE(image.get_type().isLeft());
    EXPECT_EQ(image.get_type().left(), bitmap);
    TileType tiles = std::string("graphics/test/tile.png");
    ASSERT_TRUE(tiles.get_type().isLeft());
    EXPECT_EQ(tiles.get_type().left(), bitmap);
    ImageType direct = bitmap;
    EXPECT_EQ(direct.get_type().left(), bitmap);
    EXPECT_EQ(TileType::fromBitmapData(bitmap).get_type().index(), 0u);
}

TEST_F(GraphicTest, AMissingAssetIsAnErrorNamingThePath) {
    // Both modes are tried because a path is resolved differently in each; the message must name
    // the path inside double quotes.
    for (RenderMode mode : {RenderMode::BUFFER, RenderMode::HARDWARE}) {
        CGR::renderMode = mode;
        try {
            ImageType::fromString("graphics/none/missing.png");
            FAIL() << "no error";
        } catch (const fw::Error& e) {
            EXPECT_NE(std::string(e.what()).find("\"graphics/none/missing.png\""), std::string::npos)
                << e.what();
        }
        EXPECT_THROW(TileType::fromString("graphics/none/missing.png"), fw::Error);
    }
}

// In HARDWARE mode the right side holds a region whose parent is the atlas pooled under the path,
// and that atlas is built over the cached bitmap.
TEST_F(GraphicTest, HardwareSourcesShareThePooledAtlasOfAPath) {
    CGR::renderMode = RenderMode::HARDWARE;
    ImageType first = "graphics/test/tile.png";
    ASSERT_TRUE(first.get_type().isRight());
    const AtlasData::Ptr atlas = AtlasData::getAtlasDataByName("graphics/test/tile.png");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->get_bitmap(), bitmap);
    EXPECT_EQ(first.get_type().right()->get_parent(), atlas);

    // Once pooled, the path needs no bitmap: a later source reuses the atlas.
    CGR::removeBitmap("graphics/test/tile.png");
    // This still resolves after the bitmap left the cache, so the pool is looked up before the
    // cache.
    ImageType second = "graphics/test/tile.png";
    EXPECT_EQ(second.get_type().right()->get_parent(), atlas);
    TileType tiles = "graphics/test/tile.png";
    ASSERT_TRUE(tiles.get_type().isRight());
    EXPECT_EQ(AtlasData::poolSize(), 1u);

    // A bitmap makes a new atlas that is not pooled.
    ImageType fromBitmap = bitmap;
    // A bitmap-built source gets an atlas of its own, so its parent differs and the pool keeps its
    // one entry.
    EXPECT_NE(fromBitmap.get_type().right()->get_parent(), atlas);
    EXPECT_EQ(TileType::fromBitmapData(bitmap).get_type().index(), 1u);
    EXPECT_EQ(AtlasData::poolSize(), 1u);
    EXPECT_THROW(ImageType::fromTileAtlas(nullptr), fw::Error);
}

// Either keeps left at index 0 and right at index 1, and reading the side it does not hold throws
// std::bad_variant_access. SolidType holds one name on the left or a list of names on the right; a
// default-built one holds neither.
TEST(SourceTypes, EitherAndSolidType) {
    auto left = Either<int, std::string>::Left(3);
    auto right = Either<int, std::string>::Right("r");
    EXPECT_EQ(left.index(), 0u);
    EXPECT_EQ(left.left(), 3);
    EXPECT_EQ(right.index(), 1u);
    EXPECT_EQ(right.right(), "r");
    EXPECT_THROW(left.right(), std::bad_variant_access);

    EXPECT_TRUE(SolidType().isNone());
    SolidType one = "solid";
    EXPECT_EQ(one.get_type().left(), "solid");
    SolidType many = {"a", "b"};
    EXPECT_EQ(many.get_type().right(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SolidType::fromRight({"x"}).get_type().index(), 1u);
}

} // namespace
