/*
 * Tests rendering of display trees into BitmapData. BitmapData::draw renders a root without its
 * own position or alpha, and can take a matrix and a clip rectangle.
 * Rasterizer::renderDisplayObject with its last argument true also applies the root's transform
 * and visibility. The tests check child transforms, nested alpha, rotation direction, a bitmap
 * drawn into its own data, disposed and null bitmap data, and a golden-image comparison.
 * rectSprite builds the test shapes and row reads back the pixels.
 */
#include "platform/render/Rasterizer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/display/Bitmap.hpp"
#include "platform/display/BitmapData.hpp"
#include "platform/display/Sprite.hpp"
#include "platform/display/Tilesheet.hpp"
#include "support/GoldenImage.hpp"

namespace {

using fw::Bitmap;
using fw::BitmapData;
using fw::Matrix;
using fw::Sprite;

// Builds a sprite holding one filled rectangle; alpha is the fill alpha.
std::shared_ptr<Sprite> rectSprite(double x, double y, double w, double h, uint32_t rgb, double alpha = 1) {
    auto s = std::make_shared<Sprite>();
    s->graphics.beginFill(rgb, alpha);
    s->graphics.drawRect(x, y, w, h);
    s->graphics.endFill();
    return s;
}

// Reads row y as 32-bit ARGB values, left to right.
std::vector<uint32_t> row(const BitmapData& b, int y) {
    std::vector<uint32_t> out;
    for (int x = 0; x < b.get_width(); ++x) out.push_back(b.getPixel32(x, y));
    return out;
}

TEST(Rasterizer, DrawPlacesTheRootByTheMatrixAndAppliesChildTransforms) {
    auto root = rectSprite(0, 0, 1, 1, 0xFF0000);
    root->set_x(100);        // ignored by BitmapData::draw
    root->set_alpha(0.1);    // ignored too
    auto child = rectSprite(0, 0, 1, 1, 0x00FF00);
    child->set_x(2);
    // At x=2 with scale 2, the unit square covers pixels 2 and 3.
    child->set_scaleX(2);
    root->addChild(child);
    auto hidden = rectSprite(0, 0, 8, 1, 0xFFFFFF);
    // Invisible, so its 8-pixel white row draws nothing and pixels 1, 4 and 7 stay 0.
    hidden->set_visible(false);
    root->addChild(hidden);
    auto faded = rectSprite(0, 0, 1, 1, 0x0000FF);
    faded->set_x(5);
    faded->set_alpha(0.5);
    auto inner = rectSprite(0, 0, 1, 1, 0xFFFFFF);
    inner->set_x(1);
    inner->set_alpha(0.5);  // nested alphas multiply
    faded->addChild(inner);
    root->addChild(faded);

    BitmapData target(8, 1, true, 0);
    target.draw(*root);
    // Red at pixel 0 is fully opaque because the root's alpha is ignored. Blue at pixel 5 has
    // alpha 0.5, giving 0x80. White at pixel 6 has 0.5 × 0.5 = 0.25, giving 0x40.
    EXPECT_EQ(row(target, 0), (std::vector<uint32_t>{0xFFFF0000, 0, 0xFF00FF00, 0xFF00FF00, 0, 0x800000FF, 0x40FFFFFF, 0}));

    BitmapData shifted(8, 1, true, 0);
    // A one-pixel shift right with a clip of pixels 0–2: red moves to 1, and green would land on
    // 3–4, outside the clip.
    Matrix m(1, 0, 0, 1, 1, 0);
    fw::Rectangle clip(0, 0, 3, 1);
    target.fillRect(target.get_rect(), 0);
    shifted.draw(*root, &m, nullptr, std::nullopt, &clip);
    EXPECT_EQ(row(shifted, 0), (std::vector<uint32_t>{0, 0xFFFF0000, 0, 0, 0, 0, 0, 0}));
}

TEST(Rasterizer, RootTransformAppliesWhenAsked) {
    auto root = rectSprite(0, 0, 1, 1, 0xFFFFFF);
    root->set_x(2);
    root->set_alpha(0.5);
    BitmapData target(4, 1, true, 0);
    // Passing true applies the root's x=2 and alpha 0.5, giving half-transparent white at pixel 2.
    fw::Rasterizer::renderDisplayObject(target, *root, fw::RenderState{}, true);
    EXPECT_EQ(row(target, 0), (std::vector<uint32_t>{0, 0, 0x80FFFFFF, 0}));
    // With the flag set, an invisible root draws nothing at all.
    root->set_visible(false);
    BitmapData none(4, 1, true, 0);
    fw::Rasterizer::renderDisplayObject(none, *root, fw::RenderState{}, true);
    EXPECT_EQ(row(none, 0), std::vector<uint32_t>(4, 0));
}

TEST(Rasterizer, BitmapsTurnClockwiseWithRotation) {
    auto data = std::make_shared<BitmapData>(2, 1, true, 0);
    data->setPixel32(0, 0, 0xFFFF0000);
    data->setPixel32(1, 0, 0xFF00FF00);
    auto bitmap = std::make_shared<Bitmap>(data);
    bitmap->set_x(2);
    // The matrix maps (u, v) to (2 − v, u). The pixel centre (0.5, 0.5) lands at (1.5, 0.5) and
    // (1.5, 0.5) at (1.5, 1.5), so red goes to row 0 and green below it.
    bitmap->set_rotation(90);
    auto root = std::make_shared<Sprite>();
    root->addChild(bitmap);
    BitmapData target(3, 2, true, 0);
    target.draw(*root);
    EXPECT_EQ(row(target, 0), (std::vector<uint32_t>{0, 0xFFFF0000, 0}));
    EXPECT_EQ(row(target, 1), (std::vector<uint32_t>{0, 0xFF00FF00, 0}));
}

TEST(Rasterizer, ABitmapShowingTheTargetDrawsFromASnapshot) {
    auto data = std::make_shared<BitmapData>(3, 1, true, 0);
    data->setPixel32(0, 0, 0xFF000001);
    data->setPixel32(1, 0, 0xFF000002);
    auto bitmap = std::make_shared<Bitmap>(data);
    bitmap->set_x(1);
    auto root = std::make_shared<Sprite>();
    root->addChild(bitmap);
    // The tree shows data shifted right by one while drawing into data. Pixel 2 gets the old pixel
    // 1 (…02); reading live pixels would give the freshly written …01.
    data->draw(*root);
    EXPECT_EQ(row(*data, 0), (std::vector<uint32_t>{0xFF000001, 0xFF000001, 0xFF000002}));
}

TEST(Rasterizer, DisposedAndMissingBitmapsDrawNothing) {
    auto data = std::make_shared<BitmapData>(2, 2, true, 0xFFFFFFFF);
    auto root = std::make_shared<Sprite>();
    // One bitmap's data is disposed below, and the other has none.
    root->addChild(std::make_shared<Bitmap>(data));
    root->addChild(std::make_shared<Bitmap>(nullptr));
    data->dispose();
    BitmapData target(2, 2, true, 0);
    target.draw(*root);
    // Neither bitmap leaves a mark, so the target stays fully transparent.
    EXPECT_EQ(row(target, 0), std::vector<uint32_t>(2, 0));
    BitmapData disposedTarget(2, 2);
    disposedTarget.dispose();
    disposedTarget.draw(*root);  // nothing to draw into; must not crash
}

// A small frame: a background, a scaled sprite with a tile batch under a faded parent, a smoothed
// bitmap turned and scaled, rendered at twice the size as a headless frame would be.
TEST(Rasterizer, DisplayTreeMatchesGolden) {
    // White pixels whose centre lies within √12 of the atlas centre (4, 4) form a disc.
    auto atlas = std::make_shared<BitmapData>(8, 8, true, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double dx = x + 0.5 - 4, dy = y + 0.5 - 4;
            if (dx * dx + dy * dy <= 12) atlas->setPixel32(x, y, 0xFFFFFFFF);
        }
    auto stage = std::make_shared<Sprite>();
    stage->addChild(rectSprite(0, 0, 40, 40, 0x204060));
    auto layer = std::make_shared<Sprite>();
    layer->set_alpha(0.8);
    auto tiles = std::make_shared<Sprite>();
    tiles->set_x(4);
    tiles->set_y(4);
    tiles->set_scaleX(1.5);
    tiles->set_scaleY(1.5);
    fw::Tilesheet sheet(atlas);
    sheet.drawTiles(tiles->graphics, {0, 0, 0, 0, 8, 8, 1, 0, 0, 1, 1, 0.3, 0.3, 1, 10, 0, 0, 0, 8, 8, 1, 0, 0, 1, 0.3, 1, 0.3, 1},
                    true, 60);
    layer->addChild(tiles);
    stage->addChild(layer);
    auto picture = std::make_shared<BitmapData>(4, 4, true, 0);
    picture->fillRect(fw::Rectangle(0, 0, 2, 2), 0xFFFFCC00);
    picture->fillRect(fw::Rectangle(2, 2, 2, 2), 0xFF00CCFF);
    auto bitmap = std::make_shared<Bitmap>(picture, "NEVER", true);
    bitmap->set_x(26);
    bitmap->set_y(18);
    bitmap->set_scaleX(3);
    bitmap->set_scaleY(3);
    bitmap->set_rotation(30);
    stage->addChild(bitmap);
    auto ring = std::make_shared<Sprite>();
    ring->graphics.lineStyle(1.5, 0xFFFFFF, 0.9);
    ring->graphics.drawCircle(12, 30, 6);
    stage->addChild(ring);

    // An opaque frame twice the 40×40 background in each direction.
    BitmapData frame(80, 80, false, 0xFF000000);
    fw::RenderState state;
    state.matrix = Matrix(2, 0, 0, 2, 0, 0);
    // The stage has no transform of its own, so only the 2× state matrix scales the tree.
    fw::Rasterizer::renderDisplayObject(frame, *stage, state, true);
    // The frame must match the stored reference image pixel for pixel, within whatever tolerance
    // matchesGolden allows.
    EXPECT_TRUE(testsupport::matchesGolden(frame, "platform/display_tree.png"));
}

} // namespace
