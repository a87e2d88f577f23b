/*
 * Tests for Spritemap: building a grid of cells from a bitmap, an atlas or a cached file path, the
 * errors each source gives, the animation clock, looping and one-shot callbacks, reverse play,
 * list normalisation and cell arithmetic in both render modes. Each test starts in BUFFER mode
 * with CGR::fixed set, and a few switch to HARDWARE. Every source comes from spriteCells, which
 * writes each cell's index into its blue byte, so shown() can read which cell a software sprite
 * map is drawing.
 */
#include "engine/graphics/Spritemap.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GraphicsTestSupport.hpp"
#include "engine/atlas/TileAtlas.hpp"
#include "platform/Error.hpp"
#include "platform/Excerpt.hpp"

using namespace cg;

namespace {

// Each call makes a new shared list, so two calls with equal numbers still give two distinct list
// objects.
FrameList spriteFrames(std::vector<int32_t> v) { return std::make_shared<std::vector<int32_t>>(v); }

// A source of `columns` x `rows` cells of 16 x 16; cell n is filled with the colour 0xFF0000nn.
std::shared_ptr<fw::BitmapData> spriteCells(int columns, int rows) {
    return gfxtest::makeBitmap(columns * 16, rows * 16, [=](int x, int y) {
        // Example with columns = 4: pixel (20, 17) lies in row 1, column 1, so it gets 1 * 4 + 1 =
        // 5. The index fits the low byte only while there are fewer than 256 cells.
        return 0xFF000000u | static_cast<uint32_t>((y / 16) * columns + x / 16);
    });
}

class SpritemapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // BUFFER mode gives the sprite map a software buffer for shown() to read, and the timing
        // tests below count update() calls under CGR::fixed.
        gfxtest::resetEngine(RenderMode::BUFFER);
        CGR::fixed = true;
    }
    // The cell a software sprite map shows, read from its buffer.
    static int shown(const Spritemap& s) {
        // Reads pixel (0, 0) and keeps the blue byte, which is only meaningful for sources made by
        // spriteCells.
        return static_cast<int>(s.get_buffer()->getPixel32(0, 0) & 0xFF);
    }
};

TEST_F(SpritemapTest, BuildsTheGridOrFailsWithItsMessages) {
    // A 64 x 32 source cut into 16 x 16 frames gives 4 columns, 2 rows and 8 frames; a frame size
    // of 0 x 0 below takes the whole image as one frame.
    Spritemap s(spriteCells(4, 2), 16, 16);
    EXPECT_EQ(s.get_columns(), 4);
    EXPECT_EQ(s.get_rows(), 2);
    EXPECT_EQ(s.get_frameCount(), 8);
    EXPECT_TRUE(s.complete);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.get_currentAnim(), std::string());
    Spritemap whole(std::make_shared<fw::BitmapData>(64, 32), 0, 0);
    EXPECT_EQ(whole.get_frameCount(), 1);

    struct Case { int w, h; std::string message; };
    // 30 does not divide 64, so the first case fails the multiples check; the second fails on its
    // negative width.
    for (const Case& c : {Case{30, 32, "Source image width and height should be multiples of "
                                        "the frame width and height."},
                          Case{-16, 16, "Frame width and height can't be negative."}}) {
        try {
            Spritemap bad(std::make_shared<fw::BitmapData>(64, 32), c.w, c.h);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << c.message;
        } catch (const fw::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.kind(), fw::Error::Kind::Program);  // the program made the source
        }
    }
    gfxtest::resetEngine(RenderMode::HARDWARE);
    auto atlas = std::make_shared<TileAtlas>(AtlasData::create(spriteCells(2, 1)));
    try {
        // The atlas source is 32 x 16, so a 64-wide frame is too big.
        Spritemap bad(atlas, 64, 16);
        ADD_FAILURE();
    } catch (const fw::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Frame width and height can't be bigger than the source image dimension.");
    }
}

