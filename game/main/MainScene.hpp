#pragma once
// The one scene after the splash. Title, tutorial and game lie in one world and the camera moves
// between them: the game at the origin, the title directly above it, the tutorial to the right of
// the title. The scene owns the board state (tray, draw pile, score, combo queue, flip countdown,
// pause and game-over flags); pieces and clear effects read and change it through these fields.
//
// The operations live in several files by concern: MainScene.cpp (frame update, focus),
// GameScreen.cpp (building the game view), BoardRules.cpp (pile, tray, matching, scoring, flips,
// game over), Screens.cpp (camera, buttons, colours), SavedGame.cpp and TitleScreen.cpp.
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Scene.hpp"
#include "game/model/Rules.hpp"
#include "platform/Value.hpp"

namespace cg {
class Entity;
class Image;
class MultiVarTween;
class NumTween;
class Spritemap;
class Text;
class TweenEvent;
class VarTween;
}

namespace nb {

class Button;
class LeaderboardScreen;
class Piece;

class MainScene : public cg::Scene {
    // titleInit and init each in two: what may be built before the scene begins, and what
    // touches the screen, the music and the saved pieces.
    void buildTitle();
    void showFirstScreen();
    void buildGameView();
    void fillGameView();
    int _prepared = 0;

public:
    static constexpr double pieceShineRate = 6;
    static constexpr double gameOverTextFlashRate = 0.3;

    MainScene();

    void update() override;
    void begin() override;
    void end() override;
    void focusGained() override;
    void focusLost() override;

    // ---- Construction (TitleScreen.cpp, GameScreen.cpp) ----
    virtual void titleInit();
    virtual void init();
    // Builds the title's and the game view's entities a part a call, before the scene begins (in
    // a browser each part is a frame's work); true once both are built. begin() builds what is
    // left, then shows the first screen and fills the game view, as titleInit and init do.
    bool prepareStep();
    bool prepared() const { return _prepared >= 2; }

    // ---- Board rules (BoardRules.cpp) ----
    virtual void reset(bool slideInTray = true);
    virtual void titleUpdate();
    virtual void updateBoard(bool playSound = true);
    virtual int updateChunks();
    virtual void updateScore(bool withShake = false, bool withFace = true);
    virtual int checkForClearablePieces();
    virtual std::vector<int> makeNumberList();
    virtual void gameOver();
    virtual void updatePieces();
    virtual void flipAllPieces();
    virtual bool canPlayHorizontalPiece();
    virtual bool canPlayVerticalPiece();
    virtual void scoreFadeTweenFinish(cg::TweenEvent& e);
    virtual void piecesPlayShineAnimation();

    // ---- Saved game (SavedGame.cpp) ----
    // Writes the running game, when it changed since this program last saved or loaded it: a
    // window that was only looked at never puts back its older game over another's later one.
    virtual void saveGame();
    // A move changed the running game (a piece placed, a clear, a flip, the tray refilled): it
    // is saved in the background at the end of this frame's update, so that a crash loses none.
    void gameChanged() { _saveDue = true; }
    // saveGame with the file written on the store's writer thread: no wait for the disk.
    void saveGameSoon();
    virtual void savePieces();
    virtual void saveScore();
    virtual void loadScore();
    virtual void saveNumberList();
    virtual void populatePiecesFromSave();
    virtual void nullCurrentSave();
    // The journal of moves beside the save: each move reaches it, durably, moments after it is
    // made, long before the whole save does. Empty when saving is off.
    static std::string journalPath();
    // Plays the moves the journal holds beyond the save onto it and saves the result, so that a
    // crash between a move and its save loses nothing; a move that does not apply ends them.
    // Run once the store is loaded, before anything reads the running game.
    void recoverMoves();
    // Board geometry from the screen: cell size and the board's origin.
    void layoutBoard();

    // ---- The game's record (SavedGame.cpp) ----
    // The game's own generator: the pile's shuffles and the flip countdowns draw from it, the
    // pictures never.
    model::Random gameRandom;
    // The rules played beside the board from the game's seed, move by move as the player makes
    // them: what a replay of the running (or just finished) game gives. Empty when the game has
    // no whole record: one resumed from a save made before records were kept, or one whose
    // board left the rules (a dealt piece, a countdown or the final score that differ).
    std::optional<model::Game> record;
    // A move as the player made it, played on the record; a refused one drops the record.
    void recordMove(const model::Move& move);
    // Drops the record when the board and the rules disagree on `what`.
    void checkRecord(bool agree, const char* what);
    // Starts a new game on a daily board's seed: at its end the run goes to that day's board.
    void startDailyGame(const std::string& day, uint32_t seed);
    // The day ("YYYY-MM-DD") and seed of the running or last daily game; empty and 0 after any
    // other game.
    std::string dailyDay;
    uint32_t dailySeed = 0;
    // The cell (column, row) of a board position, or -1 and -1 off the cells.
    std::pair<int, int> cellAt(double x, double y) const;

