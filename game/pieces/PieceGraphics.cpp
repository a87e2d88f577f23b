// How a piece looks: its strips, shadow, shine and numbers, and their colours every frame.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/Graphiclist.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "game/Main.hpp"
#include "game/pieces/Chunk.hpp"
#include "game/pieces/Piece.hpp"
#include "platform/Value.hpp"

namespace nb {

namespace {

// Wraps a frame list in the shared pointer that Spritemap animations take.
cg::FrameList frames(std::vector<int32_t> list) {
    return std::make_shared<std::vector<int32_t>>(std::move(list));
}

// Frames 0 to 5 and back again, 11 in all.
const std::vector<int32_t> FLIP_FRAMES = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0};
// Begins on the rest frame, 13, which is also the frame shown between plays.
const std::vector<int32_t> SHINE_FRAMES = {13, 0, 1, 5, 6, 7, 8, 9, 10, 11, 12, 2, 3, 4};
constexpr int SHINE_REST_FRAME = 13;

// Every piece shows the same few numbers: each is laid out and drawn once per size, and the
// pieces show its pixels (and so one texture) instead of drawing their own text.
std::shared_ptr<cg::Image> numberText(int value) {
    // Keyed by value and font size, so a change of size draws new text rather than reusing the
    // old.
    static std::map<std::pair<int, int>, std::shared_ptr<cg::Text>> drawn;
    const int size = Main::perScale(84, 98, 168);
    std::shared_ptr<cg::Text>& text = drawn[{value, size}];
    if (!text) text = Main::text(std::to_string(value), 0, 0, size);
    // Each call makes a new Image from the shared text, so each piece can place and tint its own
    // copy; text held in an atlas region is shown from that region, otherwise from its bitmap
    // source.
    auto image = text->get_region() ? std::make_shared<cg::Image>(cg::ImageType::fromAtlasRegion(text->get_region()))
                                    : std::make_shared<cg::Image>(cg::ImageType::fromBitmapData(text->get_source()));
    image->smooth = false;
    image->centerOrigin();
    return image;
}

std::shared_ptr<cg::Spritemap> strip(const std::string& file, int w, int h,
                                     std::function<void()> callback) {
    auto s = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic(file)), w, h,
                                             std::move(callback));
    // The flip runs its 11 frames at rate 45 without looping.
    s->add("flip", frames(FLIP_FRAMES), 45, false);
    return s;
}

} // namespace

// Recreates every layer on each call, so flip can rebuild after swapping; chunk values take
// precedence over the constructor's numbers once the chunks exist.
std::shared_ptr<cg::Graphiclist> Piece::setupGraphic() {
    graphicList = std::make_shared<cg::Graphiclist>();
    firstChunkValueImg = numberText(firstChunk ? firstChunk->value : firstNumber);
    secondChunkValueImg = numberText(secondChunk ? secondChunk->value : secondNumber);
    const int d = chunkWidth;
    // The shadow sits 1% of screen height below the strip: 19 pixels at a height of 1920.
    const int shadowY = Main::floorInt(Main::screenHeight * 0.01);
    const std::string file = isVertical ? "piece_vertical.png" : "piece_horizontal.png";
    // The frame spans two cells along the piece's axis: with d = 90 a horizontal frame is 180 by
    // 90.
    const int fw = isVertical ? d : 2 * d;
    const int fh = isVertical ? 2 * d : d;

    bg = strip(file, fw, fh, [this] { flipEnd(); });
    sixPlusExtraBg = nullptr;
    // An extra copy of the strip, tinted like bg, added only for horizontal pieces at text scale
    // "2".
    if (!isVertical && Main::scaleText() == "2") sixPlusExtraBg = strip(file, fw, fh, [this] { flipEnd(); });
    // Only bg ends the flip on the vertical piece; the horizontal strips all call back.
    bg_shadow = strip(file, fw, fh, isVertical ? std::function<void()>() : [this] { flipEnd(); });
    graphicList->add(bg_shadow);
    bg_shadow->y = shadowY;
    graphicList->add(bg);
    if (sixPlusExtraBg) graphicList->add(sixPlusExtraBg);

    shineAnimation = std::make_shared<cg::Spritemap>(
        cg::TileType::fromString(Main::graphic(isVertical ? "vertical_shine_strip.png"
                                                          : "horizontal_shine_strip.png")),
        fw, fh, [this] { shineAnimationEnd(); });
    shineAnimation->add("anim", frames(SHINE_FRAMES), 19, false);
    // Parked on the rest frame until the shine animation is played.
    shineAnimation->set_frame(SHINE_REST_FRAME);
    graphicList->add(shineAnimation);

    // The numbers have centred origins, so half a cell centres each one in its cell, and the
    // second sits one cell further down or to the right.
    firstChunkValueImg->x = chunkWidth / 2.0;
    firstChunkValueImg->y = chunkHeight / 2.0;
    if (isVertical) {
        secondChunkValueImg->x = chunkWidth / 2.0;
        secondChunkValueImg->y = chunkHeight / 2.0 + chunkHeight;
    } else {
        secondChunkValueImg->x = chunkWidth / 2.0 + chunkWidth;
        secondChunkValueImg->y = chunkHeight / 2.0;
    }
    graphicList->add(firstChunkValueImg);
    graphicList->add(secondChunkValueImg);
    return graphicList;
}

// Sets the base colours every frame, then overrides them: a matched piece takes the highlight
// colours throughout; otherwise the number of a matched cell is lit, checking the first cell
// before the second.
void Piece::handleTinting() {
    if (!bg) return;
    bg->set_color(Main::numberColor);
    if (sixPlusExtraBg) sixPlusExtraBg->set_color(Main::numberColor);
    bg_shadow->set_color(Main::numberColorShadow);
    // Numbers use the background colour in dark mode and the shadow colour otherwise.
    const int textColor = Main::dark ? Main::bgColor : Main::numberColorShadow;
    firstChunkValueImg->set_color(textColor);
    secondChunkValueImg->set_color(textColor);
    shineAnimation->set_color(Main::accentColor);
    if (pieceMatched) {
        firstChunkValueImg->set_color(Main::bgColor);
        secondChunkValueImg->set_color(Main::bgColor);
        bg->set_color(Main::highlightColor);
        if (sixPlusExtraBg) sixPlusExtraBg->set_color(Main::highlightColor);
        bg_shadow->set_color(Main::highlightColorShadow);
    } else if (firstChunk && firstChunk->matched) {
        firstChunkValueImg->set_color(Main::highlightColor);
    } else if (secondChunk && secondChunk->matched) {
        secondChunkValueImg->set_color(Main::highlightColor);
    }
}

void Piece::shineAnimationEnd() {
    // Returns to the rest frame between plays.
    shineAnimation->stop(false);
    shineAnimation->set_frame(SHINE_REST_FRAME);
}

// Shows what flip hid; the strips' callbacks call it when their animation ends.
void Piece::flipEnd() {
    shineAnimation->set_visible(true);
    secondChunkValueImg->set_visible(true);
    firstChunkValueImg->set_visible(true);
}

} // namespace nb