// A strip read from a file that does not fit its frames is damaged content: one line naming the
// file, and no stack trace (a resource error).
TEST_F(SpritemapTest, AStripFromAFileThatDoesNotFitItsFramesIsThatFilesError) {
    const std::string path = "strips/short.png";  // 32 x 16
    struct Case { RenderMode mode; int w, h; std::string message; };
    // A source is 32 x 16: width 64 is too big, and 24 does not divide 32 in either mode.
    for (const Case& c : {Case{RenderMode::HARDWARE, 64, 16, "Frame width and height can't be bigger than the "
                                                             "source image dimension."},
                          Case{RenderMode::HARDWARE, 24, 16, "Source image width and height should be "
                                                             "multiples of the frame width and height."},
                          Case{RenderMode::BUFFER, 24, 16, "Source image width and height should be "
                                                           "multiples of the frame width and height."}}) {
        gfxtest::resetEngine(c.mode);
        CGR::overwriteBitmapCache(path, spriteCells(2, 1));
        const TileType source = TileType::fromString(path);
        EXPECT_EQ(source.path(), path);
        try {
            Spritemap bad(source, c.w, c.h);
            ADD_FAILURE() << c.message;
        } catch (const fw::Error& e) {
            // A file source prefixes its path and ": " to the message and reports a Resource
            // error, where a bitmap source reports a Program error.
            EXPECT_EQ(std::string(e.what()), path + ": " + c.message);
            EXPECT_EQ(e.kind(), fw::Error::Kind::Resource);
        }
    }
    // A path of megabytes is quoted as an excerpt.
    const std::string huge = std::string(3 << 20, 'a') + ".png";
    gfxtest::resetEngine(RenderMode::HARDWARE);
    CGR::overwriteBitmapCache(huge, spriteCells(2, 1));
    try {
        Spritemap bad(TileType::fromString(huge), 64, 16);
        ADD_FAILURE();
    } catch (const fw::Error& e) {
        EXPECT_LT(std::string(e.what()).size(), 200u);
        EXPECT_EQ(std::string(e.what()), fw::excerpt(huge) + ": Frame width and height can't be bigger than the "
                                                             "source image dimension.");
    }
}

TEST_F(SpritemapTest, FixedStepClockAdvancesByRateOverAssignedRate) {
    Spritemap s(spriteCells(4, 2), 16, 16);
    // The test treats a step as rate / 60 of an entry: 19/60 per update gives 57/60 after three
    // updates and 76/60 after the fourth, the first time a whole entry has passed.
    s.add("run", spriteFrames({0, 1, 2, 3}), 19);
    s.play("run");
    for (int step = 1; step <= 3; ++step) {
        s.update();
        EXPECT_EQ(s.get_frame(), 0) << step;
    }
    s.update();
    EXPECT_EQ(s.get_frame(), 1);
    EXPECT_EQ(shown(s), 1);
}

TEST_F(SpritemapTest, LoopingWrapsCallingBackAtEachWrapAndRefreshesOnce) {
    int calls = 0;
    Spritemap s(spriteCells(4, 2), 16, 16, [&] { ++calls; });
    // From index 0, seven entries reach position 7, which passes the end of the three-entry list
    // twice and lands on index 1 (cell 5).
    s.add("spin", spriteFrames({4, 5, 6}), 60 * 7);  // 7 entries per step
    s.play("spin");
    s.update();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s.get_index(), 1);
    EXPECT_EQ(s.get_frame(), 5);
    EXPECT_EQ(shown(s), 5);
}

TEST_F(SpritemapTest, NonLoopingEndsCompleteOnItsLastEntry) {
    Spritemap* self = nullptr;
    bool sawComplete = false;
    int sawIndex = -1;
    // The callback records the state it sees, showing that completion and the final index are
    // already set when it runs.
    Spritemap s(spriteCells(4, 2), 16, 16, [&] {
        sawComplete = self->complete;
        sawIndex = self->get_index();
    });
    self = &s;
    // At rate 60 each update moves one entry, so the four entries finish well within ten updates.
    s.add("once", spriteFrames({0, 1, 2, 3}), 60, false);
    s.play("once");
    for (int i = 0; i < 10; ++i) s.update();
    EXPECT_TRUE(s.complete);
    EXPECT_TRUE(sawComplete);
    EXPECT_EQ(sawIndex, 3);
    EXPECT_EQ(s.get_frame(), 3);
    s.play("once");  // no reset: stays finished
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.get_frame(), 3);
    s.play("once", true);
    EXPECT_FALSE(s.complete);
    EXPECT_EQ(s.get_frame(), 0);
}

TEST_F(SpritemapTest, CallbackMayStopAndParkOnACell) {
    Spritemap* self = nullptr;
    Spritemap s(spriteCells(4, 2), 16, 16, [&] {
        self->stop();
        self->set_frame(6);
    });
    self = &s;
    // Two updates at one entry each reach the end of the two-entry list and run the callback; the
    // cell it parks on must survive the rest of that update.
    s.add("loop", spriteFrames({0, 1}), 60);
    s.play("loop");
    s.update();
    s.update();
    EXPECT_EQ(s.get_frame(), 6);
    EXPECT_EQ(shown(s), 6);
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.get_anim(), nullptr);
}

