/*
 * Exercises the particle emitter: types made by name, per-type motion, gravity, colour and alpha,
 * ageing through update(), and drawing in both render modes. Before each test the fixture puts the
 * engine in software mode. positions() walks the live particles with renderParticle and records
 * the point the emitter holds at each draw. Tests set a particle's _time directly to pin its
 * progress. The hardware test reads back the tile the emitter queued in its atlas.
 */
#include "engine/graphics/Emitter.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GraphicsTestSupport.hpp"
#include "platform/Error.hpp"

using namespace cg;

namespace {

FrameList frames(std::vector<int32_t> v) { return std::make_shared<std::vector<int32_t>>(v); }

// Four 8 x 8 frames in a row; frame n is filled with 0xFF0000nn + 1.
std::shared_ptr<fw::BitmapData> strip() {
    // Column x / 8 picks the frame, and the frame index plus one goes in the low (blue) byte, so
    // frame 2 reads back as blue 3.
    return gfxtest::makeBitmap(32, 8, [](int x, int) {
        return 0xFF000000u | static_cast<uint32_t>(x / 8 + 1);
    });
}

class EmitterTest : public ::testing::Test {
protected:
    void SetUp() override { gfxtest::resetEngine(RenderMode::BUFFER); }
    // Positions and eased progress the draws would use, newest first.
    static std::vector<fw::Point> positions(Emitter& e) {
        std::vector<fw::Point> out;
        fw::Point p, cam;
        // The callback ignores its arguments and reads get_p(), so one point is kept per particle
        // drawn.
        e.renderParticle([&](ParticleType&, double, double) { out.push_back(e.get_p()); }, p, cam);
        return out;
    }
};

TEST_F(EmitterTest, MotionAndBackwardsTravel) {
    Emitter e(strip(), 8, 8);
    e.newType("up");
    // Angle 90 moves up the screen. At half of the 1-second duration, the particle from (10, 20)
    // is at y = 20 - 100 × 0.5 = -30.
    ASSERT_NE(e.setMotion("up", 90, 100, 1), nullptr);
    EXPECT_EQ(e.setMotion("missing", 0, 0, 0), nullptr);
    Particle* p = e.emit("up", 10, 20);
    p->_time = 0.5;
    auto pos = positions(e);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_NEAR(pos[0].x, 10, 1e-9);
    EXPECT_NEAR(pos[0].y, -30, 1e-9);

    e.newType("back");
    // The last flag makes the particle travel backwards, so at _time 0 it is still at the far end,
    // 40 along angle 0.
    e.setMotion("back", 0, 40, 1, 0, 0, 0, nullptr, true);
    Particle* q = e.emit("back");
    q->_time = 0;
    p->_time = 0.25;
    pos = positions(e);
    EXPECT_NEAR(pos[0].x, 40, 1e-9);  // newest first: starts at the far end
}

TEST_F(EmitterTest, GravityGrowsAtEachDrawOnlyWhileActive) {
    Emitter e(strip(), 8, 8);
    e.newType("g");
    e.setMotion("g", 0, 0, 1);
    e.setGravity("g", 10);
    Particle* p = e.emit("g");
    // One draw at half the duration leaves _moveY at 10 × 0.5 = 5. After pause(), a further draw
    // must leave it there.
    p->_time = 0.5;
    positions(e);
    EXPECT_DOUBLE_EQ(p->_moveY, 5);
    e.pause();
    positions(e);
    EXPECT_DOUBLE_EQ(p->_moveY, 5);
}

TEST_F(EmitterTest, SeededEmissionRepeatsAndCircleLeavesTheSeedAlone) {
    // Reseeding before each burst makes the random position, duration, motion and gravity repeat
    // exactly.
    auto burst = [](Emitter& e) {
        CGR::set_randomSeed(1234);
        Particle* p = e.emitInRectangle("r", 0, 0, 100, 50);
        return std::vector<double>{p->_x, p->_y, p->_duration, p->_moveX, p->_gravity};
    };
    Emitter e(strip(), 8, 8);
    e.newType("r");
    e.setMotion("r", 0, 10, 1, 360, 5, 0.5);
    e.setGravity("r", 1, 2);
    auto first = burst(e);
    EXPECT_EQ(burst(e), first);
    CGR::set_randomSeed(1234);
    for (int i = 0; i < 6; ++i) CGR::random();
    // The check below holds only if emitInCircle takes exactly four values from the seeded
    // sequence and does not reseed it.
    const double seventh = CGR::random();
    CGR::set_randomSeed(1234);
    e.emitInCircle("r", 0, 0, 10);
    for (int i = 0; i < 2; ++i) CGR::random();
    EXPECT_EQ(CGR::random(), seventh);
}

TEST_F(EmitterTest, TypesAndErrors) {
    Emitter e(strip(), 8, 8);
    auto empty = frames({});
    auto type = e.newType("a", empty);
    // newType fills an empty frame list in place with the single frame 0. A type made without a
    // list gets the same.
    EXPECT_EQ(*empty, std::vector<int32_t>{0});
    EXPECT_EQ(*e.newType("b")->_frames, std::vector<int32_t>{0});
    try {
        e.newType("a");
        ADD_FAILURE();
    } catch (const fw::Error& err) {
        EXPECT_EQ(std::string(err.what()), "Cannot add multiple particle types of the same name");
    }
    try {
        e.emit("zzz");
        ADD_FAILURE();
    } catch (const fw::Error& err) {
        EXPECT_EQ(std::string(err.what()), "Particle type \"zzz\" does not exist.");
    }
    // The alpha is clamped to 1, while the range of -1 is kept as given.
    e.setAlpha("a", 1.5, -1);
    EXPECT_EQ(type->_alpha, 1);
    EXPECT_EQ(type->_alphaRange, -1);
    e.setColor("a", 0xFF8000, 0);
    EXPECT_EQ(type->_red, 1);
    EXPECT_DOUBLE_EQ(type->_green, 128.0 / 255);
    EXPECT_EQ(type->_blue, 0);
    EXPECT_NE(type->_buffer, nullptr);
}

TEST_F(EmitterTest, AgeingRecyclesThroughTheCache) {
    Emitter e(strip(), 8, 8);
    e.newType("a");
    e.setMotion("a", 0, 0, 0.1);
    // With 0.05 seconds per update and a 0.1-second duration, the particles survive one update and
    // expire at the second.
    CGR::elapsed = 0.05;
    Particle* oldest = e.emit("a");
    e.emit("a");
    e.emit("a");
    EXPECT_EQ(e.particleCount, 3);
    e.update();
    EXPECT_EQ(e.particleCount, 3);
    e.update();
    EXPECT_EQ(e.particleCount, 0);
    EXPECT_EQ(e.get_firstParticle(), nullptr);
    // Expired particles go to a cache, and emit reuses the one cached last.
    EXPECT_EQ(e.emit("a"), oldest);  // the last one moved to the cache was the oldest

    e.emit("a");
    e.clear();
    EXPECT_EQ(e.particleCount, 0);
    EXPECT_EQ(e.get_firstParticle(), nullptr);
}

TEST_F(EmitterTest, SoftwareFramesCentreAndTint) {
    Emitter e(strip(), 8, 8);
    e.newType("f", frames({0, 1, 2, 3}));
    e.setMotion("f", 0, 0, 1);
    Particle* p = e.emit("f", 20, 20);
    struct Case { double t; uint32_t blue; };
    // With four frames, t = 0.5 gives frame 2 (blue 3), while t = 1 and t = 0 both give frame 0
    // (blue 1).
    for (Case c : {Case{0.5, 3}, Case{1.0, 1}, Case{0.0, 1}}) {
        p->_time = c.t;
        fw::BitmapData target(40, 40, true, 0);
        fw::Point pt, cam;
        e.render(target, pt, cam);
        // The 8 × 8 frame is centred on (20, 20). It covers 16 to 23 and leaves 24 empty.
        EXPECT_EQ(target.getPixel32(16, 16), 0xFF000000u | c.blue) << c.t;
        EXPECT_EQ(target.getPixel32(23, 23), 0xFF000000u | c.blue);
        EXPECT_EQ(target.getPixel32(24, 24), 0u);
    }
    e.setAlpha("f", 1, 0);
    p->_time = 0.5;
    fw::BitmapData target(40, 40, true, 0);
    fw::Point pt, cam;
    e.render(target, pt, cam);
    EXPECT_EQ(target.getPixel32(16, 16) >> 24, 128u);
}

TEST_F(EmitterTest, ZeroDurationIsNotDrawnAndExpires) {
    Emitter e(strip(), 8, 8);
    e.newType("z", frames({0, 1}));
    // Without setMotion the duration stays 0. Such a particle is not drawn, and an update with no
    // elapsed time still expires it.
    e.emit("z", 20, 20);
    fw::BitmapData target(40, 40, true, 0);
    fw::Point pt, cam;
    e.render(target, pt, cam);
    EXPECT_EQ(target.getPixel32(20, 20), 0u);
    CGR::elapsed = 0;
    e.update();
    EXPECT_EQ(e.particleCount, 0);
}

TEST_F(EmitterTest, HardwareTilesTopLeftUnrotatedInWindowPixels) {
    gfxtest::resetEngine(RenderMode::HARDWARE, 2);
    auto region = Atlas::loadImageAsRegion(AtlasData::create(
        gfxtest::makeBitmap(50, 20, [](int, int) { return 0xFFFFFFFFu; })));
    Emitter e(region, 20, 10);
    // Cutting 20 × 10 tiles from a 50 × 20 region gives two per row in two rows, which is four
    // frames.
    EXPECT_FALSE(e.blit);
    EXPECT_EQ(e.get_frameCount(), 4);
    e.newType("f", frames({0, 1, 2, 3}));
    e.setMotion("f", 45, 0, 1);
    e.setColor("f", 0xFF0000, 0x0000FF);
    e.setAlpha("f", 1, 0);
    // At _time 0.75 with four frames, the tile is frame 3. It is placed by its top-left corner,
    // with 10.3 × 2 = 20.6 losing its fraction to give (20, 10). Colour and alpha move linearly
    // with progress, giving red 0.25, blue 0.75 and alpha 0.25.
    Particle* p = e.emit("f", 10.3, 5);
    p->_time = 0.75;
    fw::Point pt, cam;
    e.renderAtlas(0, pt, cam);
    auto tiles = gfxtest::pendingTiles(*region->get_parent());
    ASSERT_EQ(tiles.size(), 1u);
    const auto& t = tiles[0];
    EXPECT_EQ(t.x, 20);
    EXPECT_EQ(t.y, 10);
    EXPECT_EQ(t.sx, 0);   // frame 3: the second row's first region
    EXPECT_EQ(t.sy, 10);
    EXPECT_EQ(t.sw, 20);
    EXPECT_EQ(t.a, 2);
    EXPECT_EQ(t.b, 0);
    EXPECT_EQ(t.c, 0);
    EXPECT_EQ(t.d, 2);
    EXPECT_DOUBLE_EQ(t.red, 0.25);
    EXPECT_DOUBLE_EQ(t.blue, 0.75);
    EXPECT_DOUBLE_EQ(t.alpha, 0.25);

    // Frame 9 lies past the four frames, and the error comes when drawing, not when emitting.
    e.newType("bad", frames({9}));
    e.setMotion("bad", 0, 0, 1);
    e.emit("bad");
    try {
        e.renderAtlas(0, pt, cam);
        ADD_FAILURE();
    } catch (const fw::Error& err) {
        EXPECT_EQ(std::string(err.what()), "Particle frame \"9\" does not exist.");
    }
}

} // namespace
