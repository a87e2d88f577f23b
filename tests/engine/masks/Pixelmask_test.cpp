/*
 * Checks Pixelmask collisions, which compare the bitmap pixels of two masks placed by their
 * entities. Pixels count by alpha: alpha 1 is enough, and colour with alpha 0 is not. Hit boxes,
 * plain masks and grids get no hit against a pixel mask, and the grid case reports through the
 * trace hook. Replacing the bitmap with set_data resizes the entity, a null bitmap meets nothing,
 * and a null or unloadable source throws fw::Error.
 */
#include "engine/masks/Pixelmask.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/masks/Grid.hpp"
#include "platform/Error.hpp"
#include "platform/Trace.hpp"
#include "platform/display/BitmapData.hpp"

using namespace cg;

namespace {

class PixelmaskTest : public ::testing::Test {
protected:
    void SetUp() override { CGR::staticInit(); }
};

// A transparent w x h bitmap with the given pixels set.
std::shared_ptr<fw::BitmapData> bitmap(int w, int h,
                                       const std::vector<std::tuple<int, int, uint32_t>>& pixels) {
    auto b = std::make_shared<fw::BitmapData>(w, h, true, 0);
    // A later entry for the same pixel overwrites an earlier one.
    for (const auto& [x, y, argb] : pixels) b->setPixel32(x, y, argb);
    return b;
}

TEST_F(PixelmaskTest, OpaquePixelsMustMeet) {
    struct Case {
        const char* what;
        std::vector<std::tuple<int, int, uint32_t>> left, right;
        // The right entity's offset from the left one, in pixels.
        double rightX, rightY;
        bool hit;
    } cases[] = {
        // Entities 3 apart: the left mask's column 3 meets the right mask's column 0.
        {"shared column, same row", {{3, 2, 0xFF000000}}, {{0, 2, 0xFF000000}}, 3, 0, true},
        {"shared column, other rows", {{3, 1, 0xFF000000}}, {{0, 2, 0xFF000000}}, 3, 0, false},
        {"alpha 1 counts", {{3, 2, 0x01000000}}, {{0, 2, 0x01FFFFFF}}, 3, 0, true},
        {"colour without alpha does not", {{3, 2, 0x00FFFFFF}}, {{0, 2, 0xFF000000}}, 3, 0, false},
        {"edges only touch", {{3, 2, 0xFF000000}}, {{0, 2, 0xFF000000}}, 4, 0, false},
        {"apart", {{3, 2, 0xFF000000}}, {{0, 2, 0xFF000000}}, 40, 0, false},
        {"above and left", {{0, 0, 0xFF000000}}, {{3, 3, 0xFF000000}}, -3, -3, true},
    };
    for (const Case& c : cases) {
        // Both 4 x 4 masks sit at their entity's position. With rightX 3, left column 3 and right
        // column 0 are both at world x 13; with rightX 4 they are at 13 and 14, adjacent but not
        // shared. In the last case, left (0, 0) and right (3, 3) at offset (-3, -3) both land on
        // world (10, 10).
        Entity a(10, 10), b(10 + c.rightX, 10 + c.rightY);
        auto left = std::make_shared<Pixelmask>(bitmap(4, 4, c.left));
        auto right = std::make_shared<Pixelmask>(bitmap(4, 4, c.right));
        a.set_mask(left);
        b.set_mask(right);
        EXPECT_EQ(left->collide(*right), c.hit) << c.what;
        // The result must not depend on which mask asks.
        EXPECT_EQ(right->collide(*left), c.hit) << c.what;
    }
}

TEST_F(PixelmaskTest, BoxesAndGridsNeverMeetAPixelMask) {
    // A fully opaque 8 x 8 bitmap, with boxes of the same size at the same spot, still gives no
    // hit.
    auto solid = std::make_shared<fw::BitmapData>(8, 8, true, 0xFFFFFFFF);
    Entity a(0, 0), b(0, 0), c(0, 0);
    auto pm = std::make_shared<Pixelmask>(solid);
    a.set_mask(pm);
    b.setHitbox(8, 8);
    EXPECT_FALSE(pm->collide(b.HITBOX));
    auto box = std::make_shared<Hitbox>(8, 8);
    b.set_mask(box);
    EXPECT_FALSE(pm->collide(*box));
    EXPECT_FALSE(box->collide(*pm));

    auto grid = std::make_shared<Grid>(8, 8, 4, 4);
    grid->setRect(0, 0, 2, 2);
    c.set_mask(grid);
    std::vector<std::string> lines;
    // The hook collects each trace message, and the previous hook is put back after the two grid
    // calls.
    auto previous = fw::setTraceHook(
        [&](const std::string&, int, const std::string& message) { lines.push_back(message); });
    EXPECT_FALSE(pm->collide(*grid));
    EXPECT_FALSE(grid->collide(*pm));
    fw::setTraceHook(previous);
    // There is one message per grid call.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Pixelmasks will not work in targets other than flash due to hittest not "
                        "being implemented in OpenFL.");
}

TEST_F(PixelmaskTest, NewDataResizesTheEntityAndNoDataMeetsNothing) {
    Entity a(0, 0), b(0, 0);
    // Offset (2, 3) puts the entity's originX at -2, and threshold defaults to 1.
    auto pm = std::make_shared<Pixelmask>(bitmap(4, 4, {{0, 0, 0xFF000000}}), 2, 3);
    EXPECT_EQ(pm->get_class(), "Pixelmask");
    EXPECT_EQ(pm->threshold, 1);
    a.set_mask(pm);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.originX, -2);
    pm->set_data(std::make_shared<fw::BitmapData>(10, 6, true, 0xFF000000));
    EXPECT_EQ(pm->get_width(), 10);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 6);

    auto other = std::make_shared<Pixelmask>(std::make_shared<fw::BitmapData>(4, 4, true, 0xFF000000));
    b.set_mask(other);
    // The new 10 x 6 opaque bitmap and the other 4 x 4 opaque one both sit at (0, 0), so they
    // overlap.
    EXPECT_TRUE(pm->collide(*other));
    pm->set_data(nullptr);
    // Without data the mask has width 0 and meets nothing from either side.
    EXPECT_EQ(a.width, 0);
    EXPECT_FALSE(pm->collide(*other));
    EXPECT_FALSE(other->collide(*pm));

    // A null bitmap and a path that does not load must both throw the same error.
    for (auto make : {std::function<void()>([] { Pixelmask(std::shared_ptr<fw::BitmapData>()); }),
                      std::function<void()>([] { Pixelmask(std::string("graphics/no-such.png")); })}) {
        try {
            make();
            ADD_FAILURE() << "no error";
        } catch (const fw::Error& e) {
            EXPECT_STREQ(e.what(), "Invalid Pixelmask source image.");
        }
    }
}

} // namespace
