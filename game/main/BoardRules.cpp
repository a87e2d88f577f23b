// The rules of the board: starting a game, the pile and the tray, matching, scoring, flips and
// the end of the game.
#include <cmath>
#include <string>

#include "engine/CGR.hpp"
#include "engine/audio/Sfx.hpp"
#include "engine/graphics/Image.hpp"
#include "engine/graphics/Spritemap.hpp"
#include "engine/graphics/Text.hpp"
#include "engine/storage/Data.hpp"
#include "engine/tweens/Ease.hpp"
#include "engine/tweens/MultiVarTween.hpp"
#include "engine/tweens/NumTween.hpp"
#include "engine/tweens/VarTween.hpp"
#include "game/Main.hpp"
#include "game/main/MainScene.hpp"
#include "game/pieces/Chunk.hpp"
#include "game/pieces/Piece.hpp"
#include "game/ui/Button.hpp"
#include "services/gamecenter/GameCenter.hpp"

namespace nb {

void MainScene::playFaces(const char* name) {
    face->play(name);
    face2->play(name);
}

// Restarts play in the same scene. It drops every piece, resets flags, probes and counters, and
// takes the draw pile from the save when one is there (resuming) or starts a new record and pile.
// It then restores pieces and tray from the save. The final updateBoard(false) can end the game at
// once if the restored board leaves no move. Passing slideInTray hides the first two tray pieces
// and the arms once, through updatePieces.
void MainScene::reset(bool slideInTray) {
    const int w = cg::CGR::width;

    // 1. Every piece leaves quietly: no combo, no clear effect.
    std::vector<std::shared_ptr<Piece>> pieces;
    // The list includes the old fit probes, since they are Pieces too. That is why fresh probes
    // must be made and added in step 3.
    getClass<Piece>(pieces);
    _leaving.clear();
    for (const auto& p : pieces) {
        p->explodeOnRemoval = false;
        remove(p);
        _leaving.push_back(p.get());
    }
    _restoredPending.clear();

    // 2.
    if (slideInTray) {
        makeFirstTwoPiecesInvisible = true;
        hasTweenedArms = false;
    }
    hasTweenedDots = false;

    // 3. Fresh probes.
    testHPiece = std::make_shared<Piece>(-3000000, -30000000, false, 1, 1);
    add(testHPiece);
    testVPiece = std::make_shared<Piece>(-30000000, -30000000, true, 1, 1);
    add(testVPiece);

    // 4.
    gameIsOver = false;
    gameSetUp = true;
    highScoreImgShadow->set_visible(false);
    highScoreImg->set_visible(false);
    gameOverImgShadow->set_visible(false);
    gameOverImg->set_visible(false);
    menuButtonGameOver->visible = false;
    retryButton->visible = false;
    tapToPauseText->set_text("tap to pause");
    // The text is refitted to the screen width, because a different line may have been shown in
    // its place.
    fitText(*tapToPauseText, Main::perScale(32, 37, 64), cg::CGR::width);

    // 5.
    currentCombo = 0;
    score = 0;
    previousHighScore = 0;
    // Only the first game's countdown is fixed at 5. flipAllPieces draws each later one from
    // model::nextFlipCountdown.
    flipCountdown = 5;
    hasFlip = false;
    lastRandomFace = 0;
    gameOverTextFlashTimer = 0;
    isHoldingPiece = false;
    hPiece = nullptr;
    vPiece = nullptr;
    rightArmIsAtOrigin = leftArmIsAtOrigin = true;
    rightArmHasPlayedGrabSound = leftArmHasPlayedGrabSound = false;
    isPaused = false;
    hasHighScore = false;
    pieceShineTimer = 0;
    pieceMatchCount = chunkMatchCount = 0;

    // 6.
    pauseButton->active = true;
    leftArm->set_visible(true);
    rightArm->set_visible(true);
    playFaces("idle");

    // 7, 8.
    cg::Data::load("save");
    comboList.clear();
    numberList.clear();
    // A pile read from the save means a game in progress. Otherwise startRecord runs before
    // makeNumberList, so the new pile is the first thing drawn from gameRandom for the record.
    const bool resuming = readPile(cg::Data::read("numberList"), numberList);
    if (!resuming) {
        startRecord();
        numberList = makeNumberList();
    }

    // 9.
    for (const auto& dot : gridDotList) dot->set_scale(0);
    scoreFadeTween->start();
    // Parks the game-over button panel a full screen width off to the left.
    gameOverButtonsPosTween->value = -w;

    // 10-12.
    previousHighScore = cg::Data::readInt("normalScore", 0);
    loadScore();
    populatePiecesFromSave();
    readTrayRecords();
    if (resuming) resumeRecord();

    // 13.
    if (Main::titleTheme) Main::titleTheme->stop();
    // The theme is started only when it is not already playing, so a retry does not restart the
    // music.
    if (Main::theme && !Main::theme->get_playing()) Main::theme->loop(1, 0);

    // 14.
    updateEntityColors();
    // Silent evaluation. It sets pieceMatchCount and chunkMatchCount as the baseline that the next
    // sounding updateBoard compares against.
    updateBoard(false);
}

std::vector<int> MainScene::makeNumberList() { return model::freshPile(gameRandom); }

// Takes from the back of the pile. Example: a pile {3, 1, 4} deals 4 and leaves {3, 1}.
int MainScene::drawNumber() {
    // A pile that ran dry in this step is renewed at once rather than dealing a 0.
    if (numberList.empty()) numberList = makeNumberList();
    const int n = numberList.back();
    numberList.pop_back();
    return n;
}

// Returns the piece for one tray slot. A saved piece wins and is consumed by nulling saved, so it
// is used once. Otherwise first and second are two fresh draws, in that order, and are checked
// against the record's tray for that slot when a record exists.
std::shared_ptr<Piece> MainScene::dealTrayPiece(bool vertical, fw::Value& saved, double x, double y) {
    int first = 0, second = 0;
    if (!saved.is_null()) {
        first = saved.value("first", 0);
        second = saved.value("second", 0);
        saved = nullptr;
    } else {
        first = drawNumber();
        second = drawNumber();
        if (record) checkRecord(record->tray(vertical) == model::Tray{first, second}, "the dealt piece");
    }
    return std::make_shared<Piece>(x, y, vertical, first, second);
}

// Positions the tray, refills any slot whose piece was played or is missing, and moves each arm.
// An arm either grabs its tray piece or eases back to its rest place with grab and release sounds.
void MainScene::updatePieces() {
    const int sh = Main::screenHeight;
    const int w = cg::CGR::width;

    // 1. Tray places.
    const int ty = Main::floorInt(sh * 0.74);
    const int m = Main::floorInt(w * 0.1);
    const double left = gridEntity->get_left();
    const double right = gridEntity->get_right();
    // The vertical probe has the same size as a vertical tray piece, so its width sets the right
    // slot's x.
    const double vx = right - m - testVPiece->width;
    const double hx = left + m;

    // 2, 3. Refill; when both slots refill in one step, the game can only end after the second.
    const bool refillV = !vPiece || vPiece->hasBeenPlayed;
    const bool refillH = !hPiece || hPiece->hasBeenPlayed;
    // A played piece leaves its slot for a new one from the pile.
    if ((refillV && vPiece) || (refillH && hPiece)) gameChanged();
    if (refillV) {
        const bool hadPiece = vPiece != nullptr;
        vPiece = dealTrayPiece(true, savedVPiece, vx, ty);
        add(vPiece);
        // With both slots refilling, the horizontal slot still holds its played piece here, and
        // canPlayHorizontalPiece would return false for it. Holding game over stops the game from
        // ending before the new horizontal piece is dealt. The flag is cleared again right after.
        _holdGameOver = refillH;
        // The piece sound and face reaction play only when a played piece was replaced, not on the
        // first deal.
        updateBoard(hadPiece);
        _holdGameOver = false;
        // Marks the grab sound as played, so the arm taking a freshly dealt piece stays quiet.
        rightArmHasPlayedGrabSound = true;
    }
    if (refillH) {
        const bool hadPiece = hPiece != nullptr;
        hPiece = dealTrayPiece(false, savedHPiece, hx, ty + Main::floorInt(sh * 0.04));
        add(hPiece);
        updateBoard(hadPiece);
        leftArmHasPlayedGrabSound = true;
    }

    // 4.
    if (makeFirstTwoPiecesInvisible) {
        hPiece->visible = false;
        vPiece->visible = false;
        rightArm->set_visible(false);
        leftArm->set_visible(false);
        makeFirstTwoPiecesInvisible = false;
    }

    // 5.
    if (hPiece->isSelected && vPiece->isSelected) hPiece->isSelected = false;

    // 6. Rest positions of the arms.
    const int a = Main::floorInt(w * 0.003);
    rightArmOriginX = vx - a + Main::floorInt(w * 0.14);
    rightArmOriginY = ty + Main::floorInt(sh * 0.06);
    leftArmOriginX = hx - leftArm->get_width();
    leftArmOriginY = rightArmOriginY;

    const double gridBottom = gridEntity->get_bottom();
    const double trayLimit = bottomBanner->y + Main::floorInt(sh * 0.035);

    // 7. Right arm and the vertical piece.
    if (vPiece->get_centerY() > gridBottom && vPiece->get_bottom() < trayLimit && vPiece->get_right() > w / 2.0) {
        if (!rightArmHasPlayedGrabSound) {
            if (Main::sfxHandGrab) Main::sfxHandGrab->play();
            rightArmHasPlayedGrabSound = true;
        }
        rightArm->set_frame(0);
        rightArm->x = vPiece->get_right() - a;
        rightArm->y = vPiece->get_centerY() - Main::floorInt(sh * 0.026);
        rightArmIsAtOrigin = false;
    } else if (!rightArmIsAtOrigin) {
        rightArmHasPlayedGrabSound = false;
        if (Main::sfxHandRelease) Main::sfxHandRelease->play();
        rightArmPosTween->tween(static_cast<fw::Reflective*>(rightArm.get()),
                                fw::Value{{"x", rightArmOriginX}, {"y", rightArmOriginY}}, 0.3, cg::Ease::circOut);
        rightArmPosTween->start();
        rightArmIsAtOrigin = true;
        rightArm->set_frame(1);
    }

    // 8. Left arm and the horizontal piece.
    const bool panelSliding = gameOverButtonsPosTween->active;
    const double leftHoldX = hPiece->x + a - leftArm->get_width();
    const double leftHoldY = hPiece->get_centerY() - Main::floorInt(sh * 0.028);
    if (hPiece->get_centerY() > gridBottom && hPiece->get_bottom() < trayLimit && hPiece->get_left() < w / 2.0) {
        if (!leftArmHasPlayedGrabSound && !panelSliding) {
            if (Main::sfxHandGrab) Main::sfxHandGrab->play();
            leftArmHasPlayedGrabSound = true;
        }
        leftArm->set_frame(0);
        leftArm->x = leftHoldX;
        leftArm->y = leftHoldY;
        leftArmIsAtOrigin = false;
    } else if (!leftArmIsAtOrigin) {
        if (!panelSliding) {
            leftArmHasPlayedGrabSound = false;
            leftArm->set_frame(1);
            if (Main::sfxHandRelease) Main::sfxHandRelease->play();
        }
        leftArmPosTween->tween(static_cast<fw::Reflective*>(leftArm.get()),
                               fw::Value{{"x", leftArmOriginX}, {"y", leftArmOriginY}}, 0.3, cg::Ease::circOut);
        leftArmPosTween->start();
        leftArmIsAtOrigin = true;
    }

    // 9.
    if (panelSliding) {
        // Whatever branch ran above, the left arm is set back onto its hold position on every call
        // while the panel slides.
        leftArm->x = leftHoldX;
        leftArm->y = leftHoldY;
    }
}

// Recounts matching chunks and clearable pieces and stores both counts. It ends the game when
// nothing can be cleared and neither tray piece fits anywhere. With playSound it also plays a
// piece sound, the set sound and a face.
void MainScene::updateBoard(bool playSound) {
    const int c = updateChunks();
    const int p = checkForClearablePieces();
    if (playSound) {
        if (!Main::pieceSounds.empty()) {
            // floor(size * random) picks a sound; min guards a random value of exactly 1. Example:
            // 3 sounds and random 0.7 give floor(2.1) = 2.
            const auto i = static_cast<size_t>(std::floor(Main::pieceSounds.size() * cg::CGR::random()));
            Main::pieceSounds[std::min(i, Main::pieceSounds.size() - 1)]->play(1.5);
        }
        if (Main::sfxSetPiece) Main::sfxSetPiece->play();
        // More clearable pieces than before give tongue or happy. An unchanged chunk count gives
        // sleepy. Otherwise the loop re-rolls until r differs from lastRandomFace, and with only 0
        // and 1 possible, blink and idle strictly alternate.
        if (p > pieceMatchCount) {
            const int r = Main::floorInt(2 * cg::CGR::random());
            playFaces(r == 1 ? "tongue" : "happy");
        } else if (c == chunkMatchCount) {
            playFaces("sleepy");
        } else {
            int r = 0;
            do {
                r = Main::floorInt(2 * cg::CGR::random());
            } while (r == lastRandomFace);
            lastRandomFace = r;
            playFaces(r == 1 ? "blink" : "idle");
        }
    }
    pieceMatchCount = p;
    chunkMatchCount = c;
    if (_holdGameOver) return;
    // An empty tray slot counts as playable, so the game cannot end between a play and its refill
    // unless the slot still holds the played piece.
    if (p == 0 && !canPlayVerticalPiece() && !canPlayHorizontalPiece()) gameOver();
}

int MainScene::updateChunks() {
    std::vector<std::shared_ptr<Chunk>> chunks;
    getClass<Chunk>(chunks);
    int count = 0;
    for (const auto& c : chunks)
        if (c->played && c->checkNeighbors()) ++count;
    return count;
}

int MainScene::checkForClearablePieces() {
    std::vector<std::shared_ptr<Piece>> pieces;
    getClass<Piece>(pieces);
    int count = 0;
    for (const auto& p : pieces) {
        // Every Piece is re-marked, the off-screen probes included.
        p->pieceMatched = p->isMatched();
        if (p->pieceMatched) ++count;
    }
    return count;
}

bool MainScene::probeFits(Piece& probe, double x, double y) {
    std::vector<cg::EntityPtr> hits;
    // Any piece-typed hit blocks the spot, except a selected piece that has not been played.
    probe.collideInto("piece", x, y, hits);
    for (const auto& e : hits) {
        // A piece the player is holding over the board is not in the way.
        auto* p = dynamic_cast<Piece*>(e.get());
        if (p && p->isSelected && !p->hasBeenPlayed) continue;
        return false;
    }
    return true;
}

bool MainScene::canPlayHorizontalPiece() {
    if (!hPiece) return true;
    if (hPiece->hasBeenPlayed) return false;
    // x stops one cell short of the right edge because a horizontal piece spans two columns.
    // Example: origin 0, d 90, six columns give gridXMax 540, so x runs 0 to 360, five spots per
    // row.
    for (double x = gridOriginX; x < gridXMax - cellWidth; x += cellWidth)
        for (double y = gridOriginY; y < gridYMax; y += cellHeight)
            if (probeFits(*testHPiece, x, y)) return true;
    return false;
}

bool MainScene::canPlayVerticalPiece() {
    if (!vPiece) return true;
    if (vPiece->hasBeenPlayed) return false;
    // Here y stops one cell short instead, because a vertical piece spans two rows.
    for (double x = gridOriginX; x < gridXMax; x += cellWidth)
        for (double y = gridOriginY; y < gridYMax - cellHeight; y += cellHeight)
            if (probeFits(*testVPiece, x, y)) return true;
    return false;
}

// Scores the oldest queued combo as its square and removes it. Example: 3 shows "3 combo\n+9" and
// adds 9. A 1 adds 1 with no combo text, and an empty queue adds 0. For n above 1 the score text
// hides while scoreFade rises over 2.5 seconds, and scoreFadeTweenFinish swaps the texts back.
void MainScene::updateScore(bool withShake, bool withFace) {
    const int w = cg::CGR::width;
    int n = 0;
    if (!comboList.empty()) {
        n = comboList.front();
        comboList.erase(comboList.begin());
    }
    if (n > 1) {
        scoreText->set_alpha(0);
        comboText->set_alpha(1);
        comboText->set_text(std::to_string(n) + " combo\n+" + std::to_string(n * n));
        comboText->x = w / 2.0 - comboText->textWidth / 2.0;
        scoreFade->set_alpha(0);
        scoreFadeTween->tween(static_cast<fw::Reflective*>(scoreFade.get()), "alpha", 1, 2.5, cg::Ease::circIn);
        scoreFadeTween->start();
        if (Main::sfxClearPiece) Main::sfxClearPiece->stop();
        if (withFace && Main::sfxClearPieceFinish) Main::sfxClearPieceFinish->play();
    }
    score += n * n;
    if (withShake) {
        std::vector<std::shared_ptr<Piece>> pieces;
        getClass<Piece>(pieces);
        for (const auto& p : pieces) p->shake();
    }
    if (withFace) playFaces(withShake ? "shock" : "eyebrow");
}

// Queues the running combo, then scores the whole queue without shake or faces.
void MainScene::scorePendingCombos() {
    if (currentCombo > 0) {
        comboList.push_back(currentCombo);
        currentCombo = 0;
    }
    while (!comboList.empty()) updateScore(false, false);
}

void MainScene::scoreFadeTweenFinish(cg::TweenEvent&) {
    // Acts only when the combo text is showing. The 0.2-second fade-out it starts ends with the
    // score visible, so that finish returns here and stops.
    if (scoreText->get_alpha() != 0) return;
    scoreText->set_alpha(1);
    comboText->set_alpha(0);
    scoreFadeTween->tween(static_cast<fw::Reflective*>(scoreFade.get()), "alpha", 0, 0.2, cg::Ease::circIn);
    scoreFadeTween->start();
}

void MainScene::flipAllPieces() {
    std::vector<std::shared_ptr<Piece>> pieces;
    getClass<Piece>(pieces);
    // The flip is recorded before the pieces turn. Tray pieces, which are neither played nor
    // landing, stay as they are.
    recordMove(model::Move::flip());
    // A piece still sliding onto its cell is on the board already, and turns with the others.
    for (const auto& p : pieces)
        if (p->hasBeenPlayed || p->isLanding()) p->flip();
    updateBoard(false);
    hasFlip = false;
    // The next countdown comes from gameRandom and must match the record's when one exists.
    flipCountdown = model::nextFlipCountdown(gameRandom);
    if (record) checkRecord(record->flipCountdown() == flipCountdown, "the flip countdown");
    gameChanged();
    if (Main::sfxFlip) Main::sfxFlip->play();
}

void MainScene::reportRun(const model::Game& game, const std::string& day) {
    // A place names the tray's slot and the cell, never the numbers, which the server's replay deals.
    fw::Value moves = fw::Value::array();
    for (const model::Move& m : game.moves()) {
        switch (m.kind) {
        case model::Move::Kind::Place:
            moves.push_back({{"t", "place"}, {"piece", m.vertical ? "v" : "h"}, {"col", m.col}, {"row", m.row}});
            break;
        case model::Move::Kind::Clear: moves.push_back({{"t", "clear"}, {"col", m.col}, {"row", m.row}}); break;
        case model::Move::Kind::Flip: moves.push_back({{"t", "flip"}}); break;
        }
    }
    // Daily runs go under "daily/" plus the day; the seed is sent as text.
    cg::GameCenter::reportRun(day.empty() ? "Points" : "daily/" + day, std::to_string(game.seed()), moves);
}

// Ends the game in this order. Queued combos are scored first, then the record is checked and
// reported, then the daily best is written. After that the score is compared with
// previousHighScore, and the save write and leaderboard score happen only on a new best. The
// game-over buttons and sound follow, and the current save is dropped last.
void MainScene::gameOver() {
    // Everything cleared so far counts before the best score is decided; effects that end later
    // find the queue empty and add nothing.
    if (currentCombo > 0) {
        comboList.push_back(currentCombo);
        currentCombo = 0;
    }
    // Example: a queue {2, 3} and a running combo of 4 add 4 + 9 + 16 = 29.
    for (int n : comboList) score += n * n;
    comboList.clear();

    if (record) checkRecord(record->over() && record->score() == score, "the end and its score");
    // Every whole game goes to the leaderboard, which keeps each player's best by its own replay.
    if (record && record->replayable()) reportRun(*record, dailyDay);
    writeDailyBest(dailyDay, score);
    gameIsOver = true;
    pauseButton->active = false;
    exclamation2->set_visible(false);
    exclamation->set_visible(false);
    hasFlip = false;
    if (score > previousHighScore) {
        cg::Data::write("normalScore", score);
        cg::Data::saveSoon("save");
        hasHighScore = true;
        titleHighScore = score;
        playFaces("shouting");
        cg::GameCenter::reportScore("Points", score);
    } else {
        playFaces("crying");
    }
    gameOverTextFlashTimer = gameOverTextFlashRate;
    activateGameOverButtons(true);
    if (Main::sfxGameOver) Main::sfxGameOver->play();
    nullCurrentSave();
}

} // namespace nb
