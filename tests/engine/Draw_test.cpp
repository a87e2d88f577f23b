/*
 * Tests the drawing helpers in Draw on both render paths. In buffer mode, shapes are plotted into
 * a target bitmap whose non-zero pixels are collected as a set. In hardware mode, they go to an
 * overlay display object that is rasterised with BitmapData::draw for checking. The fixture resets
 * the CGR, AtlasData and Draw statics, so render mode, target, camera and blend mode start fresh.
 * Each buffer case calls useBuffer to bind a new empty target, and a probe Graphic records the
 * points Draw passes to its render calls.
 */
#include "engine/graphics/Draw.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CGR.hpp"
#include "engine/Entity.hpp"
#include "engine/Graphic.hpp"
#include "engine/RenderMode.hpp"
#include "engine/atlas/AtlasData.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Graphics.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Stage.hpp"

using namespace cg;

namespace {

using Pixels = std::set<std::pair<int, int>>;

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGR::staticInit();
        AtlasData::resetStatics();
        Draw::resetStatics();
    }
    void TearDown() override {
        Draw::resetStatics();
        AtlasData::resetStatics();
    }
    // Buffer mode with a fresh target bitmap and no camera.
    void useBuffer(int w = 16, int h = 16) {
        CGR::renderMode = RenderMode::BUFFER;
        Draw::init();
        // A fully transparent 0 fill means lit sees only pixels that a draw call touched.
        target = std::make_shared<fw::BitmapData>(w, h, true, 0);
        Draw::setTarget(target);
    }
    // Any non-zero pixel counts, whatever its alpha or colour.
    Pixels lit() const {
        Pixels out;
        for (int y = 0; y < target->get_height(); ++y)
            for (int x = 0; x < target->get_width(); ++x)
                if (target->getPixel32(x, y) != 0) out.insert({x, y});
        return out;
    }
    std::shared_ptr<fw::BitmapData> target;
};

TEST_F(DrawTest, LinesStepPixelByPixel) {
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    };
    // Where the ideal y falls exactly halfway (x = 1 and 3 on the 0,0 to 4,2 line) it rounds up.
    // Reversed lines are walked from their first point, and a zero-length line plots one pixel.
    const std::vector<Case> cases = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {2, 2, 2, 2, {{2, 2}}},
        {1, 4, 1, 1, {{1, 4}, {1, 3}, {1, 2}, {1, 1}}},
        {3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
    };
    for (const Case& c : cases) {
        useBuffer();
        Draw::line(c.x1, c.y1, c.x2, c.y2, 0x112233);
        EXPECT_EQ(lit(), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        // A 0xRRGGBB colour is written with full alpha, so the end point reads 0xFF112233.
        EXPECT_EQ(target->getPixel32(c.x2, c.y2), 0xFF112233u);
    }
    // The camera's integer part shifts the line.
    useBuffer();
    // Camera (-2.7, 1.5) truncates to (-2, 1) and is subtracted, so (0,1)-(1,1) lands at
    // (2,0)-(3,0); flooring would have given x = 3.
    Draw::setTarget(target, std::make_shared<fw::Point>(-2.7, 1.5));
    Draw::line(0, 1, 1, 1);
    EXPECT_EQ(lit(), (Pixels{{2, 0}, {3, 0}}));
}

TEST_F(DrawTest, CirclesPlotTheMidpointOutline) {
    useBuffer();
    Draw::circle(5, 5, 0);
    EXPECT_EQ(lit(), (Pixels{{5, 5}}));
    useBuffer();
    Draw::circle(5, 5, 2);
    // For radius 2 the midpoint steps yield offsets (0,2) and (1,2) with their eight mirrors.
    // (0,2) has only 4 distinct mirrors, so the outline has 4 + 8 = 12 pixels.
    EXPECT_EQ(lit(), (Pixels{{5, 7}, {5, 3}, {7, 5}, {3, 5}, {6, 7}, {4, 7}, {6, 3}, {4, 3},
                             {7, 6}, {3, 6}, {7, 4}, {3, 4}}));
}

