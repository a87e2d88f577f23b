#pragma once
// The domino: an entity over two board cells (type "piece") with two number cells. It slides in
// to its home, is dragged from the tray and dropped onto the board, where it snaps to the grid or
// slides home again; a played piece whose two cells match is tapped to clear it together with
// every matched piece touching it. Its look (strips, numbers, flip and shine) is built by
// setupGraphic and recoloured every frame by handleTinting.
#include <memory>

#include "engine/Entity.hpp"

namespace cg {
class Graphiclist;
class Image;
class Spritemap;
class MultiVarTween;
class VarTween;
class NumTween;
class TweenEvent;
}

namespace nb {

class Chunk;
class MainScene;

class Piece : public cg::Entity {
public:
    // Layer of an unplayed piece; a held one is one in front of it.
    static constexpr int dragLayer = -10000000;

    // (x, y) is the home position; the piece starts 200 pixels beside it and slides home.
    Piece(double x, double y, bool isVertical, int firstNumber, int secondNumber);

    void update() override;
    void added() override;
    void removed() override;

    virtual bool isMatched() const;
    virtual void updateChunkPositions();
    virtual void handleDragging();
    virtual void snapToGrid();
    virtual void flip();
    virtual void posTweenFinished(cg::TweenEvent& e);
    virtual std::shared_ptr<cg::Graphiclist> setupGraphic();
    virtual void handleTinting();
    virtual void shineAnimationEnd();
    virtual void flipEnd();
    virtual void shake();
    virtual void updateShake();

    bool pieceMatched = false;
    bool isSelected = false;
    bool isVertical = false;
    bool hasBeenPlayed = false;
    // Dropped on a free cell and still sliding there: played as far as a save is concerned.
    bool isLanding() const { return _landing && !hasBeenPlayed; }
    double get_slideTargetX() const { return _slideTargetX; }
    double get_slideTargetY() const { return _slideTargetY; }
    int firstNumber = 0;
    int secondNumber = 0;
    double mouseOffsetX = 0;
    double mouseOffsetY = 0;
    double startX = 0;
    double startY = 0;
    int chunkWidth = 0;
    int chunkHeight = 0;
    std::shared_ptr<Chunk> firstChunk;
    std::shared_ptr<Chunk> secondChunk;
    std::shared_ptr<cg::MultiVarTween> posTween;
    std::shared_ptr<cg::Graphiclist> graphicList;
    std::shared_ptr<cg::Spritemap> bg;
    std::shared_ptr<cg::Image> firstChunkValueImg;
    std::shared_ptr<cg::Image> secondChunkValueImg;
    std::shared_ptr<cg::Spritemap> shineAnimation;
    std::shared_ptr<cg::Spritemap> bg_shadow;
    std::shared_ptr<cg::Spritemap> sixPlusExtraBg;
    int prevShakeX = 0;
    int prevShakeY = 0;
    double shakeTime = 0;
    int shakeMagnitude = 0;
    std::shared_ptr<cg::VarTween> animRateTween;
    std::shared_ptr<cg::NumTween> magnitudeTween;
    bool wasClickedForRemoval = false;
    bool explodeOnRemoval = true;

private:
    MainScene* mainScene() const;
    void setSlideTarget(double x, double y);
    // Whether the piece, placed at (sx, sy), would share a cell with another piece, counting the
    // target of a piece that is still sliding.
    bool targetTaken(double sx, double sy);

    double _slideTargetX = 0;
    double _slideTargetY = 0;
    bool _landing = false;
};

} // namespace nb