    // ---- Screens, buttons, colours (Screens.cpp) ----
    virtual void updateEntityColors();
    virtual void updateTitleEntityColors();
    virtual void updateGameOverTextColors();
    virtual void checkButtons();
    virtual void checkTitleButtons();
    virtual void activateGameOverButtons(bool animate);
    virtual void updateButtonPositions();
    virtual void fadeComplete(cg::TweenEvent& e);
    virtual void moveToGame();
    virtual void moveToTitle(bool tween = false, bool fromGame = false);
    virtual void moveToTutorial(bool tween);
    // To the leaderboard screen, left of the title, showing the "points" board afresh.
    virtual void moveToLeaderboard(bool tween);
    virtual void cameraTweenFinish(cg::TweenEvent& e);

    // Scores every combo still waiting (the current count and the queue), oldest first, without
    // faces or shaking, so that nothing cleared is lost when play stops.
    void scorePendingCombos();

    // ---- Board ----
    int cellWidth = 0;
    int cellHeight = 0;
    double gridOriginX = 0;
    double gridOriginY = 0;
    int gridWidth = 6;
    int gridHeight = 6;
    double gridXMax = 0;
    double gridYMax = 0;
    cg::EntityPtr gridEntity;
    std::vector<std::shared_ptr<cg::Image>> gridDotList;

    // ---- Game view ----
    std::shared_ptr<Button> pauseButton;
    std::shared_ptr<Button> retryButton;
    std::shared_ptr<Button> menuButtonGameOver;
    std::shared_ptr<cg::Text> gameOverImg;
    std::shared_ptr<cg::Text> gameOverImgShadow;
    std::shared_ptr<cg::Text> highScoreImg;
    std::shared_ptr<cg::Text> highScoreImgShadow;
    std::shared_ptr<cg::NumTween> gameOverButtonsPosTween;

    // ---- Play state ----
    int currentCombo = 0;
    std::vector<int> comboList;
    int score = 0;
    std::shared_ptr<cg::Text> scoreText;
    int previousHighScore = 0;
    std::shared_ptr<Piece> vPiece;
    std::shared_ptr<Piece> hPiece;
    std::vector<int> numberList;
    bool isPaused = false;
    bool gameIsOver = false;
    // Whether this run set up a game (new, resumed, retried or daily). Until then the store's
    // copy of a saved game is the only one, and the scene's idle board is nobody's game.
    bool gameSetUp = false;
    bool hasHighScore = false;
    bool hasFlip = false;
    int flipCountdown = 5;
    std::shared_ptr<Piece> testHPiece;
    std::shared_ptr<Piece> testVPiece;
    std::shared_ptr<cg::Text> comboText;
    int pieceMatchCount = 0;
    int chunkMatchCount = 0;
    double pieceShineTimer = 0;
    std::shared_ptr<cg::Image> topBanner;
    std::shared_ptr<cg::Image> topBannerShadow;
    std::shared_ptr<cg::Image> bottomBanner;
    std::shared_ptr<cg::Image> bottomBannerShadow;
    std::shared_ptr<cg::NumTween> gridScaleTween;
    std::shared_ptr<cg::Text> tapToPauseText;
    std::shared_ptr<cg::Text> scoreTextShadow;
    std::shared_ptr<cg::Text> comboTextShadow;
    bool isHoldingPiece = false;
    std::shared_ptr<cg::Spritemap> face;
    std::shared_ptr<cg::Spritemap> face2;
    int lastRandomFace = 0;
    std::shared_ptr<cg::Image> head1;
    std::shared_ptr<cg::Image> head2;
    std::shared_ptr<cg::Image> exclamation;
    std::shared_ptr<cg::Image> exclamation2;
    std::shared_ptr<cg::Spritemap> rightArm;
    std::shared_ptr<cg::Spritemap> leftArm;
    std::shared_ptr<cg::MultiVarTween> rightArmPosTween;
    double rightArmOriginX = 0;
    double rightArmOriginY = 0;
    std::shared_ptr<cg::MultiVarTween> leftArmPosTween;
    double leftArmOriginX = 0;
    double leftArmOriginY = 0;
    bool rightArmIsAtOrigin = true;
    bool leftArmIsAtOrigin = true;
    bool rightArmHasPlayedGrabSound = false;
    bool leftArmHasPlayedGrabSound = false;
    // Saved tray records ({first, second}) that the next refill uses instead of the pile.
    fw::Value savedVPiece;
    fw::Value savedHPiece;
    std::shared_ptr<cg::Image> scoreFade;
    std::shared_ptr<cg::VarTween> scoreFadeTween;
    bool gameOverTextFlash = false;
    double gameOverTextFlashTimer = 0;
    std::shared_ptr<cg::MultiVarTween> cameraTween;
    bool cameraIsAtTitle = false;
    bool makeFirstTwoPiecesInvisible = false;
    bool hasTweenedDots = false;
    bool hasTweenedArms = false;

