/*
 * Plays a one-off clear animation over two board cells, standing or lying, then removes itself.
 * Being added asks the main scene to update the board when shouldUpdateBoard is set; when the
 * animation completes it stops the clear sound, sparkles over its hitbox and, with the same flag,
 * asks the scene to update the score. Rendering draws the sprite twice: a shadow 4 pixels lower,
 * then the lit copy.
 */
#include "game/effects/PieceClear.hpp"

#include <cmath>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Draw.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "game/Main.hpp"
#include "game/effects/ParticleManager.hpp"
#include "game/main/MainScene.hpp"

namespace nb {

PieceClear::PieceClear(double x_, double y_, bool isVertical, bool shouldUpdateBoard_,
                       bool singleCleared_)
    : cg::Entity(x_, y_) {
    _class = "PieceClear";
    // d is one cell's side at the current scale, e.g. 90 at scale 1, so the strip spans 90 by 180.
    const int d = Main::perScale(90, 105, 180);
    sprite = std::make_shared<cg::Spritemap>(cg::TileType::fromString(Main::graphic("piece_clear_strip.png")),
                                             d, 2 * d);
    if (isVertical) {
        setHitbox(d, 2 * d, 0, 0);
    } else {
        // The vertical strip turned a quarter counter-clockwise lies over the two cells.
        sprite->angle = 90;
        sprite->y = d;
        setHitbox(2 * d, d, 0, 0);
    }
    shouldUpdateBoard = shouldUpdateBoard_;
    singleCleared = singleCleared_;
    const int r = cg::CGR::rand(2);
    std::vector<int32_t> frames;
    // A single clear that updates the board shows one frame; otherwise four passes of the 4-frame
    // run make 16 frames, played forward or reversed depending on r.
    if (singleCleared && shouldUpdateBoard) {
        frames = {0};
    } else {
        const std::vector<int32_t> run = r == 0 ? std::vector<int32_t>{0, 1, 2, 3}
                                                : std::vector<int32_t>{3, 2, 1, 0};
        for (int i = 0; i < 4; ++i) frames.insert(frames.end(), run.begin(), run.end());
    }
    sprite->add("anim", std::make_shared<std::vector<int32_t>>(std::move(frames)), 19, false);
    sprite->set_color(Main::highlightColor);
    set_graphic(sprite);
    sprite->play("anim");
    if (Main::sfxClearPiece) {
        Main::sfxClearPiece->stop();
        Main::sfxClearPiece->play();
    }
    // The layer is 1 - y floored, so a clear lower on the board gets a lower layer; e.g. y 300
    // gives -299.
    set_layer(static_cast<int32_t>(std::floor(1 - y)));
}

void PieceClear::added() {
    if (!shouldUpdateBoard) return;
    if (auto* scene = dynamic_cast<MainScene*>(get_scene())) scene->updateBoard(false);
}

void PieceClear::update() {
    cg::Entity::update();
    if (!sprite->complete) return;
    if (Main::sfxClearPiece) Main::sfxClearPiece->stop();
    if (Main::sparkle) {
        // A lone board-updating clear gets 45 sparkles and the small finish sound; every other
        // clear gets 70 and no sound.
        if (shouldUpdateBoard && singleCleared) {
            Main::sparkle->makeSparkles(x, y, width, height, 45);
            if (Main::sfxClearPieceFinishSmall) Main::sfxClearPieceFinishSmall->play();
        } else {
            Main::sparkle->makeSparkles(x, y, width, height, 70);
        }
    }
    // The scene pointer is taken before removal so that the score update below still reaches the
    // main scene.
    auto* scene = get_scene();
    if (scene) scene->remove(self());
    if (shouldUpdateBoard)
        if (auto* main = dynamic_cast<MainScene*>(scene)) main->updateScore(!singleCleared);
}

void PieceClear::render() {
    const int px = Main::floorInt(x);
    const int py = Main::floorInt(y);
    // The colour is switched for each draw and left at highlightColor, the constructor's setting.
    sprite->set_color(Main::highlightColorShadow);
    cg::Draw::graphic(*sprite, px, py + 4);
    sprite->set_color(Main::highlightColor);
    cg::Draw::graphic(*sprite, px, py);
    cg::Entity::render();
}

} // namespace nb