TEST_F(SpritemapTest, ReversePlayAndPlayWithoutReset) {
    Spritemap s(spriteCells(4, 2), 16, 16);
    s.add("a", spriteFrames({0, 1, 2, 3}), 60);
    // Reverse play starts on the last entry and steps back, wrapping from entry 0 to entry 3.
    s.play("a", false, true);
    std::vector<int> seen{s.get_frame()};
    for (int i = 0; i < 4; ++i) {
        s.update();
        seen.push_back(s.get_frame());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0, 3}));
    s.play("a", false, false);  // same name, no reset: untouched
    EXPECT_TRUE(s.reverse);
    s.play("a", true, false);
    EXPECT_EQ(s.get_frame(), 0);
    EXPECT_EQ(s.play("nothing"), nullptr);
    EXPECT_TRUE(s.complete);
}

TEST_F(SpritemapTest, AddNormalisesTheCallersListAndRejectsDuplicates) {
    Spritemap s(spriteCells(4, 2), 16, 16);
    auto list = spriteFrames({5, -1, 12});
    s.add("x", list);
    // The list is changed in place: 5 stays, -1 becomes 8 - 1 = 7, and 12 becomes 12 - 8 = 4.
    EXPECT_EQ(*list, (std::vector<int32_t>{5, 7, 4}));
    EXPECT_THROW(s.add("x", spriteFrames({0})), fw::Error);
}

TEST_F(SpritemapTest, PlayFramesComparesListIdentity) {
    Spritemap s(spriteCells(4, 2), 16, 16);
    auto list = spriteFrames({1, 2});
    auto first = s.playFrames(list);
    // The same list object gives back the same animation, while a new list with equal contents
    // makes another.
    EXPECT_EQ(s.playFrames(list), first);
    EXPECT_NE(s.playFrames(spriteFrames({1, 2})), first);
    EXPECT_FALSE(s.get_currentAnim().has_value());
    EXPECT_EQ(s.playFrames(spriteFrames({})), nullptr);
    EXPECT_THROW(s.playAnimation(nullptr), fw::Error);
}

TEST_F(SpritemapTest, CellArithmetic) {
    Spritemap s(spriteCells(4, 2), 16, 16);
    // Column 9 on a 4-column grid wraps to column 1 of row 0.
    EXPECT_EQ(s.getFrame(9, 0), 1);
    EXPECT_EQ(s.getFrame(-1, 0), -1);
    // -1 wraps to the last cell, 8 - 1 = 7.
    EXPECT_EQ(s.set_frame(-1), 7);
    EXPECT_EQ(shown(s), 7);
    s.add("a", spriteFrames({2, 3, 4}));
    s.play("a");
    EXPECT_EQ(s.set_index(-1), -1);
    EXPECT_EQ(s.get_frame(), 0);
    // Entry -1 selects the last entry of "a", cell 4, and leaves no animation playing.
    s.setAnimFrame("a", -1);
    EXPECT_EQ(s.get_frame(), 4);
    EXPECT_EQ(s.get_anim(), nullptr);
    // Without an animation these do nothing.
    s.restart();
    s.setAnimFrame("missing", 0);
    EXPECT_EQ(s.get_frame(), 4);
    EXPECT_EQ(s.set_index(2), 0);
}

TEST_F(SpritemapTest, FlippedSoftwareShowsTheMirroredCell) {
    Spritemap s(spriteCells(4, 1), 16, 16);
    s.set_flipped(true);
    // Cell 0 of the mirrored source starts at x = 48: its pixels are cell 0's.
    EXPECT_EQ(shown(s), 0);
    s.set_frame(2);
    EXPECT_EQ(shown(s), 2);
}

TEST_F(SpritemapTest, HardwareSwapsRegionsAndDrawsNothingForANegativeCell) {
    gfxtest::resetEngine(RenderMode::HARDWARE);
    auto atlas = std::make_shared<TileAtlas>(AtlasData::create(spriteCells(4, 2)));
    Spritemap s(atlas, 16, 16);
    EXPECT_FALSE(s.blit);
    EXPECT_EQ(s.get_frameCount(), 8);
    s.set_frame(5);
    // Cell 5 sits at column 1, row 1 of the 4-column grid, so its tile is read from (16, 16).
    EXPECT_EQ(s.get_region(), atlas->getRegion(5));
    fw::Point p, cam;
    s.renderAtlas(0, p, cam);
    auto tiles = gfxtest::pendingTiles(*atlas->get_data());
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].sx, 16);
    EXPECT_EQ(tiles[0].sy, 16);
    s.playFrames(spriteFrames({-1}));
    s.renderAtlas(0, p, cam);
    // The earlier tile is still pending, so a count of 1 means the cell -1 queued nothing.
    EXPECT_EQ(gfxtest::pendingTiles(*atlas->get_data()).size(), 1u);
}

} // namespace