    // ---- Title and tutorial ----
    std::shared_ptr<Button> titleNewGameButton;
    std::shared_ptr<Button> titleResumeGameButton;
    std::shared_ptr<Button> titleSfxMuteButton;
    std::shared_ptr<Button> titleMusicMuteButton;
    std::shared_ptr<Button> titlePaletteButton;
    std::shared_ptr<Button> titleTutorialButton;
    int titleHighScore = 0;
    std::shared_ptr<cg::Text> titleHighScoreText;
    std::shared_ptr<cg::Text> titleHighScoreTextShadow;
    std::shared_ptr<cg::Text> titleText;
    std::shared_ptr<cg::Text> titleTextShadow;
    std::shared_ptr<cg::Image> fadeRect;
    std::shared_ptr<cg::VarTween> fadeTween;
    bool hasSeenTutorial = false;
    std::shared_ptr<cg::Spritemap> bearBody;
    std::shared_ptr<cg::Image> bearFace;
    std::shared_ptr<cg::Spritemap> bearHead;
    std::shared_ptr<cg::Image> bearHeadphoneInner;
    std::shared_ptr<cg::Image> bearHeadphoneOuter;
    std::shared_ptr<cg::Spritemap> bearRecord;
    std::shared_ptr<cg::Spritemap> tutorialBackground;
    std::shared_ptr<cg::Spritemap> tutorialForeground;
    int tutorialFrame = 0;
    std::shared_ptr<cg::Text> tutorialText;
    std::shared_ptr<LeaderboardScreen> leaderboardScreen;
    bool cameraIsAtLeaderboard = false;

private:
    // What titleUpdate last put in the high-score and tutorial texts (titleInit, which makes the
    // texts, forgets it), so that an unchanged frame builds no strings.
    int shownTitleHighScore = std::numeric_limits<int>::min();
    int shownTutorialPage = -1;
    // The pieces the periodic shine runs over, kept between shines (empty) for its capacity.
    std::vector<std::shared_ptr<Piece>> shinePieces;

    // The tray piece for a slot: from the saved record when there is one, else from the pile.
    std::shared_ptr<Piece> dealTrayPiece(bool vertical, fw::Value& saved, double x, double y);
    int drawNumber();
    // Whether a probe at (x, y) touches a piece other than the one the player holds.
    bool probeFits(Piece& probe, double x, double y);
    // The keys of the running game, written without saving.
    void writePieces();
    // The saved pile into `into` when it is an array of numbers 1 to 9 (false otherwise).
    static bool readPile(const fw::Value& saved, std::vector<int>& into);
    // `t` at `size`, or smaller where it would be wider than `maxWidth`.
    static void fitText(cg::Text& t, int size, int maxWidth);
    // savedVPiece and savedHPiece from the store; a record outside 1 to 9 counts as none.
    void readTrayRecords();
    void writeScore();
    // Puts the whole running game into the store's memory, as one save writes it.
    void writeGame();
    // The points of the combos not yet added to the score (see scorePendingCombos).
    int pendingPoints() const;
    void writeNumberList();
    void writeRecord();
    // A new game's record, seeded from the engine's generator, which moves on past that seed.
    void startRecord();
    // The running game's record from the save's seed and moves, kept only when they replay to
    // the board the save holds; otherwise the game plays on without one.
    void resumeRecord();
    static uint32_t takeSeed();
    void playFaces(const char* name);
    double gameViewY() const;

    // The daily board the next new game plays (set just before it starts).
    std::optional<std::pair<std::string, uint32_t>> _nextDaily;
    // Runs the leaderboard screen's frame and what its buttons ask for.
    void leaderboardUpdate();
    // Keeps the best score of `day`'s daily games on this device (none for an empty day).
    static void writeDailyBest(const std::string& day, int score);
    // Sends a finished game to the leaderboard ("Points", or the daily board of `day`), whose own
    // replay keeps each player's best.
    static void reportRun(const model::Game& game, const std::string& day);
    // Empties the journal of the moves a save of `seed` with `moves` moves holds, once it is on
    // the disk (moves < 0: every move of that seed, for a save without that game).
    static void foldJournal(uint32_t seed, long moves);
    static std::function<void()> foldWhenWritten(uint32_t seed, long moves);
    // The keys of a store without a running game, written without saving.
    void writeNoGame();
    // Forgets the running game's record, and its moves in the journal.
    void dropRecord();
    // foldWhenWritten for a save of the running game's record (none without one).
    std::function<void()> savedRecordFold() const;

    // Set by gameChanged until the end of the frame's update saves the game.
    bool _saveDue = false;
    // Set while the tray is refilled, so that a board update between two refills of the same
    // step cannot end the game on a half-refilled tray.
    bool _holdGameOver = false;
    // Restored pieces that have not yet joined the scene's lists; a save made before then must
    // still write them.
    std::vector<std::shared_ptr<Piece>> _restoredPending;
    // Pieces a new game has asked the scene to remove; they stay members until the next update
    // and must not be saved as part of the new game.
    std::vector<Piece*> _leaving;
};

} // namespace nb