TEST_F(DrawTest, OpaqueRectanglesSkipTheScratchSprite) {
    useBuffer();
    // With full alpha and no blend mode the pixels are filled directly, so the scratch sprite's
    // graphics stay empty.
    Draw::rect(1, 1, 3, 2, 0x00FF00);
    EXPECT_TRUE(Draw::get_graphics()->isEmpty());
    EXPECT_EQ(lit().size(), 6u);
    EXPECT_EQ(target->getPixel32(1, 1), 0xFF00FF00u);

    useBuffer();
    Draw::rect(1, 1, 3, 2, 0x00FF00, 0.5);
    EXPECT_FALSE(Draw::get_graphics()->isEmpty());  // drawn through the scratch sprite
    EXPECT_EQ(lit().size(), 6u);
    // Alpha 0.5 gives about 128 in the top byte; the tolerance allows for rounding in the sprite
    // draw.
    EXPECT_NEAR(double(target->getPixel32(2, 1) >> 24), 128, 2);

    // A blend mode forces the sprite path too.
    useBuffer();
    Draw::blend = fw::BlendMode::ADD;
    Draw::rect(0, 0, 2, 2, 0xFF0000);
    EXPECT_FALSE(Draw::get_graphics()->isEmpty());
    EXPECT_EQ(target->getPixel32(0, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(DrawTest, HitboxOutlineAndFill) {
    // Hitbox 4 by 3 with origin (1,1) on an entity at (6,5) spans x 5 to 8 and y 4 to 6: 10
    // outline pixels, or 12 when filled.
    Entity e(6, 5);
    e.setHitbox(4, 3, 1, 1);
    useBuffer();
    Draw::hitbox(e);
    EXPECT_EQ(lit(), (Pixels{{5, 4}, {6, 4}, {7, 4}, {8, 4}, {5, 6}, {6, 6}, {7, 6}, {8, 6},
                             {5, 5}, {8, 5}}));
    useBuffer();
    Draw::hitbox(e, false);
    EXPECT_EQ(lit().size(), 12u);

    // Hardware mode always fills, on the overlay, in stage pixels minus the camera.
    CGR::renderMode = RenderMode::HARDWARE;
    Draw::init();
    // No target, with camera (10, 20), so shapes go to the overlay shifted by minus the camera.
    Draw::setTarget(nullptr, std::make_shared<fw::Point>(10, 20));
    Draw::hitbox(e, true, 0xFF0000);
    Draw::rect(100, 100, 5, 5);
    fw::BitmapData out(110, 90, true, 0);
    out.draw(*Draw::get_overlay());
    // The hitbox, shifted by the camera, lies at negative coordinates, which read as empty.
    EXPECT_EQ(out.getPixel32(-5 + 1, -15 + 0), 0u);  // off-target reads as empty
    EXPECT_EQ(out.getPixel32(90, 80), 0xFFFFFFFFu);  // rect at (100, 100) - (10, 20)
    EXPECT_EQ(out.getPixel32(89, 79), 0u);
    // resetTarget also clears the scratch graphics.
    Draw::resetTarget();
    EXPECT_TRUE(Draw::get_graphics()->isEmpty());
}

TEST_F(DrawTest, HardwareOutlinesLeaveNoStrokeBehind) {
    CGR::renderMode = RenderMode::HARDWARE;
    Draw::init();
    Draw::resetTarget();
    Draw::circle(10, 10, 5, 0xFF0000);
    Draw::rect(30, 0, 10, 10, 0x00FF00);
    fw::BitmapData out(50, 20, true, 0);
    out.draw(*Draw::get_overlay());
    EXPECT_EQ(out.getPixel32(10, 10), 0u);            // outline only
    EXPECT_EQ(out.getPixel32(29, 5) >> 24, 0u);       // no stroke around the later fill
    EXPECT_EQ(out.getPixel32(35, 5), 0xFF00FF00u);
    EXPECT_NE(out.getPixel32(15, 10) >> 24, 0u);      // the circle's outline
}

// The engine makes the surface once, on the stage; a game may switch paths while it runs.
TEST_F(DrawTest, TheSurfaceFollowsARenderPathChangedWhileRunning) {
    auto stage = std::make_shared<fw::Stage>(64, 64, 0);
    CGR::stage = stage.get();
    CGR::renderMode = RenderMode::BUFFER;
    Draw::init();
    // Buffer mode adds nothing to the stage.
    EXPECT_EQ(stage->get_numChildren(), 0);

    CGR::renderMode = RenderMode::HARDWARE;
    Draw::resetTarget();  // as the next render starts
    Draw::rect(10, 10, 5, 5, 0x00FF00);
    ASSERT_TRUE(Draw::get_overlay());
    // The first hardware draw after the switch finds the overlay attached to the stage.
    EXPECT_EQ(Draw::get_overlay()->get_parent(), stage.get());
    fw::BitmapData shown(64, 64, true, 0);
    shown.draw(*stage);
    EXPECT_EQ(shown.getPixel32(12, 12), 0xFF00FF00u);

    // Back to software: the overlay leaves the stage, and shapes land in the target.
    useBuffer();
    CGR::renderMode = RenderMode::HARDWARE;
    // init under hardware creates the overlay; the later buffer-mode draw must detach it again.
    Draw::init();
    CGR::renderMode = RenderMode::BUFFER;
    Draw::rectPlus(2, 2, 4, 4, 0xFF0000, 0.5);
    EXPECT_FALSE(Draw::get_overlay());
    EXPECT_EQ(stage->get_numChildren(), 0);
    EXPECT_NE(target->getPixel32(3, 3), 0u);
    CGR::stage = nullptr;
}

// A graphic that records the points it is handed.
class DrawProbe : public Graphic {
public:
    void render(fw::BitmapData&, fw::Point& p, fw::Point& c) override { hit("render", p, c); }
    void renderAtlas(int32_t layer, fw::Point& p, fw::Point& c) override {
        hit("atlas" + std::to_string(layer), p, c);
    }
    // Stores both the addresses and copies of the points, so a test can check which objects Draw
    // passes and what they held at call time.
    void hit(const std::string& what, fw::Point& p, fw::Point& c) {
        calls.push_back(what);
        point = &p;
        camera = &c;
        at = p;
        cam = c;
    }
    std::vector<std::string> calls;
    fw::Point* point = nullptr;
    fw::Point* camera = nullptr;
    fw::Point at, cam;
};

TEST_F(DrawTest, GraphicPassesTheSharedPoints) {
    DrawProbe g;
    CGR::camera = std::make_shared<fw::Point>(3, 4);
    useBuffer();
    Draw::graphic(g, 7, 8);
    ASSERT_EQ(g.calls, std::vector<std::string>{"render"});
    // Draw reuses CGR::point and CGR::point2 rather than passing temporaries.
    EXPECT_EQ(g.point, &CGR::point);
    EXPECT_EQ(g.camera, &CGR::point2);
    EXPECT_EQ(g.at.x, 7);
    EXPECT_EQ(g.cam.y, 4);

    g.relative = false;
    CGR::renderMode = RenderMode::HARDWARE;
    // A non-relative graphic gets point x 0 instead of 7, and hardware mode routes through
    // renderAtlas with the given layer.
    Draw::graphic(g, 7, 8, -10000);
    EXPECT_EQ(g.calls.back(), "atlas-10000");
    EXPECT_EQ(g.at.x, 0);

    g.set_visible(false);
    Draw::graphic(g, 1, 1);
    // An invisible graphic is skipped, so the call count stays at 2.
    EXPECT_EQ(g.calls.size(), 2u);

    auto shown = std::make_shared<DrawProbe>();
    Entity e(10.7, 20.2, shown);
    // Entity (10.7, 20.2) plus offset (1, 2) gives 11.7 and 22.2, which arrive with the fraction
    // dropped as 11 and 22; hardware mode uses atlas layer 0.
    Draw::entity(e, 1, 2, true);
    EXPECT_EQ(shown->at.x, 11);
    EXPECT_EQ(shown->at.y, 22);
    EXPECT_EQ(shown->calls.back(), "atlas0");
    e.visible = false;
    Draw::entity(e);
    // An invisible entity draws nothing.
    EXPECT_EQ(shown->calls.size(), 1u);
}

TEST_F(DrawTest, TargetLastsUntilTheNextReset) {
    useBuffer();
    auto other = std::make_shared<fw::BitmapData>(4, 4, true, 0);
    // CGR::buffer is the target that resetTarget falls back to.
    CGR::buffer = target;
    Draw::setTarget(other);
    Draw::rect(0, 0, 1, 1);
    EXPECT_EQ(other->getPixel32(0, 0), 0xFFFFFFFFu);
    Draw::resetTarget();
    EXPECT_EQ(Draw::get_target(), target);
    // resetTarget also clears the blend mode.
    EXPECT_FALSE(Draw::blend.has_value());

    // Hardware mode has no buffer: text without a target draws nothing and does not fail.
    CGR::renderMode = RenderMode::HARDWARE;
    CGR::buffer = nullptr;
    Draw::init();
    Draw::resetTarget();
    Draw::text("hello", 1, 1);
    Draw::line(0, 0, 5, 5);
}

} // namespace
