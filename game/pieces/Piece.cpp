/*
 * Runs a domino on the board. The constructor starts it 200 pixels beside its home and slides it
 * in with posTween. added creates its two Chunk cells, and update places the cells each frame,
 * handles dragging or tap-to-clear, and drives shake and tint. A drop goes through snapToGrid,
 * which records the move and sets the slide target; posTweenFinished marks the piece played only
 * if it ends over the grid. targetTaken reads other pieces' slide targets, so two drops cannot
 * claim the same cells while one is still moving. removed takes matched touching pieces with it
 * and adds the clearing effect.
 */
#include "game/pieces/Piece.hpp"

#include <cmath>
#include <random>
#include <vector>

#include "engine/CGR.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Graphiclist.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/input/Input.hpp"
#include "engine/tweens/Ease.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/NumTween.hpp"
#include "engine/tweens/VarTween.hpp"
#include "game/Main.hpp"
#include "game/effects/PieceClear.hpp"
#include "game/main/MainScene.hpp"
#include "game/pieces/Chunk.hpp"

namespace nb {

namespace {

// The shake's jitter is cosmetic and deliberately outside the seeded generator, so that seeded
// games replay the same whatever the pictures do.
int jitter(int magnitude) {
    // Seeded once from the device and static, so every piece shares one engine.
    static std::minstd_rand engine{std::random_device{}()};
    // A magnitude of zero would leave the range 0..magnitude-1 empty; a magnitude of 5 yields
    // offsets 0 to 4.
    if (magnitude <= 0) return 0;
    return std::uniform_int_distribution<int>(0, magnitude - 1)(engine);
}

// The x/y field map that posTween animates this entity toward.
fw::Value target(double x, double y) { return fw::Value{{"x", x}, {"y", y}}; }

} // namespace

Piece::Piece(double x_, double y_, bool isVertical_, int firstNumber_, int secondNumber_)
    : cg::Entity(x_, y_) {
    _class = "Piece";
    set_type("piece");
    startX = x_;
    startY = y_;
    isVertical = isVertical_;
    firstNumber = firstNumber_;
    secondNumber = secondNumber_;
    const int d = Main::perScale(90, 105, 180);
    chunkWidth = chunkHeight = d;
    // The hitbox is 4 pixels smaller than the two cells and shifted by -2, so pieces in adjacent
    // cells do not overlap; with d = 90 a vertical piece is 86 by 176.
    if (isVertical) setHitbox(d - 4, 2 * d - 4, -2, -2);
    else setHitbox(2 * d - 4, d - 4, -2, -2);
    // Vertical pieces start to the right of home and horizontal ones to the left.
    x = isVertical ? startX + 200 : startX - 200;

    // The end of any position tween, whether the entry slide or a drop slide, runs
    // posTweenFinished.
    posTween = std::make_shared<cg::MultiVarTween>([this](cg::TweenEvent& e) { posTweenFinished(e); });
    addTween(posTween);
    // The target is stored so targetTaken treats those cells as claimed while the tween runs.
    setSlideTarget(startX, startY);
    posTween->tween(static_cast<fw::Reflective*>(this), target(startX, startY), 0.5, cg::Ease::circOut);

    animRateTween = std::make_shared<cg::VarTween>();
    addTween(animRateTween);
    magnitudeTween = std::make_shared<cg::NumTween>();
    addTween(magnitudeTween);
}

MainScene* Piece::mainScene() const { return dynamic_cast<MainScene*>(get_scene()); }

void Piece::setSlideTarget(double tx, double ty) {
    _slideTargetX = tx;
    _slideTargetY = ty;
}

void Piece::added() {
    auto* scene = get_scene();
    // Chunks are created here because they need the scene; they start at (0, 0) and
    // updateChunkPositions moves them on the next update.
    firstChunk = std::make_shared<Chunk>(0, 0, firstNumber, this);
    secondChunk = std::make_shared<Chunk>(0, 0, secondNumber, this);
    scene->add(firstChunk);
    scene->add(secondChunk);
    set_graphic(setupGraphic());
    // A piece already flagged as played skips its entry slide by jumping the tween to its end.
    if (hasBeenPlayed) posTween->set_percent(1);
}

bool Piece::isMatched() const {
    // A piece missing either chunk never counts as matched.
    return hasBeenPlayed && firstChunk && secondChunk && firstChunk->matched && secondChunk->matched;
}

void Piece::update() {
    cg::Entity::update();
    // Unplayed pieces sit on the fixed drag layer, with a held one in front; played ones take
    // -floor(y), so their order follows their height on screen.
    if (!hasBeenPlayed) set_layer(isSelected ? dragLayer - 1 : dragLayer);
    else set_layer(-Main::floorInt(y));

    MainScene* scene = mainScene();
    const bool paused = scene && scene->isPaused;
    const bool over = scene && scene->gameIsOver;
    // At game over, pieces still in the tray are hidden.
    if (over && !hasBeenPlayed) visible = false;
    updateChunkPositions();
    if (!paused && !over) {
        if (!hasBeenPlayed) {
            handleDragging();
        } else if (pieceMatched && cg::Input::mousePressed) {
            if (collidePoint(x, y, cg::Input::get_mouseX(), cg::Input::get_mouseY())) {
                if (scene) {
                    // The clear is recorded against the piece's cell before the piece leaves the
                    // scene.
                    const auto [col, row] = scene->cellAt(x, y);
                    scene->recordMove(model::Move::clear(col, row));
                }
                if (Main::sfxSetPiece) Main::sfxSetPiece->play();
                wasClickedForRemoval = true;
                if (auto* s = get_scene()) s->remove(self());
            }
        }
    }
    // A piece still sliding when the game ends is removed without the clearing effect.
    if (over && posTween->active) {
        explodeOnRemoval = false;
        if (auto* s = get_scene()) s->remove(self());
    }
    updateShake();
    handleTinting();
}

void Piece::updateChunkPositions() {
    if (!firstChunk || !secondChunk) return;
    firstChunk->x = x;
    firstChunk->y = y;
    // The second cell sits one cell below or one cell to the right of the first, as the graphic
    // lays out the numbers.
    if (isVertical) {
        secondChunk->x = x;
        secondChunk->y = y + chunkHeight;
    } else {
        secondChunk->x = x + chunkWidth;
        secondChunk->y = y;
    }
}

void Piece::handleDragging() {
    const int mx = cg::Input::get_mouseX();
    const int my = cg::Input::get_mouseY();
    // The grab zone reaches 65 pixels past each side and 250 pixels below the piece, but starts at
    // its top edge.
    if (mx > x - 65 && mx < x + width + 65 && my > y && my < y + height + 250 &&
        cg::Input::mousePressed) {
        isSelected = true;
        // Keeping the grab offset stops the piece from jumping so that its corner sits under the
        // pointer.
        mouseOffsetX = mx - x;
        mouseOffsetY = my - y;
        set_layer(dragLayer);
        // During the entry slide the piece can still be grabbed, but the scene is not told that a
        // piece is held.
        if (!posTween->active)
            if (auto* scene = mainScene()) scene->isHoldingPiece = true;
    }
    if (cg::Input::mouseReleased && isSelected) {
        isSelected = false;
        // Every release goes through snapToGrid, which either lands the piece or sends it home.
        snapToGrid();
    }
    if (isSelected) {
        x = mx - mouseOffsetX;
        y = my - mouseOffsetY;
    }
}

bool Piece::targetTaken(double sx, double sy) {
    // Settled pieces at the target are found by collision.
    if (collide("piece", sx, sy)) return true;
    // A piece still sliding onto the board owns its target cells already.
    auto* scene = get_scene();
    if (!scene) return false;
    // Rectangle test of this piece at the target against each sliding piece at its own target; the
    // strict inequalities mean rectangles that only touch do not count.
    const double left = sx - originX, top = sy - originY;
    std::vector<std::shared_ptr<Piece>> pieces;
    scene->getClass<Piece>(pieces);
    for (const auto& p : pieces) {
        if (p.get() == this || !p->posTween->active) continue;
        const double pl = p->_slideTargetX - p->originX, pt = p->_slideTargetY - p->originY;
        if (left < pl + p->width && left + width > pl && top < pt + p->height && top + height > pt)
            return true;
    }
    return false;
}

void Piece::snapToGrid() {
    auto* scene = dynamic_cast<MainScene*>(cg::CGR::get_scene().get());
    // Without a MainScene the piece stays where it was released and no slide starts.
    if (!scene) return;
    const double ox = scene->gridOriginX, oy = scene->gridOriginY;
    const double cw = scene->cellWidth, ch = scene->cellHeight;
    double xMax = scene->gridXMax, yMax = scene->gridYMax;
    // The second cell reaches past the origin, so the last legal origin is one cell short along
    // the piece's axis.
    if (isVertical) yMax -= ch;
    else xMax -= cw;

    // Rounds to the nearest cell from the grid origin: with origin 100, cell 90 and x = 240, hx =
    // 50 ≥ 45 gives sx = 280; x = 220 gives hx = 30 and sx = 190.
    const double hx = std::fmod(x - ox, cw);
    double sx = hx >= cw * 0.5 ? x - hx + cw : x - hx;
    const double hy = std::fmod(y - oy, ch);
    // The loops below step the snapped position back into [origin, max) one cell at a time, so a
    // piece hanging over an edge snaps to the edge cells.
    double sy = hy >= ch * 0.5 ? y - hy + ch : y - hy;
    while (sx >= xMax) sx -= cw;
    while (sx < ox) sx += cw;
    while (sy >= yMax) sy -= ch;
    while (sy < oy) sy += ch;

    bool accepted = false;
    // Accepted only when the piece overlaps the grid where it was dropped, the snapped cells are
    // free, and its centre lies inside the grid entity's bounds.
    if (collide("grid", x, y) && !targetTaken(sx, sy)) {
        const double cx = x - originX + width / 2.0;
        const double cy = y - originY + height / 2.0;
        const auto& g = scene->gridEntity;
        accepted = g && cy <= g->get_bottom() && cx <= g->get_right() && cy >= g->get_top() &&
                   cx >= g->get_left();
    }
    double tx = startX, ty = startY;
    if (accepted) {
        const auto [col, row] = scene->cellAt(sx, sy);
        // The move is recorded as soon as the slide starts; isLanding covers the window until it
        // ends.
        scene->recordMove(model::Move::place(isVertical, col, row, firstNumber, secondNumber));
        scene->flipCountdown -= 1;
        scene->gameChanged();
        tx = sx;
        ty = sy;
    } else if (Main::sfxReturnPiece) {
        Main::sfxReturnPiece->play();
    }
    setSlideTarget(tx, ty);
    _landing = accepted;
    // Drop slides last 0.1, a fifth of the entry slide's 0.5.
    posTween->tween(static_cast<fw::Reflective*>(this), target(tx, ty), 0.1, cg::Ease::circOut);
    scene->isHoldingPiece = false;
}

void Piece::posTweenFinished(cg::TweenEvent&) {
    _landing = false;
    // Played only when the slide ends over the grid; the chunks get the flag too, because
    // checkNeighbors requires it on both sides.
    if (collide("grid", x, y)) {
        hasBeenPlayed = true;
        if (firstChunk) firstChunk->played = true;
        if (secondChunk) secondChunk->played = true;
    }
}

void Piece::removed() {
    auto* scene = get_scene();
    if (!scene) return;
    std::vector<cg::EntityPtr> touching;
    // Probes 5 pixels out in each direction, past the 2-pixel hitbox inset, to reach pieces in
    // adjacent cells.
    collideInto("piece", x + 5, y, touching);
    collideInto("piece", x - 5, y, touching);
    collideInto("piece", x, y - 5, touching);
    collideInto("piece", x, y + 5, touching);
    bool singleCleared = true;
    for (const auto& e : touching) {
        auto* p = dynamic_cast<Piece*>(e.get());
        if (p && p->pieceMatched) {
            scene->remove(e);
            // singleCleared stays true only when no matched neighbour was taken along.
            singleCleared = false;
        }
    }
    if (firstChunk) scene->remove(firstChunk);
    if (secondChunk) scene->remove(secondChunk);
    // The game-over path turns this off; otherwise a removal raises the combo and adds a
    // PieceClear effect.
    if (explodeOnRemoval) {
        if (auto* main = dynamic_cast<MainScene*>(cg::CGR::get_scene().get())) {
            main->currentCombo += 1;
            main->gameChanged();
        }
        scene->add(std::make_shared<PieceClear>(x, y, isVertical, wasClickedForRemoval, singleCleared));
    }
}

void Piece::flip() {
    if (firstChunk && secondChunk) {
        // Values are swapped in the chunks and copied back, so that firstNumber and secondNumber,
        // which setupGraphic falls back on, agree.
        std::swap(firstChunk->value, secondChunk->value);
        firstNumber = firstChunk->value;
        secondNumber = secondChunk->value;
    }
    // Stops any running shake.
    shakeTime = 0;
    // Rebuilds the graphic for the swapped numbers, then hides numbers and shine until flipEnd
    // shows them again.
    set_graphic(setupGraphic());
    bg->play("flip");
    if (sixPlusExtraBg) sixPlusExtraBg->play("flip");
    bg_shadow->play("flip");
    shineAnimation->set_visible(false);
    secondChunkValueImg->set_visible(false);
    firstChunkValueImg->set_visible(false);
}

void Piece::shake() {
    // The duration is one of three values from CGR::choose, and the magnitude eases from 5 to 0
    // over it.
    const double duration = cg::CGR::choose(3.0, 3.2, 3.5);
    shakeMagnitude = 5;
    shakeTime = duration;
    magnitudeTween->tween(5, 0, duration);
    magnitudeTween->start();
}

void Piece::updateShake() {
    const auto& g = get_graphic();
    // Each frame the graphic moves by the change from last frame's offset, so offsets never build
    // up; unplayed pieces run the timer without moving.
    if (shakeTime > 0) {
        shakeMagnitude = static_cast<int>(std::ceil(magnitudeTween->value));
        const int rx = jitter(shakeMagnitude);
        const int ry = jitter(shakeMagnitude);
        if (hasBeenPlayed && g) {
            g->x += rx - prevShakeX;
            g->y += ry - prevShakeY;
            prevShakeX = rx;
            prevShakeY = ry;
        }
        shakeTime -= cg::CGR::elapsed;
        if (shakeTime < 0) shakeTime = 0;
    } else if (g) {
        if (prevShakeX == 0 && prevShakeY == 0) {
            g->x = 0;
            g->y = 0;
        } else {
            g->x -= prevShakeX;
            g->y -= prevShakeY;
            prevShakeX = prevShakeY = 0;
        }
    }
}

} // namespace nb
